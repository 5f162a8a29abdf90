#pragma once
// The battlefield's ground as the world file's land chunk (25) gives it: the
// height field and the grid of terrain patches (the meshes of three levels of
// detail each), which answer line queries as the collideable of type 1. The
// chunk ends with the patches' texture block: the land only checks it and
// keeps where it lies in the file, so a world loads and refuses alike with or
// without a view; the view reads the textures from there after the load
// (view/land_view.h draws the land).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "env/world/collision.h"
#include "env/world/height_field.h"
#include "env/world/terrain_patch.h"

class FileStream;

// The texture block's table: count, then per record the patch index and three
// level offsets from the block's start. Refused (false) when a count or offset
// does not fit before `limit`; the stream then stands somewhere in the block.
struct LandTextureTable
{
    static constexpr int kLevels = 3;
    struct Record
    {
        std::int32_t patchIndex = -1;
        std::int64_t offsets[kLevels] = {};  // absolute file positions
    };
    std::vector<Record> records;
    bool Read(FileStream& stream, std::int64_t limit);
};

// One texture in stream form (int32 w, int32 h, w*h RGB565) skipped: false when the
// sizes are outside 1..kMaxStreamTexturePixels or the pixels do not fit before `limit`.
inline constexpr int kMaxStreamTexturePixels = 32768;
bool SkipStreamTexture(FileStream& stream, std::int64_t limit);

class LandSystemClass final : public Collideable
{
public:
    static constexpr std::int32_t kLongFormMark = -42;
    static constexpr std::int32_t kMaxPatchesPerSide = 1024;

    LandSystemClass();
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

    // Null outside the grid.
    TerrainPatch* GetPatch(std::int32_t column, std::int32_t row);
    std::int32_t CountX() const { return countX_; }
    std::int32_t CountZ() const { return countZ_; }
    // Where the loaded land's texture block lies in its world file: its first
    // byte and the position no byte of it reaches (both 0 while unloaded).
    std::int64_t TextureBlockStart() const { return textureStart_; }
    std::int64_t TextureBlockEnd() const { return textureEnd_; }
    // Counts every load and unload: a view holding patches compares it to
    // know that they are gone.
    std::uint32_t Generation() const { return generation_; }

    // Public so that every part asking for ground heights reaches it; null while unloaded.
    std::unique_ptr<HeightField> heightField;

private:
    bool PatchHits(TerrainPatch& p, const kit::V3& start, const kit::V3& end, bool record);
    bool CheckTextureBlock(FileStream& stream, std::int64_t limit);

    std::vector<std::unique_ptr<TerrainPatch>> patches_;
    std::int32_t countX_ = 0, countZ_ = 0;
    std::int64_t textureStart_ = 0, textureEnd_ = 0;
    std::uint32_t generation_ = 0;
};
