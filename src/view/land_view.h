#pragma once
// The land as the view draws it: a 19 x 19 window of the world's terrain
// patches around the camera with a level of detail each, drawn with their
// ground textures and a detail texture. It reads the patches' textures from
// the world file's land chunk after the world has loaded (ReadTextures), and
// lets go of them and of its window as soon as the land has been loaded or
// unloaded again.
//
// Textures and the detail texture exist only with a device; without one the
// window still follows the camera. The land and the texture manager stay the
// caller's and must outlive the view.

#include <cstdint>
#include <memory>

#include "env/world/land_system.h"
#include "view/land_textures.h"
#include "view/registry.h"
#include "view/render_list.h"

class TextureManager;
struct ManagedTexture;

class LandView final : public Renderable, public Updateable
{
public:
    static constexpr int kWindow = 19;

    LandView(LandSystemClass& land, TextureManager* textures);
    ~LandView();

    void Render() override;
    std::int32_t GetDrawnCount() override { return -1; }
    void Update(float dt) override;

    // The loaded land's texture block from `stream` (its world file, opened by
    // the caller); false, with no textures kept, when the block cannot be read
    // or no land is loaded.
    bool ReadTextures(FileStream& stream);
    void ClearTextures();

    TerrainPatch* WindowSlot(int column, int row) const { return window_[row * kWindow + column]; }
    int WindowFirstColumn() const { return firstColumn_; }
    int WindowFirstRow() const { return firstRow_; }
    LandFieldTextures* Textures() const { return textures_.get(); }
    // Patches drawn by the last Render.
    int LastDrawn() const { return lastDrawn_; }
    // Window and levels for a camera position (the per-tick step without ageing).
    void UpdateWindow(const float (&camera)[3]);
    // Draws the patch's current level with its texture (or none); false when nothing was drawn.
    static bool DrawPatch(gfx::Device& device, TerrainPatch& patch, LandFieldTextures* textures);

private:
    // Forgets the window and the textures once the land is not the one they were made for.
    void FollowLand();

    LandSystemClass& land_;
    std::uint32_t landGeneration_ = 0;
    TextureManager* manager_;
    TerrainPatch* window_[kWindow * kWindow] = {};
    std::unique_ptr<LandFieldTextures> textures_;
    ManagedTexture* detail_ = nullptr;
    int firstColumn_ = 0, firstRow_ = 0;
    int lastDrawn_ = 0;
};
