/*
 * Loads tree placements from a world-file chunk into one shared list. ReadChunk fetches the body,
 * ReadBody checks and decodes it, and Loaded exposes the result until the next successful read or
 * Clear.
 */
#include "env/world/tree_placements.h"

#include <cstring>
#include <utility>

#include "env/world/world_file.h"
#include "platform/kit/random.h"

namespace
{
std::vector<TreePlacement> loaded;
}

const std::vector<TreePlacement>& TreePlacements::Loaded()
{
    return loaded;
}

void TreePlacements::Clear()
{
    loaded.clear();
}

bool TreePlacements::ReadChunk(FileStream& stream, std::int64_t bodyEnd)
{
    const std::int64_t size = bodyEnd - stream.Tell();
    // Bounds the size before the buffer is allocated.
    if (size < 4 || size > 4 + kMaxTrees * kRecordBytes) return false;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
    if (!stream.Read(body.data(), body.size())) return false;
    return ReadBody(body.data(), size);
}

bool TreePlacements::ReadBody(const std::uint8_t* b, std::int64_t size)
{
    if (!b || size < 4) return false;
    std::int32_t count;
    std::memcpy(&count, b, 4);
    // The body must hold exactly the counted records, with nothing left over.
    if (count < 0 || count > kMaxTrees || size != 4 + std::int64_t{count} * kRecordBytes) return false;
    std::vector<TreePlacement> trees(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
    {
        const std::uint8_t* r = b + 4 + kRecordBytes * i;
        TreePlacement& t = trees[static_cast<std::size_t>(i)];
        std::memcpy(&t.x, r, 4);
        std::memcpy(&t.z, r + 4, 4);
        std::memcpy(&t.kind, r + 8, 4);
        // Scale is not stored but drawn, one random number per tree in record order; a remainder
        // of 500 gives 1.025. A refused body draws none.
        t.scale = 1.0f + static_cast<float>(kit::Random() % 1000) * 0.001f * 0.05f;
    }
    // Replaced only once everything is decoded, so a failed read keeps the previous trees.
    loaded = std::move(trees);
    return true;
}
