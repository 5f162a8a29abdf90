#include "demodata/demo_world_layouts.h"

#include <algorithm>
#include <cmath>

namespace demodata
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kCell = 2.5f;

// A fixed integer hash: the plans' only source of variety.
std::uint32_t Hash(int a, int b, int salt = 0)
{
    std::uint32_t h = static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u ^
                      static_cast<std::uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float Unit(int a, int b, int salt = 0)
{
    return static_cast<float>(Hash(a, b, salt) & 0xFFFF) / 65535.0f;
}

// Smooth value noise in 0..1 with cells of `scale` units.
float Noise(float x, float z, float scale, int salt)
{
    const float fx = x / scale, fz = z / scale;
    const int ix = static_cast<int>(std::floor(fx)), iz = static_cast<int>(std::floor(fz));
    const float tx = fx - static_cast<float>(ix), tz = fz - static_cast<float>(iz);
    const float sx = tx * tx * (3 - 2 * tx), sz = tz * tz * (3 - 2 * tz);
    const float a = Unit(ix, iz, salt), b = Unit(ix + 1, iz, salt), c = Unit(ix, iz + 1, salt),
                d = Unit(ix + 1, iz + 1, salt);
    return (a * (1 - sx) + b * sx) * (1 - sz) + (c * (1 - sx) + d * sx) * sz;
}

float SegmentDistance(float px, float pz, float ax, float az, float bx, float bz)
{
    const float dx = bx - ax, dz = bz - az;
    const float len2 = dx * dx + dz * dz;
    float t = len2 > 0 ? ((px - ax) * dx + (pz - az) * dz) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), pz - (az + t * dz));
}

float PolylineDistance(float px, float pz, const std::vector<std::pair<float, float>>& line)
{
    float best = 1e9f;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, SegmentDistance(px, pz, line[i].first, line[i].second, line[i + 1].first,
                                              line[i + 1].second));
    return best;
}

struct Blob
{
    float x, z, radius;
};

// Builds a plan from its parts: the height function and the element painters run over the grid.
class PlanBuilder
{
public:
    PlanBuilder(int patchesX, int patchesZ)
    {
        plan.samplesX = 18 * patchesX + 1;
        plan.samplesZ = 18 * patchesZ + 1;
        plan.width = 72 * patchesX;
        plan.depth = 72 * patchesZ;
        plan.heights.assign(static_cast<std::size_t>(plan.samplesX * plan.samplesZ), 0.0f);
        plan.cells.assign(static_cast<std::size_t>(plan.width * plan.depth), kOpenGround);
        plan.buildingIds.assign(plan.cells.size(), 0);
    }
    float WorldWidth() const { return kCell * static_cast<float>(plan.width); }
    float WorldDepth() const { return kCell * static_cast<float>(plan.depth); }

    template <class F>
    void Heights(F f)
    {
        for (int k = 0; k < plan.samplesZ; ++k)
            for (int i = 0; i < plan.samplesX; ++i)
                plan.heights[static_cast<std::size_t>(k * plan.samplesX + i)] =
                    f(10.0f * static_cast<float>(i), 10.0f * static_cast<float>(k));
    }

    // Paints `element` on every cell whose centre passes the test.
    template <class F>
    void Paint(std::uint8_t element, F inside)
    {
        PaintIn(element, 0, 0, WorldWidth(), WorldDepth(), inside);
    }
    // The same within a box of world x and z: the cells outside it are not tested.
    template <class F>
    void PaintIn(std::uint8_t element, float x0, float z0, float x1, float z1, F inside)
    {
        const int c0 = Col(x0), c1 = Col(x1), r0 = Row(z0), r1 = Row(z1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
            {
                const float x = (static_cast<float>(c) + 0.5f) * kCell,
                            z = (static_cast<float>(r) + 0.5f) * kCell;
                const std::size_t at = static_cast<std::size_t>(r * plan.width + c);
                if (plan.cells[at] == kBuildingFloor) continue;  // houses stand on their own floor
                if (inside(x, z)) plan.cells[at] = element;
            }
    }

    // The box round a line, widened by `margin`.
    template <class F>
    void PaintAlong(std::uint8_t element, const std::vector<std::pair<float, float>>& line, float margin,
                    F inside)
    {
        float x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
        for (const auto& [x, z] : line)
        {
            x0 = std::min(x0, x);
            z0 = std::min(z0, z);
            x1 = std::max(x1, x);
            z1 = std::max(z1, z);
        }
        PaintIn(element, x0 - margin, z0 - margin, x1 + margin, z1 + margin, inside);
    }

    void Road(const std::vector<std::pair<float, float>>& line, float halfWidth)
    {
        PaintAlong(kRoad, line, halfWidth + kCell,
                   [&](float x, float z) { return PolylineDistance(x, z, line) < halfWidth; });
    }

    void Woods(const std::vector<Blob>& blobs, int salt, float spacing)
    {
        auto inWood = [&](float x, float z)
        {
            for (const Blob& b : blobs)
            {
                const float edge = b.radius * (0.75f + 0.5f * Noise(x, z, 30.0f, salt));
                if (std::hypot(x - b.x, z - b.z) < edge) return true;
            }
            return false;
        };
        Paint(kWoods, [&](float x, float z) { return inWood(x, z) && plan.Cell(Col(x), Row(z)) != kRoad; });
        // Trees on a jittered lattice inside the woods, a few kinds mixed.
        const int kinds[4] = {0, 7, 3, 0};
        for (float z = spacing * 0.5f; z < WorldDepth(); z += spacing)
            for (float x = spacing * 0.5f; x < WorldWidth(); x += spacing)
            {
                const int ix = static_cast<int>(x), iz = static_cast<int>(z);
                const float tx = x + (Unit(ix, iz, salt + 1) - 0.5f) * spacing * 0.8f;
                const float tz = z + (Unit(ix, iz, salt + 2) - 0.5f) * spacing * 0.8f;
                if (tx < 3 || tz < 3 || tx > WorldWidth() - 3 || tz > WorldDepth() - 3) continue;
                if (plan.Cell(Col(tx), Row(tz)) != kWoods) continue;
                plan.trees.push_back({tx, tz, kinds[Hash(ix, iz, salt + 3) % 4]});
            }
    }

    // A hedge or wall along the points, painted into the grid `cellWidth` units wide.
    void Divider(std::uint8_t element, const std::vector<std::pair<float, float>>& points, float thickness,
                 float height, const char* texture, float cellWidth)
    {
        PaintAlong(element, points, cellWidth + kCell,
                   [&](float x, float z)
                   {
                       const std::uint8_t here = plan.Cell(Col(x), Row(z));
                       return here != kRoad && PolylineDistance(x, z, points) < cellWidth;
                   });
        DividerStrip strip;
        strip.thickness = thickness;
        strip.height = height;
        strip.texture = texture;
        strip.points = points;
        plan.dividers.push_back(strip);
    }

    // A house whose footprint becomes building floor with its number.
    void House(const char* model, float x, float z, bool turned, float halfX, float halfZ)
    {
        PlacedModel m;
        m.name = std::string("models\\") + model;
        m.x = x;
        m.z = z;
        m.heading = turned ? kPi * 0.5f : 0.0f;
        m.halfX = halfX;
        m.halfZ = halfZ;
        const float hx = turned ? halfZ : halfX, hz = turned ? halfX : halfZ;
        const auto id = static_cast<std::uint8_t>(plan.houses.size() + 1);
        for (int r = Row(z - hz - kCell); r <= Row(z + hz + kCell); ++r)
            for (int c = Col(x - hx - kCell); c <= Col(x + hx + kCell); ++c)
            {
                const float cx = (static_cast<float>(c) + 0.5f) * kCell,
                            cz = (static_cast<float>(r) + 0.5f) * kCell;
                if (std::fabs(cx - x) <= hx && std::fabs(cz - z) <= hz)
                {
                    const std::size_t at = static_cast<std::size_t>(r * plan.width + c);
                    plan.cells[at] = kBuildingFloor;
                    plan.buildingIds[at] = id;
                }
            }
        plan.houses.push_back(m);
    }

    void Prop(const char* model, float x, float z, float heading = 0)
    {
        PlacedModel m;
        m.name = std::string("models\\") + model;
        m.x = x;
        m.z = z;
        m.heading = heading;
        plan.props.push_back(m);
    }

    int Col(float x) const { return std::clamp(static_cast<int>(x / kCell), 0, plan.width - 1); }
    int Row(float z) const { return std::clamp(static_cast<int>(z / kCell), 0, plan.depth - 1); }

    WorldPlan plan;
};

// ---- the village at a crossroads ----

WorldPlan Village(int patchesX, int patchesZ)
{
    PlanBuilder b(patchesX, patchesZ);
    const float W = b.WorldWidth(), D = b.WorldDepth();
    const float cx = 0.5f * W, cz = 0.64f * D;  // the crossroads
    b.Heights(
        [&](float x, float z)
        {
            const float dx = x - cx, dz = z - cz, s = 0.28f * W;
            return 3.0f + 4.5f * std::exp(-(dx * dx + dz * dz) / (2 * s * s)) +
                   1.2f * std::sin(x * 0.031f) * std::cos(z * 0.027f) + 0.8f * std::sin((x - z) * 0.013f);
        });

    // Houses first: the roads and fields go round their floors.
    struct H
    {
        const char* model;
        float dx, dz;
        bool turned;
        float hx, hz;
    };
    const H houses[] = {
        {"house01.dff", -20, -19, false, 6, 5}, {"house01.dff", 21, -20, false, 6, 5},
        {"house03.dff", -21, 20, false, 5, 5},  {"house01.dff", 22, 19, true, 6, 5},
        {"house02.dff", -46, 16, false, 4, 8},  {"house02.dff", 47, -16, false, 4, 8},
        {"church.dff", 30, 48, false, 6, 11},   {"house01.dff", -22, 50, true, 6, 5},
        {"house03.dff", -48, -20, false, 5, 5},
    };
    for (const H& h : houses) b.House(h.model, cx + h.dx, cz + h.dz, h.turned, h.hx, h.hz);

    // The roads: north-south and east-west through the crossroads, and a lane to the south-west.
    b.Road({{cx, 0}, {cx, D}}, 4.0f);
    b.Road({{0, cz}, {W, cz}}, 4.0f);
    b.Road({{cx, cz}, {0.32f * W, 0.35f * D}, {0.18f * W, 0}}, 2.5f);

    // Wheat south-east of the village, an orchard east of it, a wood to the west.
    b.Paint(kWheatField, [&](float x, float z)
            { return x > 0.58f * W && x < 0.92f * W && z > 0.12f * D && z < 0.42f * D; });
    b.Paint(kOrchard, [&](float x, float z)
            { return x > 0.66f * W && x < 0.86f * W && z > 0.72f * D && z < 0.9f * D; });
    for (float z = 0.74f * D; z < 0.89f * D; z += 9.0f)
        for (float x = 0.68f * W; x < 0.85f * W; x += 9.0f) b.plan.trees.push_back({x, z, 5});
    b.Woods({{0.14f * W, 0.46f * D, 0.11f * W},
             {0.2f * W, 0.6f * D, 0.08f * W},
             {0.86f * W, 0.55f * D, 0.05f * W}},
            11, 7.0f);

    // Hedgerows across the southern fields, each with a gap for a gate, and garden walls.
    const float hedgeZ[2] = {0.3f * D, 0.46f * D};
    for (int i = 0; i < 2; ++i)
    {
        const float z = hedgeZ[i];
        b.Divider(kHedge, {{0.04f * W, z}, {0.2f * W, z + 3}, {0.4f * W, z - 2}}, 1.0f, 2.2f, "hedge.bmp",
                  1.6f);
        b.Divider(kHedge, {{0.56f * W, z + 2}, {0.75f * W, z - 3}, {0.96f * W, z}}, 1.0f, 2.2f, "hedge.bmp",
                  1.6f);
    }
    b.Divider(kHedge, {{0.3f * W, 0.05f * D}, {0.29f * W, 0.2f * D}, {0.3f * W, 0.28f * D}}, 1.0f, 2.2f,
              "hedge.bmp", 1.6f);
    b.Divider(kHedge, {{0.7f * W, 0.05f * D}, {0.72f * W, 0.2f * D}, {0.7f * W, 0.28f * D}}, 1.0f, 2.2f,
              "hedge.bmp", 1.6f);
    b.Divider(kLowWall, {{cx - 34, cz - 8}, {cx - 34, cz - 32}, {cx - 8, cz - 32}}, 0.5f, 1.1f,
              "stonewall.bmp", 1.3f);
    b.Divider(kLowWall, {{cx + 8, cz - 32}, {cx + 34, cz - 32}, {cx + 34, cz - 8}}, 0.5f, 1.1f,
              "stonewall.bmp", 1.3f);

    // Trees along the lane and beside the church, crates and carts by the houses.
    for (int i = 0; i < 8; ++i)
    {
        const float t = static_cast<float>(i) / 8.0f;
        b.plan.trees.push_back({cx + (0.32f * W - cx) * t + 6, cz + (0.35f * D - cz) * t, 0});
    }
    b.plan.trees.push_back({cx + 44, cz + 40, 3});
    b.plan.trees.push_back({cx + 44, cz + 58, 3});
    b.Prop("crate.dff", cx - 12, cz - 12);
    b.Prop("crate.dff", cx + 13, cz + 11);
    b.Prop("cart.dff", cx - 9, cz + 30, 0.6f);
    b.Prop("cart.dff", cx + 36, cz - 28, 2.2f);
    return b.plan;
}

// ---- rolling farmland with villages, woods and hedgerows ----

WorldPlan Country(int patchesX, int patchesZ)
{
    PlanBuilder b(patchesX, patchesZ);
    const float W = b.WorldWidth(), D = b.WorldDepth();
    b.Heights(
        [&](float x, float z)
        {
            return 8.0f + 7.0f * std::sin(x * 0.0045f + 0.7f) * std::cos(z * 0.0038f) +
                   4.0f * std::sin((x + 2 * z) * 0.0021f) + 3.0f * Noise(x, z, 140.0f, 5) +
                   1.0f * Noise(x, z, 35.0f, 6);
        });

    // The main village at the crossroads and three smaller ones; 40 houses in all, within
    // the 50 places of the building table.
    struct Village
    {
        float x, z;
        int houses;
    };
    const Village villages[] = {{0.5f * W, 0.58f * D, 14},
                                {0.22f * W, 0.82f * D, 9},
                                {0.78f * W, 0.3f * D, 9},
                                {0.3f * W, 0.26f * D, 8}};
    const char* const models[4] = {"house01.dff", "house02.dff", "house03.dff", "house01.dff"};
    const float halves[4][2] = {{6, 5}, {4, 8}, {5, 5}, {6, 5}};
    for (int v = 0; v < 4; ++v)
    {
        const Village& g = villages[v];
        for (int h = 0; h < g.houses; ++h)
        {
            // Houses on two rings round the village centre, off the roads' lines.
            const float ring = h < 8 ? 24.0f : 48.0f;
            const float angle = (static_cast<float>(h % 8) + 0.5f) * kPi / 4 + (h < 8 ? 0.0f : kPi / 8);
            const int kind = static_cast<int>(Hash(v, h, 21) % 4);
            const bool turned = (Hash(v, h, 22) & 1) != 0;
            if (v == 0 && h == 13)
                b.House("church.dff", g.x + 34, g.z + 60, false, 6, 11);
            else
                b.House(models[kind], g.x + ring * std::cos(angle), g.z + ring * std::sin(angle), turned,
                        halves[kind][0], halves[kind][1]);
        }
    }

    // Roads: a winding main road north to south, one east to west, and lanes to the small villages.
    std::vector<std::pair<float, float>> north, east;
    for (float z = 0; z <= D; z += 40)
        north.push_back({0.5f * W + 50 * std::sin(z * 0.004f) - 50 * std::sin(0.58f * D * 0.004f), z});
    for (float x = 0; x <= W; x += 40)
        east.push_back({x, 0.58f * D + 35 * std::sin(x * 0.005f) - 35 * std::sin(0.5f * W * 0.005f)});
    b.Road(north, 4.0f);
    b.Road(east, 4.0f);
    b.Road({{0.5f * W, 0.58f * D}, {0.35f * W, 0.72f * D}, {0.22f * W, 0.82f * D}, {0.1f * W, D}}, 3.0f);
    b.Road({{0.5f * W, 0.58f * D}, {0.66f * W, 0.42f * D}, {0.78f * W, 0.3f * D}, {W, 0.2f * D}}, 3.0f);
    b.Road({{0.5f * W, 0.2f * D}, {0.3f * W, 0.26f * D}, {0, 0.3f * D}}, 3.0f);

    // Fields: wheat on some of the squares between the hedges.
    const float fieldW = 120.0f, fieldD = 90.0f;
    b.Paint(kWheatField,
            [&](float x, float z)
            {
                const int fx = static_cast<int>(x / fieldW), fz = static_cast<int>(z / fieldD);
                return Hash(fx, fz, 31) % 3 == 0;
            });
    b.Paint(kOrchard,
            [&](float x, float z)
            {
                const float dx = x - 0.62f * W, dz = z - 0.68f * D;
                return std::fabs(dx) < 45 && std::fabs(dz) < 35;
            });
    for (float z = 0.68f * D - 32; z < 0.68f * D + 32; z += 10)
        for (float x = 0.62f * W - 42; x < 0.62f * W + 42; x += 10) b.plan.trees.push_back({x, z, 5});

    // Woods: a few large ones on the hills and small copses.
    b.Woods({{0.15f * W, 0.5f * D, 95},
             {0.8f * W, 0.72f * D, 110},
             {0.62f * W, 0.12f * D, 70},
             {0.38f * W, 0.45f * D, 45},
             {0.9f * W, 0.48f * D, 50},
             {0.1f * W, 0.12f * D, 55}},
            41, 9.0f);

    // Hedgerows on the field lines in the bocage south of the main road, with gaps for gates;
    // at most 48 strips.
    int strips = 0;
    for (int fz = 1; fz * fieldD < 0.55f * D && strips < 48; ++fz)
        for (int fx = 0; (fx + 1) * fieldW <= W && strips < 48; ++fx)
        {
            if (Hash(fx, fz, 51) % 3 == 0) continue;  // an open field edge
            const float z = static_cast<float>(fz) * fieldD;
            const float x0 = static_cast<float>(fx) * fieldW + 8, x1 = x0 + fieldW - 22;
            const float mid = 0.5f * (x0 + x1);
            const float bend = (Unit(fx, fz, 52) - 0.5f) * 6;
            b.Divider(kHedge, {{x0, z}, {mid, z + bend}, {x1, z}}, 1.0f, 2.2f, "hedge.bmp", 1.6f);
            ++strips;
        }
    for (int fx = 1; fx * fieldW < W && strips < 48; fx += 2)
        for (int fz = 0; (fz + 1) * fieldD < 0.5f * D && strips < 48; fz += 2)
        {
            const float x = static_cast<float>(fx) * fieldW;
            const float z0 = static_cast<float>(fz) * fieldD + 10, z1 = z0 + fieldD - 24;
            b.Divider(kHedge, {{x, z0}, {x + 3, 0.5f * (z0 + z1)}, {x, z1}}, 1.0f, 2.2f, "hedge.bmp", 1.6f);
            ++strips;
        }
    for (const Village& g : villages)
    {
        b.Prop("crate.dff", g.x + 9, g.z - 10);
        b.Prop("cart.dff", g.x - 12, g.z + 8, 1.1f);
    }
    return b.plan;
}

std::uint16_t Rgb565(int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
}  // namespace

float WorldPlan::Height(int i, int k) const
{
    i = std::clamp(i, 0, samplesX - 1);
    k = std::clamp(k, 0, samplesZ - 1);
    return heights[static_cast<std::size_t>(k * samplesX + i)];
}

std::uint8_t WorldPlan::Cell(int column, int row) const
{
    if (column < 0 || row < 0 || column >= width || row >= depth) return kOpenGround;
    return cells[static_cast<std::size_t>(row * width + column)];
}

WorldPlan MakeWorldPlan(DemoLayout layout, int patchesX, int patchesZ)
{
    switch (layout)
    {
        case DemoLayout::Village:
            return Village(patchesX, patchesZ);
        case DemoLayout::Country:
            return Country(patchesX, patchesZ);
        case DemoLayout::Crossroads:
            break;
    }
    return PlanBuilder(patchesX, patchesZ).plan;
}

namespace
{
// How much of [0, w] lies in the wheat's furrows: [6k, 6k + 2) for every k.
float FurrowUpTo(float w)
{
    const float rows = std::floor(w / 6.0f);
    return 2.0f * rows + std::fmin(w - 6.0f * rows, 2.0f);
}
}  // namespace

std::uint16_t PlanTexel(const WorldPlan& plan, int patch, int patchesX, int level, int x, int y, int size)
{
    const int pc = patch % patchesX, pr = patch / patchesX;
    const float wx =
        180.0f * static_cast<float>(pc) + (static_cast<float>(x) + 0.5f) * 180.0f / static_cast<float>(size);
    const float wz =
        180.0f * static_cast<float>(pr) + (static_cast<float>(y) + 0.5f) * 180.0f / static_cast<float>(size);
    const int c = static_cast<int>(wx / kCell), r = static_cast<int>(wz / kCell);
    const std::uint8_t e = plan.Cell(c, r);
    // Grass varies slowly over the field and a little from texel to texel.
    const float shade = Noise(wx, wz, 60.0f, 71) - 0.5f;
    const int grain = static_cast<int>(Hash(static_cast<int>(wx * 2), static_cast<int>(wz * 2), 72) % 13) - 6;
    int red = 78 + static_cast<int>(shade * 30) + grain, green = 122 + static_cast<int>(shade * 26) + grain,
        blue = 52 + grain / 2;
    switch (e)
    {
        case kRoad:
            red = 150 + grain;
            green = 128 + grain;
            blue = 92 + grain;
            break;
        case kBuildingFloor:
            red = 118;
            green = 108;
            blue = 96;
            break;
        case kLowWall:
            red = green = 135 + grain;
            blue = 125;
            break;
        case kWoods:
            red = 44 + grain;
            green = 78 + grain;
            blue = 36;
            break;
        case kHedge:
            red = 40;
            green = 72 + grain;
            blue = 32;
            break;
        case kWheatField:
        {
            // Rows of wheat running north to south, a furrow 2 units wide every 6. The
            // texel takes the share of furrow over its own width: a texel of a smaller
            // level is wider than a row, and its centre alone would fall on furrow or
            // wheat for long runs, as dark and light bands across the field.
            const float span = 180.0f / static_cast<float>(size);
            const float furrow = (FurrowUpTo(wx + 0.5f * span) - FurrowUpTo(wx - 0.5f * span)) / span;
            red = static_cast<int>(196.0f - 28.0f * furrow) + grain;
            green = static_cast<int>(172.0f - 26.0f * furrow) + grain;
            blue = 86;
            break;
        }
        case kOrchard:
            red -= 8;
            green += 4;
            break;
        default:
            break;
    }
    red -= level * 3;
    green -= level * 3;
    return Rgb565(red, green, blue);
}

}  // namespace demodata
