#pragma once
// The battlefield's ground: the height field, the grid of terrain patches and
// their textures, loaded from the world file's land chunk (25). Keeps a 19 x 19
// window of patches around the camera with a level of detail each, draws the
// visible ones with a detail texture, and answers line queries as the
// collideable of type 1.
//
// Loading needs no device: heights, patches and the texture table load
// headless; textures and the detail texture exist only with a device.

#include <cstdint>
#include <memory>
#include <vector>

#include "env/view/land_textures.h"
#include "env/world/collision.h"
#include "env/world/height_field.h"
#include "env/world/registry.h"
#include "env/world/terrain_patch.h"

class FileStream;
class TextureManager;
struct ManagedTexture;

class LandSystemClass : public Collideable, public Renderable, public Updateable
{
public:
    static constexpr int kWindow = 19;
    static constexpr std::int32_t kLongFormMark = -42;
    static constexpr std::int32_t kMaxPatchesPerSide = 1024;

    // The texture manager stays the caller's and must outlive the land.
    explicit LandSystemClass(TextureManager* textures);
    ~LandSystemClass();

    // The land chunk's body, every byte before `limit`. A body that does not
    // fit fails whole and leaves the land unloaded.
    bool Load(FileStream& stream, std::int64_t limit);
    void Unload();
    bool Loaded() const { return heightField != nullptr; }

    bool FindAgainstLine(const kit::V3& start, const kit::V3& end) override;
    // True when the segment hits any patch.
    bool IntersectsLine(const kit::V3& start, const kit::V3& end) override;
    void UpdateBounds() override {}
    void Render() override;
    std::int32_t GetDrawnCount() override { return -1; }
    void Update(float dt) override;

    // Null outside the grid.
    TerrainPatch* GetPatch(std::int32_t column, std::int32_t row);
    std::int32_t CountX() const { return countX_; }
    std::int32_t CountZ() const { return countZ_; }
    TerrainPatch* WindowSlot(int column, int row) const { return window_[row * kWindow + column]; }
    int WindowFirstColumn() const { return firstColumn_; }
    int WindowFirstRow() const { return firstRow_; }
    LandFieldTextures* Textures() const { return textures_.get(); }
    // Patches drawn by the last Render.
    int LastDrawn() const { return lastDrawn_; }
    // Window and levels for a camera position (the per-tick step without ageing).
    void UpdateWindow(const float (&camera)[3]);

    // Public so that every part asking for ground heights reaches it; null while unloaded.
    std::unique_ptr<HeightField> heightField;

private:
    bool PatchHits(TerrainPatch& p, const kit::V3& start, const kit::V3& end, bool record);

    TextureManager* manager_;
    TerrainPatch* window_[kWindow * kWindow] = {};
    std::vector<std::unique_ptr<TerrainPatch>> patches_;
    std::int32_t countX_ = 0, countZ_ = 0;
    std::unique_ptr<LandFieldTextures> textures_;
    ManagedTexture* detail_ = nullptr;
    int firstColumn_ = 0, firstRow_ = 0;
    int lastDrawn_ = 0;
};
