/*
 * Lays a wall mesh along a spline and answers line queries against it. ReadFromStream checks the
 * body size and hands the bytes to ReadBody, which decodes them and calls Build. Build measures
 * the curve, divides it into near-equal pieces, and writes vertices, positions and index runs. The
 * segments hold only indices into their divider's shared arrays, so they are usable only while
 * that divider lives and its geometry stands.
 */
#include "env/world/divider.h"

#include <cmath>
#include <cstring>

#include "env/world/clump_wrapper.h"
#include "env/world/land_system.h"
#include "env/world/world_environment.h"
#include "env/world/world_file.h"
#include "platform/kit/spline.h"
#include "platform/kit/texture.h"

namespace
{
DividerClass* dividerHead = nullptr;

float Distance(const kit::V3& a, const kit::V3& b)
{
    return kit::Length(kit::Sub(a, b));
}

// The ground under a point, or the point's own height without land.
float GroundAt(const kit::V3& p)
{
    const LandSystemClass* land = GetWorldObjects().land;
    float y = p.y;
    // The result is ignored on purpose of y alone: off the field y becomes the extrapolated edge
    // height, and an empty field makes it 0.
    if (land && land->heightField) land->heightField->GetHeight(p.x, p.z, y);
    return y;
}
}  // namespace

// The bounding sphere rejects distant lines before any triangle is tested. Nothing goes into
// HitList here.
bool DividerSegment::IntersectsLine(const kit::V3& start, const kit::V3& end)
{
    const SphereNode& r = sphereTree.Root();
    if (!SegmentNearSphere(start, end, {r.x, r.y, r.z}, r.radius)) return false;
    // The stride steps over whole vertices, which works because x, y, z are the first members of
    // DividerVertex.
    return SegmentHitsTriangles(start, end, divider->Vertices().data(), sizeof(DividerVertex), indices,
                                indexCount / 3);
}

// Tests every triangle and keeps the hit nearest to start, so a segment adds at most one entry to
// HitList. The result is also false when Add returns false.
bool DividerSegment::FindAgainstLine(const kit::V3& start, const kit::V3& end)
{
    const SphereNode& r = sphereTree.Root();
    if (!SegmentNearSphere(start, end, {r.x, r.y, r.z}, r.radius)) return false;
    const std::vector<kit::V3>& p = divider->Positions();
    bool any = false;
    kit::V3 best;
    float bestDistance = 0;
    for (int t = 0; t + 2 < indexCount; t += 3)
    {
        kit::V3 hit;
        if (!SegmentHitsTriangle(start, end, p[indices[t]], p[indices[t + 1]], p[indices[t + 2]], &hit))
            continue;
        const float d = Distance(hit, start);
        if (!any || d < bestDistance)
        {
            best = hit;
            bestDistance = d;
            any = true;
        }
    }
    return any && HitList.Add(this, best);
}

// Needs the divider's positions and this segment's indices filled in, which is why Build calls it
// last.
void DividerSegment::UpdateBounds()
{
    FitSphereToTriangles(*this, divider->Positions().data(), sizeof(kit::V3), indices, indexCount / 3);
}

DividerClass::DividerClass()
{
    nextDivider = dividerHead;
    dividerHead = this;
}

DividerClass::~DividerClass()
{
    // Walking the links themselves rather than the objects lets the head and a later entry be
    // unlinked by the same assignment.
    for (DividerClass** p = &dividerHead; *p; p = &(*p)->nextDivider)
    {
        if (*p == this)
        {
            *p = nextDivider;
            break;
        }
    }
    if (texture_) kit::TextureDestroy(texture_);
}

DividerClass* FirstDivider()
{
    return dividerHead;
}

void DeleteAllDividers()
{
    while (dividerHead) delete dividerHead;
}

// The length must return to 0 because Build adds to it. Control points, sizes and texture are
// kept.
void DividerClass::ClearGeometry()
{
    segments_.clear();
    positions_.clear();
    vertices_.clear();
    indices_.clear();
    length_ = 0;
}

bool DividerClass::ReadFromStream(FileStream& stream, std::int64_t bodyEnd)
{
    const std::int64_t size = bodyEnd - stream.Tell();
    // Bounds the allocation below: 272 header bytes plus at most 256 points of 60 bytes, 15632 in
    // all.
    if (size < 272 || size > 272 + kMaxPoints * kPointBytes) return false;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
    if (!stream.Read(body.data(), body.size())) return false;
    return ReadBody(body.data(), size);
}

// Checks everything before touching the object, so a refused body leaves the earlier wall in
// place. True means the body was well formed: Build's own result is not passed on, and a curve too
// short for a segment still gives true.
bool DividerClass::ReadBody(const std::uint8_t* b, std::int64_t size)
{
    if (!b || size < 272) return false;
    std::int32_t reserved, count;
    float thickness, height;
    std::memcpy(&reserved, b, 4);
    std::memcpy(&thickness, b + 4, 4);
    std::memcpy(&height, b + 8, 4);
    char name[256];
    std::memcpy(name, b + 12, 255);
    name[255] = 0;
    std::memcpy(&count, b + 268, 4);
    if (count < 0 || count > kMaxPoints || size != 272 + std::int64_t{count} * kPointBytes) return false;
    // Written as a negated comparison so that a NaN sum is refused too.
    if (!(2 * height + thickness > 0) || !std::isfinite(height) || !std::isfinite(thickness)) return false;
    std::vector<kit::V3> points(static_cast<std::size_t>(count));
    // The position is the last 12 bytes of a 60-byte record, 48 bytes in: point 0 is read at 272 +
    // 48 = 320, point 1 at 380.
    for (std::int32_t i = 0; i < count; ++i)
        std::memcpy(&points[static_cast<std::size_t>(i)], b + 320 + 60 * i, 12);
    for (const kit::V3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    reserved_ = reserved;
    Build(points, height, thickness, name);
    return true;
}

bool DividerClass::Build(const std::vector<kit::V3>& points, float height, float thickness,
                         const std::string& texture)
{
    ClearGeometry();
    points_ = points;
    height_ = height;
    thickness_ = thickness;
    textureName_ = texture.substr(0, 255);
    if (!(2 * height + thickness > 0)) return false;
    kit::Texture* t = textureName_.empty() ? nullptr : kit::TextureRead(textureName_);
    if (texture_) kit::TextureDestroy(texture_);
    texture_ = t;

    kit::Spline* spline = kit::SplineCreate(points);
    if (!spline) return false;
    kit::V3 last = kit::SplineFindPosition(spline, 0.0f);
    // Approximates the curve's length by summing 1000 short chords.
    for (int k = 1; k <= 1000; ++k)
    {
        const kit::V3 p = kit::SplineFindPosition(spline, static_cast<float>(k) * 0.001f);
        length_ += Distance(p, last);
        last = p;
    }
    // The wanted segment length is 2 x height + thickness. With height 5, thickness 2 and length
    // 100 the ratio is 100 / 12 = 8.33, so n is 8 and w becomes 12.5.
    const double ratio = static_cast<double>(length_) / (2.0 * height + thickness);
    // Points far enough apart make the length endless: no geometry then. The
    // cap comes before the cast, which cannot hold every finite ratio.
    const double rounded = std::floor(ratio + 0.5);
    long n = !std::isfinite(ratio) ? 0 : rounded > kMaxSegments ? kMaxSegments : static_cast<long>(rounded);
    if (n <= 0)
    {
        kit::SplineDestroy(spline);
        return false;
    }
    const float w = length_ / static_cast<float>(n);
    // Gives roughly 1000 trial steps per segment, so a chord overshoots w only slightly.
    const double step = 1.0 / (static_cast<double>(n + 1) * 1000.0);

    std::vector<float> ts(static_cast<std::size_t>(n + 1)), us(static_cast<std::size_t>(n + 1));
    ts[0] = 0.0001f;
    us[0] = 0.0f;
    // From t(i - 1), the first parameter a chord of w away; the end of the spline when it comes first.
    auto next = [&](float from, float& u)
    {
        const kit::V3 a = kit::SplineFindPosition(spline, from);
        // Kept in double because step can be as small as about 1.2e-7, which sums in float near 1
        // would round coarsely.
        double t = from;
        for (;;)
        {
            t += step;
            if (t >= 1.0)
            {
                // The last piece may be shorter than w, so u gets its share: a chord of 6 with w
                // 12.5 gives 0.48, and the texture is cut instead of squeezed.
                u = Distance(kit::SplineFindPosition(spline, 1.0f), a) / w;
                return 1.0f;
            }
            if (Distance(kit::SplineFindPosition(spline, static_cast<float>(t)), a) >= w)
            {
                u = 1.0f;
                return static_cast<float>(t);
            }
        }
    };
    for (long i = 1; i < n; ++i)
        ts[static_cast<std::size_t>(i)] =
            next(ts[static_cast<std::size_t>(i - 1)], us[static_cast<std::size_t>(i)]);
    // Only u is wanted from this call; the final parameter is fixed on the next line.
    next(ts[static_cast<std::size_t>(n - 1)], us[static_cast<std::size_t>(n)]);
    ts[static_cast<std::size_t>(n)] = 0.9999f;

    // Splits the texture across the section: one side takes 0 to 0.45, the top 0.45 to 0.55, the
    // other side the rest.
    const float vs[4] = {0.0f, 0.45f, 0.55f, 1.0f};
    // Adds four vertices in the order base, top, offset top, offset base. The offset is horizontal
    // and square to the tangent, so both sides stand on the ground height found under the curve.
    // The face indices below rely on this order.
    auto section = [&](float t, float u)
    {
        kit::V3 p = kit::SplineFindPosition(spline, t);
        p.y = GroundAt(p);
        const kit::V3 tangent = kit::SplineFindTangent(spline, t);
        kit::V3 s{-tangent.z, 0, tangent.x};
        kit::Normalize(s);
        s = kit::Scale(s, thickness);
        const kit::V3 up{0, height, 0};
        const kit::V3 pos[4] = {p, kit::Add(p, up), kit::Add(kit::Add(p, s), up), kit::Add(p, s)};
        const kit::V3 nrm[4] = {kit::Scale(s, -1), up, up, s};
        for (int k = 0; k < 4; ++k)
            vertices_.push_back({pos[k].x, pos[k].y, pos[k].z, nrm[k].x, nrm[k].y, nrm[k].z, u, vs[k]});
    };
    // Neighbouring segments repeat their common section instead of sharing it, since u must end
    // one segment and restart at 0 in the next. Segment k therefore owns vertices 8k to 8k + 7.
    for (long i = 0; i < n; ++i)
    {
        section(ts[static_cast<std::size_t>(i)], 0.0f);
        section(ts[static_cast<std::size_t>(i + 1)], us[static_cast<std::size_t>(i + 1)]);
    }
    kit::SplineDestroy(spline);
    for (const DividerVertex& v : vertices_) positions_.push_back({v.x, v.y, v.z});

    for (long k = 0; k < n; ++k)
    {
        auto seg = std::make_unique<DividerSegment>();
        seg->divider = this;
        seg->number = static_cast<std::int32_t>(k);
        const int b = static_cast<int>(8 * k);
        // Three quads of two triangles each: side, top, other side. There is no bottom face.
        const int faces[18] = {b + 1, b + 4, b,     b + 4, b + 1, b + 5, b + 2, b + 5, b + 1,
                               b + 5, b + 2, b + 6, b + 3, b + 6, b + 2, b + 6, b + 3, b + 7};
        for (int f : faces) seg->indices[seg->indexCount++] = static_cast<std::uint16_t>(f);
        // A lone segment is flagged as start only, so none uses more than 18 + 6 = 24 of its 30
        // index slots.
        seg->startCap = k == 0;
        seg->endCap = k == n - 1 && k != 0;
        if (seg->startCap)
            for (int f : {b + 3, b + 1, b, b + 1, b + 3, b + 2})
                seg->indices[seg->indexCount++] = static_cast<std::uint16_t>(f);
        if (seg->endCap)
            for (int f : {b + 6, b + 4, b + 5, b + 4, b + 6, b + 7})
                seg->indices[seg->indexCount++] = static_cast<std::uint16_t>(f);
        indices_.insert(indices_.end(), seg->indices, seg->indices + seg->indexCount);
        segments_.push_back(std::move(seg));
    }
    for (auto& s : segments_) s->UpdateBounds();
    return true;
}
