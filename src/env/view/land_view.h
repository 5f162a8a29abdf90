#pragma once
// The land as the view draws it: a 19 x 19 window of the world's terrain
// patches around the camera with a level of detail each, drawn with their
// ground textures and a detail texture. It keeps the patches' textures as the
// land's texture sink (read from the world file's land chunk at load).
//
// Textures and the detail texture exist only with a device; without one the
// window still follows the camera. The land and the texture manager stay the
// caller's and must outlive the view.

#include <cstdint>
#include <memory>

#include "env/view/land_textures.h"
#include "env/view/registry.h"
#include "env/view/render_list.h"
#include "env/world/land_system.h"

class TextureManager;
struct ManagedTexture;

class LandView : public Renderable, public Updateable, public LandTextureSink
{
public:
    static constexpr int kWindow = 19;

    // Becomes the land's texture sink until it goes.
    LandView(LandSystemClass& land, TextureManager* textures);
    ~LandView();

    void Render() override;
    std::int32_t GetDrawnCount() override { return -1; }
    void Update(float dt) override;

    bool ReadTextureBlock(FileStream& stream, std::int64_t limit) override;
    void ClearTextures() override;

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
    LandSystemClass& land_;
    TextureManager* manager_;
    TerrainPatch* window_[kWindow * kWindow] = {};
    std::unique_ptr<LandFieldTextures> textures_;
    ManagedTexture* detail_ = nullptr;
    int firstColumn_ = 0, firstRow_ = 0;
    int lastDrawn_ = 0;
};
