/*
 * Loads the ground from a stream and tests lines against its patches. Load reads the grid size,
 * the height field and the patches into locals, checks the texture block behind them, and installs
 * the lot only once everything has passed. Line queries first discard patches by bounding sphere,
 * then PatchHits compares the segment with the patch's square before going to its triangles.
 */
#include "env/world/land_system.h"

#include <cmath>
#include <cstdio>

#include "env/world/world_file.h"
#include "platform/sys/diag.h"

namespace
{
// Does the XZ segment p-q cross the edge a-b (edge parameter in [0, 1), segment in [0, 1))?
bool CrossesEdge(float ax, float az, float bx, float bz, const kit::V3& p, const kit::V3& q)
{
    if (ax == bx && az == bz) return false;
    if (p.x == q.x && p.z == q.z) return false;
    const float ex = bx - ax, ez = bz - az, dx = q.x - p.x, dz = q.z - p.z;
    // Zero means the two are parallel; overlapping lines also count as no crossing.
    const float den = dz * ex - dx * ez;
    if (den == 0.0f) return false;
    const float s = (dx * (az - p.z) - dz * (ax - p.x)) / den;
    const float t = (ex * (az - p.z) - ez * (ax - p.x)) / den;
    // s runs along the edge and t along the segment. With the end left out, a corner belongs to
    // just one of the edges that PatchHits walks in a ring.
    return s >= 0.0f && s < 1.0f && t >= 0.0f && t < 1.0f;
}
}  // namespace

LandSystemClass::LandSystemClass() : Collideable(CollisionType::Land) {}

LandSystemClass::~LandSystemClass()
{
    Unload();
}

// Load begins with this as well, so a successful load raises the generation by two.
void LandSystemClass::Unload()
{
    countX_ = countZ_ = 0;
    patches_.clear();
    heightField.reset();
    textureStart_ = textureEnd_ = 0;
    ++generation_;
}

// Turns block-relative offsets into absolute ones, which stay valid wherever the stream moves
// later. Any failure past the first read leaves records empty.
bool LandTextureTable::Read(FileStream& stream, std::int64_t limit)
{
    records.clear();
    const std::int64_t start = stream.Tell();
    std::int32_t count = 0;
    if (limit - start < 4 || !stream.ReadInt(count)) return false;
    // A record is 16 bytes: the patch index and three offsets. The product is taken in 64 bits and
    // checked before resize, so a huge count cannot cause a huge allocation.
    if (count < 0 || static_cast<std::int64_t>(count) * 16 > limit - stream.Tell()) return false;
    const std::int64_t tableEnd = start + 4 + static_cast<std::int64_t>(count) * 16;
    records.resize(static_cast<std::size_t>(count));
    for (Record& r : records)
    {
        std::int32_t v[4];
        if (!stream.Read(v, sizeof v)) return records.clear(), false;
        r.patchIndex = v[0];
        for (int l = 0; l < kLevels; ++l)
        {
            // A texture may not overlap the table. With the block at 1000 and two records,
            // tableEnd is 1036, so 36 is the smallest offset accepted.
            const std::int64_t at = start + v[l + 1];
            // Each level needs at least its 8-byte size header inside the block.
            if (v[l + 1] < 0 || at < tableEnd || at + 8 > limit) return records.clear(), false;
            r.offsets[l] = at;
        }
    }
    return true;
}

bool SkipStreamTexture(FileStream& stream, std::int64_t limit)
{
    std::int32_t w = 0, h = 0;
    if (limit - stream.Tell() < 8 || !stream.ReadInt(w) || !stream.ReadInt(h)) return false;
    // Limiting each side as well as the product refuses shapes such as 256 x 256, while 256 x 128
    // is exactly at the limit and takes 65536 bytes.
    if (w < 1 || h < 1 || w > kMaxStreamTexturePixels || h > kMaxStreamTexturePixels ||
        static_cast<std::int64_t>(w) * h > kMaxStreamTexturePixels)
        return false;
    const std::int64_t bytes = static_cast<std::int64_t>(w) * h * 2;
    return bytes <= limit - stream.Tell() && stream.Seek(bytes, 1);
}

// Moves the stream past the block without keeping any texture. An empty table is valid.
bool LandSystemClass::CheckTextureBlock(FileStream& stream, std::int64_t limit)
{
    LandTextureTable table;
    if (!table.Read(stream, limit)) return false;
    if (WorldFileVersion == 1)
    {
        // Version 1 keeps every texture in order after the table.
        for (std::size_t i = 0; i < table.records.size() * LandTextureTable::kLevels; ++i)
            if (!SkipStreamTexture(stream, limit)) return false;
        return true;
    }
    // The last record's level-2 texture ends the block: reading it leaves the stream there.
    if (table.records.empty()) return true;
    return stream.Seek(table.records.back().offsets[2], 0) && SkipStreamTexture(stream, limit);
}

bool LandSystemClass::Load(FileStream& stream, std::int64_t limit)
{
    Unload();
    // Every refusal goes through here, so no caller sees a half-loaded land.
    auto fail = [this]
    {
        Unload();
        return false;
    };
    std::int32_t px = 0, pz = 0;
    if (limit - stream.Tell() < 8 || !stream.ReadInt(px)) return fail();
    // The mark is negative and so can never be a real patch count. In the long form, three
    // integers and 512 bytes are passed over before the true count is read.
    if (px == kLongFormMark)
    {
        std::int32_t unused[3];
        if (limit - stream.Tell() < 12 + 512 + 8 || !stream.Read(unused, sizeof unused) ||
            !stream.Seek(512, 1) || !stream.ReadInt(px))
            return fail();
    }
    if (!stream.ReadInt(pz)) return fail();
    // With at most 1024 patches per side the product stays at or below 1048576, so the 32-bit loop
    // arithmetic below cannot overflow.
    if (px < 0 || pz < 0 || px > kMaxPatchesPerSide || pz > kMaxPatchesPerSide) return fail();
    auto field = std::make_unique<HeightField>();
    if (!field->Load(stream, limit)) return fail();
    // Every patch record is at least 72 bytes: a count the chunk cannot hold is refused before allocating.
    if (static_cast<std::int64_t>(px) * pz * 72 > limit - stream.Tell()) return fail();
    std::vector<std::unique_ptr<TerrainPatch>> patches;
    patches.reserve(static_cast<std::size_t>(px) * pz);
    for (std::int32_t i = 0; i < px * pz; ++i)
    {
        auto p = std::make_unique<TerrainPatch>();
        p->land = this;
        // Patches are stored row by row: with px = 4, patch 6 is column 2, row 1. GetPatch uses
        // the same order.
        if (!p->Load(stream, limit, i % px, i / px)) return fail();
        patches.push_back(std::move(p));
    }
    // Taken before the check, which moves the stream through the block.
    const std::int64_t textureStart = stream.Tell();
    if (!CheckTextureBlock(stream, limit)) return fail();
    heightField = std::move(field);
    textureStart_ = textureStart;
    textureEnd_ = limit;
    ++generation_;
    patches_ = std::move(patches);
    countX_ = px;
    countZ_ = pz;
    return true;
}

TerrainPatch* LandSystemClass::GetPatch(std::int32_t column, std::int32_t row)
{
    if (column < 0 || row < 0 || column >= countX_ || row >= countZ_) return nullptr;
    return patches_[static_cast<std::size_t>(column) + static_cast<std::size_t>(countX_) * row].get();
}

// Works in XZ first: the segment must have an end within the patch's square or cross one of its
// edges. Only then are the level-0 triangles tested, and record decides between listing hits and
// merely reporting one.
bool LandSystemClass::PatchHits(TerrainPatch& p, const kit::V3& start, const kit::V3& end, bool record)
{
    const float x0 = TerrainPatch::kSize * static_cast<float>(p.column);
    const float z0 = TerrainPatch::kSize * static_cast<float>(p.row);
    const float x1 = x0 + TerrainPatch::kSize, z1 = z0 + TerrainPatch::kSize;
    int contacts = 0;
    // Both ends count on the square's edges, so a vertical ray on a patch's low edge still finds the ground.
    for (const kit::V3* e : {&start, &end})
        if (e->x >= x0 && e->x <= x1 && e->z >= z0 && e->z <= z1) ++contacts;
    // With both ends inside, the segment cannot leave the square, so the edge tests are skipped.
    if (contacts < 2)
    {
        contacts += CrossesEdge(x0, z0, x1, z0, start, end);
        contacts += CrossesEdge(x1, z0, x1, z1, start, end);
        contacts += CrossesEdge(x1, z1, x0, z1, start, end);
        contacts += CrossesEdge(x0, z1, x0, z0, start, end);
    }
    if (contacts > 2) sys::DebugOut("LandSystemClass: FindAgainstLine() - more than 2 intersections.\n");
    if (contacts == 0) return false;
    const void* verts = p.vertices[0].data();
    const int stride = static_cast<int>(sizeof(LandVertex));
    const int triangles = p.indexCount[0] / 3;
    if (record)
        return SegmentTrianglesToHitList(start, end, verts, stride, p.indices[0].data(), triangles, this);
    return SegmentHitsTriangles(start, end, verts, stride, p.indices[0].data(), triangles);
}

// Patches are tried in storage order, and the first one that reports a hit ends the search.
bool LandSystemClass::FindAgainstLine(const kit::V3& start, const kit::V3& end)
{
    for (std::int32_t i = 0; i < countX_ * countZ_; ++i)
    {
        TerrainPatch& p = *patches_[static_cast<std::size_t>(i)];
        // Must come before the sphere test, which reads the patch's radius.
        p.ComputeBounds();
        const kit::V3 middle{TerrainPatch::kSize * (static_cast<float>(i % countX_) + 0.5f), 0.0f,
                             TerrainPatch::kSize * (static_cast<float>(i / countX_) + 0.5f)};
        if (!LineNearSphere(start, end, middle, p.radius)) continue;
        if (PatchHits(p, start, end, true)) return true;
    }
    return false;
}

// Passes record as false, so it only answers whether something is hit.
bool LandSystemClass::IntersectsLine(const kit::V3& start, const kit::V3& end)
{
    for (const auto& p : patches_)
        if (LineNearSphere(start, end, p->centre, p->radius) && PatchHits(*p, start, end, false)) return true;
    return false;
}
