/*
 * Assembles the demo worlds' binary files in memory and writes them to disk along with a few
 * textures and the element table. BuildDemoWorld takes one of two paths by layout: Crossroads uses
 * the fixed formulas and positions in this code, while other layouts draw ground, cells and models
 * from a single WorldPlan. On both paths a body function fills its own Out, and Chunk then frames
 * those bytes in the world's buffer, so a size is known before it is written. Land, hedges and
 * placed models of one world sample the same height function, which keeps them on the ground.
 */
#include "demodata/demo_world.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "demodata/demo_models.h"

namespace demodata
{
namespace
{
namespace fs = std::filesystem;

// A growing byte buffer that the body functions append to in file order. Fields are packed with no
// alignment padding, and numbers are copied as they lie in memory, so their byte order is the
// machine's.
struct Out
{
    std::vector<std::uint8_t> b;
    void I(std::int32_t v) { Raw(&v, 4); }
    void F(float v) { Raw(&v, 4); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U8(std::uint8_t v) { b.push_back(v); }
    void Zero(std::size_t n)
    {
        if (n <= 8)
            for (std::size_t i = 0; i < n; ++i) b.push_back(0);
        else
            b.resize(b.size() + n, 0);
    }
    // p must not point into b itself, because growing the vector can move its storage before the
    // bytes are read.
    void Raw(const void* p, std::size_t n)
    {
        // Byte by byte for the many small fields; a large block in one copy.
        const auto* c = static_cast<const std::uint8_t*>(p);
        if (n <= 8)
        {
            for (std::size_t i = 0; i < n; ++i) b.push_back(c[i]);
            return;
        }
        const std::size_t at = b.size();
        b.resize(at + n);
        std::memcpy(b.data() + at, c, n);
    }
    // Fills exactly `field` bytes, which must be at least 1. Longer text is cut to field - 1 bytes
    // so that a terminating zero always fits: "Sun" in a field of 20 gives 3 letters and 17 zeros.
    void Text(const std::string& s, std::size_t field)
    {
        std::string t = s.substr(0, field - 1);
        Raw(t.data(), t.size());
        Zero(field - t.size());
    }
    // A chunk whose size field covers its body and end marker.
    void Chunk(std::int32_t type, const Out& body)
    {
        I(type);
        // The size counts the body plus the 4 bytes of the end marker, but not the type and size
        // fields: a body of 100 bytes gives 104, and the chunk takes 112 bytes in all.
        I(static_cast<std::int32_t>(body.b.size() + 4));
        Raw(body.b.data(), body.b.size());
        I(type + 1);
    }
};

float Height(int i, int k)
{
    return DemoGroundHeight(i, k);
}

// The ground of the world being written: the first demo world's function, or a plan's samples.
struct Ground
{
    // Not owned; the plan must outlive this object. Null selects the first world's formula.
    const WorldPlan* plan = nullptr;
    float operator()(int i, int k) const { return plan ? plan->Height(i, k) : Height(i, k); }
};

// Takes central differences: the two neighbours on an axis are two samples, or 20 units, apart. At
// the land's edge this asks for heights one sample outside it, such as i = -1, so the height
// source must answer there too. The 1.0 under the root keeps len from being zero, even on flat
// ground.
void Normal(const Ground& height, int i, int k, float (&n)[3])
{
    const float dx = (height(i + 1, k) - height(i - 1, k)) / 20.0f;
    const float dz = (height(i, k + 1) - height(i, k - 1)) / 20.0f;
    const float len = std::sqrt(dx * dx + 1.0f + dz * dz);
    n[0] = -dx / len;
    n[1] = 1.0f / len;
    n[2] = -dz / len;
}

// One level of a patch: (side x side) vertices every `step` samples, triangles
// (v00, v01, v11) and (v00, v11, v10) per quad (the height field's split).
void WriteLevel(Out& o, const Ground& height, int column, int row, int side, int step)
{
    for (int k = 0; k < side; ++k)
        for (int i = 0; i < side; ++i)
        {
            // Neighbouring patches start 18 samples apart, and each level spans (side - 1) * step
            // = 18 samples (18 * 1, 9 * 2, 3 * 6). The last row and column therefore repeat the
            // first ones of the next patch, which leaves no gap between patches at the same level.
            const int si = column * 18 + i * step, sk = row * 18 + k * step;
            float n[3];
            Normal(height, si, sk, n);
            o.F(10.0f * static_cast<float>(si));
            o.F(height(si, sk));
            o.F(10.0f * static_cast<float>(sk));
            o.F(n[0]);
            o.F(n[1]);
            o.F(n[2]);
        }
    for (int k = 0; k + 1 < side; ++k)
        for (int i = 0; i + 1 < side; ++i)
        {
            // Indices count from 0 within this level, not within the patch. With side 19 the first
            // quad has v00 = 0, v10 = 1, v01 = 19 and v11 = 20, giving triangles 0, 19, 20 and 0,
            // 20, 1. The largest level has 361 vertices, well within 16 bits.
            const auto v00 = static_cast<std::uint16_t>(k * side + i),
                       v10 = static_cast<std::uint16_t>(v00 + 1),
                       v01 = static_cast<std::uint16_t>(v00 + side),
                       v11 = static_cast<std::uint16_t>(v01 + 1);
            for (std::uint16_t v : {v00, v01, v11, v00, v11, v10}) o.U16(v);
        }
}

// Takes 8 + 2 * size * size bytes: the size twice, then 16-bit texels row by row. The offset table
// in LandBody is computed from this, so the two must change together.
void WriteTexture(Out& o, const WorldPlan* plan, int patchesX, int index, int level, int size)
{
    o.I(size);
    o.I(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            o.U16(plan ? PlanTexel(*plan, index, patchesX, level, x, y, size)
                       : DemoTexel(index, level, x, y, size));
}

Out LandBody(const DemoWorldOptions& opt, const WorldPlan* plan)
{
    const int P = opt.patchesX, Q = opt.patchesZ;
    const Ground height{plan};
    Out o;
    std::size_t textures = 0;
    for (int s : opt.textureSizes) textures += 8 + 2 * static_cast<std::size_t>(s) * s;
    // An upper estimate to avoid regrowing the buffer; it does not affect the output. 477 is the
    // vertex count of the three levels (361 + 100 + 16) at 24 bytes each, and the index counts are
    // 6 for each of 18 * 18, 9 * 9 and 3 * 3 quads.
    o.b.reserve(static_cast<std::size_t>(P * Q) * (textures + 16 + 24 * 477 + 2 * (1944 + 486 + 54) + 120) +
                4 * static_cast<std::size_t>((18 * P + 1) * (18 * Q + 1)) + 64);
    o.I(P);
    o.I(Q);
    // Patches share their border samples, hence the single extra one: 4 patches need 73 samples,
    // not 76.
    const int nx = 18 * P + 1, nz = 18 * Q + 1;
    o.I(nx);
    o.I(nz);
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) o.F(height(i, k));
    for (int r = 0; r < Q; ++r)
        for (int c = 0; c < P; ++c)
        {
            o.I(c);
            o.I(r);
            o.Zero(24);
            // Vertex and index counts of the three levels. They must match the side and step
            // arguments of the WriteLevel calls below.
            for (int v : {361, 100, 16}) o.I(v);
            for (int n : {1944, 486, 54}) o.I(n);
            WriteLevel(o, height, c, r, 19, 1);
            WriteLevel(o, height, c, r, 10, 2);
            WriteLevel(o, height, c, r, 4, 6);
            o.F(180.0f * static_cast<float>(c));
            o.F(0.0f);
            o.F(180.0f * static_cast<float>(r));
            // The number of the patch's texture record. Patches are counted row by row, in the
            // same order as the records written below.
            o.I(c + P * r);
        }
    // Texture block: table, then every record's three levels in order.
    const int T = P * Q;
    std::int32_t perRecord = 0;
    for (int s : opt.textureSizes) perRecord += 8 + s * s * 2;
    o.I(T);
    for (int r = 0; r < T; ++r)
    {
        // Offsets count from the start of the texture block, that is from its count T: 4 bytes for
        // T, 16 per table entry, then the records. With sizes 64, 32, 16 and T = 4, a record takes
        // 10776 bytes, so record 1 starts at 4 + 64 + 10776 = 10844, its second level at 19044 and
        // its third at 21100.
        const std::int32_t first = 4 + 16 * T + perRecord * r;
        o.I(r);
        o.I(first);
        o.I(first + 8 + opt.textureSizes[0] * opt.textureSizes[0] * 2);
        o.I(first + 16 +
            (opt.textureSizes[0] * opt.textureSizes[0] + opt.textureSizes[1] * opt.textureSizes[1]) * 2);
    }
    for (int r = 0; r < T; ++r)
        for (int l = 0; l < 3; ++l) WriteTexture(o, plan, P, r, l, opt.textureSizes[l]);
    return o;
}

Out SettingsBody()
{
    Out o;
    for (float f : {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.5f, -1.0f, 0.5f}) o.F(f);
    for (int c : {198, 166, 208}) o.I(c);
    o.F(0.8f);
    // These are the names under which WriteDemoScenery writes the sky textures, so a rename has to
    // be made in both places.
    o.Text("textures\\Sky7.bmp", 80);
    o.Text("textures\\SkyBG_Standardblue2.bmp", 80);
    o.Text("textures\\Horizon2.bmp", 80);
    o.F(-1.0f);
    o.F(-1.0f);
    o.Zero(16);
    o.F(0.99f);
    o.Zero(4 + 2040);
    return o;
}

// The sun and the ambient light: the first world's, or the brighter ones of the later worlds.
struct Sun
{
    float ambient = 0.3f;
    // The negative y makes the light point downwards.
    float direction[3] = {0.4f, -0.8f, 0.4f};
};

Out LightsBody(const Sun& sun = {})
{
    Out o;
    o.I(0);
    for (float f : {sun.ambient, sun.ambient, sun.ambient, 1.0f}) o.F(f);
    // All 64 slots are written, though only the first holds a light.
    for (int n = 0; n < 64; ++n)
    {
        if (n != 0)
        {
            // An empty slot must be as long as the filled one below, whose fields add up to 182
            // bytes; a field added there changes this number too.
            o.Zero(182);
            continue;
        }
        o.U8(1);  // active
        o.U8(1);  // on
        o.Text("Sun", 20);
        o.I(3);
        o.Zero(4);
        o.F(1000.0f);
        for (float f : {0.8f, 0.8f, 0.7f, 1.0f}) o.F(f);
        o.Zero(32);                                       // specular, ambient
        for (float f : {1.0f, 0.0f, 0.0f, 1.0f}) o.F(f);  // attenuation, falloff
        o.Zero(12);                                       // position
        for (float f : sun.direction) o.F(f);
        o.Zero(8 + 48 + 4);
    }
    return o;
}

// Writes a 20-byte head and 4 bytes per cell, row by row. With a plan, width and height must be
// the plan's own width and depth, because they bound the loops that index its cells.
Out GridBody(int width, int height, const WorldPlan* plan)
{
    Out o;
    o.b.reserve(20 + 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    o.I(width);
    o.I(height);
    o.F(0.0f);
    o.F(0.0f);
    o.F(0.0f);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            if (plan)
            {
                // The second byte numbers the house a floor cell belongs to.
                const std::size_t at = static_cast<std::size_t>(r * plan->width + c);
                o.U8(plan->cells[at]);
                o.U8(plan->buildingIds[at]);
                o.Zero(2);
                continue;
            }
            o.U8(DemoCellType(c, r, width, height));
            o.Zero(3);
        }
    return o;
}

// One hedge or wall: its points in the picked-point form, each with its frame and control point.
Out DividerBody(const DividerStrip& strip, const Ground& height)
{
    Out o;
    o.I(0);
    o.F(strip.thickness);
    o.F(strip.height);
    o.Text(strip.texture, 256);
    const std::size_t n = strip.points.size();
    o.I(static_cast<std::int32_t>(n));
    for (std::size_t i = 0; i < n; ++i)
    {
        // Each point takes the direction of the segment that starts at it; the last one has none
        // and reuses the segment before. With 4 points, i = 3 uses points 2 and 3. The strip needs
        // at least two points, and neighbours must differ, since the segment's length is a
        // divisor.
        const std::size_t a = i + 1 < n ? i : i - 1, b = a + 1;
        float dx = strip.points[b].first - strip.points[a].first;
        float dz = strip.points[b].second - strip.points[a].second;
        const float len = std::sqrt(dx * dx + dz * dz);
        dx /= len;
        dz /= len;
        // Four vectors: up, the two opposite sides, and the direction along the strip. For a
        // segment running along +x (dx = 1, dz = 0) they are (0, 1, 0), (0, 0, 1), (0, 0, -1) and
        // (1, 0, 0).
        for (float f : {0.0f, 1.0f, 0.0f, -dz, 0.0f, dx, dz, 0.0f, -dx, dx, 0.0f, dz}) o.F(f);
        const float x = strip.points[i].first, z = strip.points[i].second;
        o.F(x);
        // The casts pick the sample at or before the point, without interpolation: x = 125 reads
        // sample 12, the height at 120.
        o.F(height(static_cast<int>(x / 10), static_cast<int>(z / 10)));
        o.F(z);
    }
    return o;
}

// Records of 16 bytes. No height is stored for a tree, unlike the placed models.
Out PlanTreesBody(const WorldPlan& plan)
{
    Out o;
    o.I(static_cast<std::int32_t>(plan.trees.size()));
    for (const TreeSpot& t : plan.trees)
    {
        o.F(t.x);
        o.F(t.z);
        o.I(t.kind);
        o.Zero(4);
    }
    return o;
}

// Placed-model records; y is the ground under the model's centre.
Out PlacedListBody(const std::vector<PlacedModel>& models, const Ground& height)
{
    Out o;
    o.I(static_cast<std::int32_t>(models.size()));
    for (const PlacedModel& m : models)
    {
        o.Text(m.name, 80);
        o.F(m.heading);
        // These 21 zero bytes make a record 117 bytes long, so the records after the first are not
        // aligned to 4 bytes.
        o.Zero(4 + 4 + 12 + 1);
        o.F(m.x);
        o.F(height(static_cast<int>(m.x / 10), static_cast<int>(m.z / 10)));
        o.F(m.z);
    }
    return o;
}

// The first world's only hedge, in the same layout as DividerBody but with fixed points and the
// formula's heights.
Out HedgeBody()
{
    Out o;
    o.I(0);
    o.F(0.5f);  // thickness
    o.F(1.0f);  // height
    o.Text("hedge.bmp", 256);
    const float pts[4][2] = {{40, 300}, {120, 310}, {200, 300}, {280, 290}};
    o.I(4);
    for (int i = 0; i < 4; ++i)
    {
        // For the last point j equals i, which would give a zero length and a division by zero;
        // the branch below replaces the difference with that of the last segment.
        const int j = i < 3 ? i + 1 : i;
        float dx = pts[j][0] - pts[i][0], dz = pts[j][1] - pts[i][1];
        if (i == 3)
        {
            dx = pts[3][0] - pts[2][0];
            dz = pts[3][1] - pts[2][1];
        }
        const float len = std::sqrt(dx * dx + dz * dz);
        dx /= len;
        dz /= len;
        for (float f : {0.0f, 1.0f, 0.0f, -dz, 0.0f, dx, dz, 0.0f, -dx, dx, 0.0f, dz}) o.F(f);
        o.F(pts[i][0]);
        o.F(Height(static_cast<int>(pts[i][0] / 10), static_cast<int>(pts[i][1] / 10)));
        o.F(pts[i][1]);
    }
    return o;
}

// Ten trees of kind 0, at x from 30 to 300 in steps of 30, with z cycling through 60, 80 and 100.
Out TreesBody()
{
    Out o;
    o.I(10);
    for (int t = 0; t < 10; ++t)
    {
        o.F(30.0f + 30.0f * static_cast<float>(t));
        o.F(60.0f + 20.0f * static_cast<float>(t % 3));
        o.I(0);
        o.Zero(4);
    }
    return o;
}

// A list of exactly one model with heading 0; its record must keep the field layout of
// PlacedListBody.
Out PlacedBody(const char* name, float x, float z)
{
    Out o;
    o.I(1);
    o.Text(name, 80);
    o.F(0.0f);
    o.Zero(4 + 4 + 12 + 1);
    o.F(x);
    o.F(Height(static_cast<int>(x / 10), static_cast<int>(z / 10)));
    o.F(z);
    return o;
}

// A title, a line with "&", one row per terrain and a closing "#". Row order follows the cell
// values of DemoCellType: 0 open ground, 1 road, 2 low wall, 4 woods. Each name is followed by 51
// tab-separated numbers that cycle from 0 to 6.
std::string ElementTable()
{
    std::string s = "Demo 3D elements\n&\n";
    const char* names[] = {"Open ground", "Road",  "Low wall",    "Building floor",
                           "Woods",       "Hedge", "Wheat field", "Orchard"};
    for (const char* n : names)
    {
        s += n;
        for (int v = 0; v < 51; ++v) s += "\t" + std::to_string(v % 7);
        s += "\n";
    }
    return s + "#\n";
}

bool WriteFile(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    // An error here is not checked on its own: without the folder the stream fails to open, and
    // the final test returns false.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the last bytes, so a failure at that point, such as a full
    // disk, is still reported.
    out.close();
    return static_cast<bool>(out);
}
}  // namespace

// The waves reach 4 and 2.5 around a base of 3, so heights stay between -3.5 and 9.5; sample (0,
// 0) gives 3. kSkirtDepth relies on the lower bound. Indices outside the land are valid, as Normal
// needs.
float DemoGroundHeight(int i, int k)
{
    const float x = 10.0f * static_cast<float>(i), z = 10.0f * static_cast<float>(k);
    return 4.0f * std::sin(x * 0.021f) * std::cos(z * 0.017f) + 2.5f * std::sin((x + z) * 0.009f) + 3.0f;
}

// The first match wins, so the order of the tests settles any overlap. On a 72 by 72 grid the
// building floor covers columns 36 to 39 and rows 24 to 27, the road rows 36 and 37, the woods
// columns below 12 in rows above 48, and the wall column 54 in rows below 18.
std::uint8_t DemoCellType(int column, int row, int width, int height)
{
    if (column >= width / 2 && column < width / 2 + 4 && row >= height / 3 && row < height / 3 + 4)
        return 255;
    if (row == height / 2 || row == height / 2 + 1) return 1;   // a road across
    if (column < width / 6 && row > height * 2 / 3) return 4;   // woods in a corner
    if (column == width * 3 / 4 && row < height / 4) return 2;  // a low wall
    return 0;
}

// Coordinates are scaled up to a 64-texel pattern, so the furrows keep their place on every level;
// size must divide 64. Furrows fill 3 of every 16 texels. For index 0, level 0 at (0, 0), a
// furrow, the colour is r = 110, g = 100, b = 50, packed as 5, 6 and 5 bits into 13, 25 and 6, or
// 0x6B26.
std::uint16_t DemoTexel(int index, int level, int x, int y, int size)
{
    // Grass with furrows running a different way on alternate patches. No darker rim:
    // on the smaller levels seen from afar it ran as dark bands along every patch edge.
    const int scale = 64 / size;
    const int fx = x * scale, fy = y * scale;
    const bool furrow = ((index & 1) ? fx : fy) % 16 < 3;
    int r = 70 + (index * 23) % 50, g = 130 + ((fx ^ fy) & 15), b = 50;
    if (furrow) r += 40, g -= 30;
    r -= level * 5;
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Both paths write the chunks in the same order: header, settings and lights, land, grid, hedges,
// trees, houses, other models, end. Without scenery only header, land, grid and end remain.
std::vector<std::uint8_t> BuildDemoWorld(const DemoWorldOptions& opt)
{
    if (opt.layout != DemoLayout::Crossroads)
    {
        const WorldPlan plan = MakeWorldPlan(opt.layout, opt.patchesX, opt.patchesZ);
        const Ground height{&plan};
        Out f;
        Out header;
        header.I(opt.version);
        header.I(28);
        header.Zero(2048);
        f.I(27);
        // The header does not go through Chunk: its size is the plain body length, 2056 bytes, and
        // no end marker is added after it.
        f.I(static_cast<std::int32_t>(header.b.size()));
        f.Raw(header.b.data(), header.b.size());
        if (opt.scenery)
        {
            // A high afternoon sun from the south-west, so that men facing either side show.
            Sun sun;
            sun.ambient = 0.5f;
            sun.direction[0] = 0.35f;
            sun.direction[1] = -0.85f;
            sun.direction[2] = -0.4f;
            f.Chunk(6, SettingsBody());
            f.Chunk(23, LightsBody(sun));
        }
        f.Chunk(25, LandBody(opt, &plan));
        f.Chunk(13, GridBody(plan.width, plan.depth, &plan));
        if (opt.scenery)
        {
            for (const DividerStrip& d : plan.dividers) f.Chunk(8, DividerBody(d, height));
            f.Chunk(19, PlanTreesBody(plan));
            f.Chunk(21, PlacedListBody(plan.houses, height));
            f.Chunk(29, PlacedListBody(plan.props, height));
        }
        // The closing entry is a bare type and a zero size, without the end marker that Chunk
        // would add.
        f.I(12);
        f.I(0);
        return f.b;
    }
    Out f;
    Out header;
    header.I(opt.version);
    header.I(28);
    header.Zero(2048);
    f.I(27);
    f.I(static_cast<std::int32_t>(header.b.size()));
    f.Raw(header.b.data(), header.b.size());
    if (opt.scenery)
    {
        f.Chunk(6, SettingsBody());
        f.Chunk(23, LightsBody());
    }
    f.Chunk(25, LandBody(opt, nullptr));
    // 72 cells per patch, four to each of its 18 ground steps: 4 patches give 288 cells.
    const int gw = opt.patchesX * 72, gh = opt.patchesZ * 72;
    f.Chunk(13, GridBody(gw, gh, nullptr));
    if (opt.scenery)
    {
        f.Chunk(8, HedgeBody());
        f.Chunk(19, TreesBody());
        f.Chunk(21, PlacedBody("models\\house01.dff", 250.0f, 120.0f));
        f.Chunk(29, PlacedBody("models\\crate.dff", 100.0f, 200.0f));
    }
    f.I(12);
    f.I(0);
    return f.b;
}

bool WriteDemoWorld(const fs::path& file, const DemoWorldOptions& options)
{
    return WriteFile(file, BuildDemoWorld(options));
}

// Stops at the first failed write and returns false; files written before that stay on disk. The
// two Crossroads worlds differ only in their version number.
bool WriteDemoWorlds(const fs::path& root)
{
    DemoWorldOptions v1;
    DemoWorldOptions v2;
    v2.version = 2;
    if (!WriteDemoWorld(root / "models" / "world" / "Crossroads.wld", v1)) return false;
    if (!WriteDemoWorld(root / "models" / "world" / "Crossroads II.wld", v2)) return false;
    DemoWorldOptions village;
    village.layout = DemoLayout::Village;
    if (!WriteDemoWorld(root / "models" / "world" / "Village.wld", village)) return false;
    DemoWorldOptions bocage;
    bocage.layout = DemoLayout::Country;
    bocage.patchesX = bocage.patchesZ = kBocagePatches;
    bocage.version = 2;
    if (!WriteDemoWorld(root / "models" / "world" / "Bocage.wld", bocage)) return false;
    std::vector<std::uint8_t> detail(64 * 64 * 3), hedge(32 * 32 * 3);
    // The fixed seed makes the noise identical on every run.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < detail.size(); i += 3)
    {
        seed = seed * 1103515245u + 12345u;
        // Takes the higher bits, since the low bits of such a generator repeat after a short
        // period. The result is a grey between 112 and 143.
        const auto v = static_cast<std::uint8_t>(112 + ((seed >> 16) & 31));
        detail[i] = detail[i + 1] = detail[i + 2] = v;
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            std::uint8_t* p = &hedge[static_cast<std::size_t>(y * 32 + x) * 3];
            // A repeating weave in which 6 of 11 remainders are light: in row 0, x = 1 gives 7 and
            // is dark, x = 2 gives 14 % 11 = 3 and is light.
            const bool leaf = ((x * 7 + y * 13) % 11) < 6;
            p[0] = leaf ? 40 : 25;
            p[1] = leaf ? 110 : 70;
            p[2] = leaf ? 35 : 20;
        }
    if (!WriteFile(root / "textures" / "detail.bmp", Bmp24(64, 64, detail))) return false;
    if (!WriteFile(root / "textures" / "hedge.bmp", Bmp24(32, 32, hedge))) return false;
    // Field stones in grey mortar, courses offset row by row.
    std::vector<std::uint8_t> wall(32 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            std::uint8_t* p = &wall[static_cast<std::size_t>(y * 32 + x) * 3];
            const int course = y / 6, shift = (course & 1) * 5;
            // Each course is 6 rows high with mortar in its first row. Upright joints come every
            // 10 texels, at x = 0, 10, 20, 30 in even courses and at 5, 15, 25 in odd ones.
            const bool mortar = y % 6 == 0 || (x + shift) % 10 == 0;
            const int tone = ((x / 10 + course * 7) % 5) * 6;
            p[0] = static_cast<std::uint8_t>(mortar ? 170 : 118 + tone);
            p[1] = static_cast<std::uint8_t>(mortar ? 165 : 114 + tone);
            p[2] = static_cast<std::uint8_t>(mortar ? 150 : 104 + tone);
        }
    if (!WriteFile(root / "textures" / "stonewall.bmp", Bmp24(32, 32, wall))) return false;
    const std::string table = ElementTable();
    return WriteFile(root / "3D_Elements.txt", std::vector<std::uint8_t>(table.begin(), table.end()));
}

}  // namespace demodata
