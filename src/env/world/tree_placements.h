#pragma once
// The world file's trees (chunk 19) as the battle's world has them: where
// each stands, its kind and its scale. The scale is one draw of the kit's
// generator per tree, in the file's order, so a world load moves that
// generator the same with or without a view. The last load's placements stay
// here until the world is reset; the view builds its trees from them after
// the load (view/trees.h).
//
// Chunk 19 is refused whole (no trees, nothing drawn) when the body does not
// hold exactly its count's 16-byte records. Main thread only.

#include <cstdint>
#include <vector>

class FileStream;

struct TreePlacement
{
    float x = 0.0f, z = 0.0f;
    std::int32_t kind = 0;
    float scale = 1.0f;
};

namespace TreePlacements
{
constexpr std::int64_t kRecordBytes = 16;
constexpr std::int64_t kMaxTrees = 200000;
// Chunk 19 body: the placements in place of the ones kept (a refused body keeps them).
bool ReadChunk(FileStream& stream, std::int64_t bodyEnd);
bool ReadBody(const std::uint8_t* body, std::int64_t size);
// The placements of the last chunk read (empty after Clear).
const std::vector<TreePlacement>& Loaded();
void Clear();
}  // namespace TreePlacements
