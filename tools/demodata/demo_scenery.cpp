#include "demodata/demo_scenery.h"

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "demodata/demo_models.h"
#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"

namespace demodata
{
namespace
{
using kit::V3;

struct Mesh
{
    std::vector<V3> positions, normals;
    std::vector<kit::V2> uvs;
    std::vector<kit::Triangle> triangles;

    // A quad a b c d (counter-clockwise seen from the normal's side), uv over the whole texture.
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 n, int material = 0, float uRepeat = 1, float vRepeat = 1)
    {
        const auto base = static_cast<std::uint16_t>(positions.size());
        for (V3 p : {a, b, c, d})
        {
            positions.push_back(p);
            normals.push_back(n);
        }
        uvs.push_back({0, vRepeat});
        uvs.push_back({uRepeat, vRepeat});
        uvs.push_back({uRepeat, 0});
        uvs.push_back({0, 0});
        kit::Triangle t1, t2;
        t1.vertex[0] = base;
        t1.vertex[1] = static_cast<std::uint16_t>(base + 1);
        t1.vertex[2] = static_cast<std::uint16_t>(base + 2);
        t2.vertex[0] = base;
        t2.vertex[1] = static_cast<std::uint16_t>(base + 2);
        t2.vertex[2] = static_cast<std::uint16_t>(base + 3);
        t1.material = t2.material = static_cast<std::uint16_t>(material);
        triangles.push_back(t1);
        triangles.push_back(t2);
    }

    void Box(V3 lo, V3 hi, int material = 0)
    {
        const V3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        Quad(p[4], p[5], p[6], p[7], {0, 0, 1}, material);   // +Z front
        Quad(p[1], p[0], p[3], p[2], {0, 0, -1}, material);  // -Z
        Quad(p[5], p[1], p[2], p[6], {1, 0, 0}, material);   // +X
        Quad(p[0], p[4], p[7], p[3], {-1, 0, 0}, material);  // -X
        Quad(p[7], p[6], p[2], p[3], {0, 1, 0}, material);   // top
        Quad(p[0], p[1], p[5], p[4], {0, -1, 0}, material);  // bottom
    }

    kit::Geometry* Build(const std::vector<std::string>& textures, bool texCoords = true) const
    {
        kit::Geometry* g = kit::GeometryCreate(static_cast<int>(positions.size()));
        g->flags = kit::kGeometryPositions | kit::kGeometryNormals | kit::kGeometryLight |
                   (texCoords ? kit::kGeometryTextured : 0u) | kit::kGeometryModulateColor;
        g->morphTargets[0].positions = positions;
        g->morphTargets[0].normals = normals;
        if (texCoords) g->texCoords.push_back(uvs);
        g->triangles = triangles;
        for (const std::string& t : textures)
        {
            auto m = std::make_unique<kit::Material>();
            m->textureName = t;
            g->materials.push_back(std::move(m));
        }
        kit::GeometryComputeBounds(g);
        return g;
    }
};

kit::Clump* SingleAtomicClump(kit::Geometry* g)
{
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = root;
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    kit::ClumpAddAtomic(clump, a);
    return clump;
}

// A size x size image from a colour function of (x, y).
template <typename F>
std::vector<std::uint8_t> Picture(int size, F colour)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto c = colour(x, y);
            rgb.push_back(c[0]);
            rgb.push_back(c[1]);
            rgb.push_back(c[2]);
        }
    return Bmp24(size, size, rgb);
}

using Rgb = std::array<std::uint8_t, 3>;
std::uint8_t Byte(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
}  // namespace

kit::Clump* MakeSceneryBox(V3 lo, V3 hi, const std::string& texture)
{
    Mesh m;
    m.Box(lo, hi);
    return SingleAtomicClump(m.Build({texture}));
}

kit::Clump* MakeTaggedPair(const std::string& tag)
{
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    for (int i = 0; i < 2; ++i)
    {
        kit::Frame* f = kit::FrameCreate();
        kit::FrameTranslate(f, {0, 0, 4.0f * static_cast<float>(i)}, kit::Combine::Replace);
        kit::FrameAddChild(root, f);
        if (i == 1 && !tag.empty())
        {
            kit::UserDataArray a;
            a.name = "collision";
            a.format = kit::UserDataFormat::Text;
            a.texts = {tag};
            kit::FrameUserData(f)->push_back(std::move(a));
        }
        Mesh m;
        m.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
        kit::Atomic* a = kit::AtomicCreate();
        a->frame = f;
        kit::Geometry* g = m.Build({"crate"});
        kit::AtomicSetGeometry(a, g);
        kit::GeometryDestroy(g);
        kit::ClumpAddAtomic(clump, a);
    }
    return clump;
}

kit::Clump* MakeTaggedHouse(float scale)
{
    struct Part
    {
        const char* tag;
        V3 lo, hi;
    };
    const float s = scale;
    const Part parts[] = {
        {"3", {-5 * s, 0, 4 * s}, {5 * s, 6 * s, 5 * s}},     // the wall at +z
        {"12", {4 * s, 0, -4 * s}, {5 * s, 6 * s, 4 * s}},    // at +x
        {"27", {-5 * s, 0, -5 * s}, {5 * s, 6 * s, -4 * s}},  // at -z
        {"31", {-5 * s, 0, -4 * s}, {-4 * s, 6 * s, 4 * s}},  // at -x
        {"45", {-4 * s, 0, -4 * s}, {4 * s, 0.2f * s, 4 * s}},
        {"", {-5 * s, 6 * s, -5 * s}, {5 * s, 7 * s, 5 * s}},  // the roof
    };
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    for (const Part& p : parts)
    {
        kit::Frame* f = kit::FrameCreate();
        kit::FrameAddChild(root, f);
        if (*p.tag)
        {
            kit::UserDataArray a;
            a.name = "part";
            a.format = kit::UserDataFormat::Text;
            a.texts = {p.tag};
            kit::FrameUserData(f)->push_back(std::move(a));
        }
        Mesh m;
        m.Box(p.lo, p.hi);
        kit::Atomic* a = kit::AtomicCreate();
        a->frame = f;
        kit::Geometry* g = m.Build({"demo_house"});
        kit::AtomicSetGeometry(a, g);
        kit::GeometryDestroy(g);
        kit::ClumpAddAtomic(clump, a);
    }
    return clump;
}

kit::Clump* MakeTwoMaterialModel(bool texCoords)
{
    Mesh m;
    for (int i = 0; i < 3; ++i)
    {
        const auto base = static_cast<std::uint16_t>(m.positions.size());
        const float x = static_cast<float>(i);
        for (V3 p : {V3{x, 0, 0}, V3{x + 1, 0, 0}, V3{x, 1, 0}})
        {
            m.positions.push_back(p);
            m.normals.push_back({0, 0, 1});
            m.uvs.push_back({p.x, p.y});
        }
        kit::Triangle t;
        t.vertex[0] = base;
        t.vertex[1] = static_cast<std::uint16_t>(base + 1);
        t.vertex[2] = static_cast<std::uint16_t>(base + 2);
        t.material = i == 1 ? 0 : 1;
        m.triangles.push_back(t);
    }
    return SingleAtomicClump(m.Build({"matA", "matB"}, texCoords));
}

kit::Clump* MakeDemoTree(int level)
{
    // Crossed quads: four at level 0, two further out, one far away.
    Mesh m;
    const int planes = level <= 1 ? 4 : level <= 3 ? 2 : 1;
    const float h = 9.0f, w = 3.5f;
    for (int i = 0; i < planes; ++i)
    {
        const float a = 3.14159265f * static_cast<float>(i) / static_cast<float>(planes);
        const V3 d{std::cos(a) * w, 0, std::sin(a) * w};
        const V3 n{-std::sin(a), 0, std::cos(a)};
        m.Quad({-d.x, 0, -d.z}, {d.x, 0, d.z}, {d.x, h, d.z}, {-d.x, h, -d.z}, n);
    }
    return SingleAtomicClump(m.Build({"Oak"}));
}

kit::Clump* MakeSkirtPiece(int part)
{
    // Model x, y become world x, z after the quarter turn about x; model z is world -y.
    Mesh m;
    const float e = 180.0f, far = 1400.0f;
    if (part == 1)
    {
        // Cells of 100 units: fog is worked out per vertex, so one huge quad would fog whole.
        const int cells = 28;
        const float size = 2 * far / static_cast<float>(cells);
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
            {
                const float x0 = -far + size * static_cast<float>(i),
                            y0 = -far + size * static_cast<float>(j);
                m.Quad({x0, y0, 0.3f}, {x0 + size, y0, 0.3f}, {x0 + size, y0 + size, 0.3f},
                       {x0, y0 + size, 0.3f}, {0, 0, 1}, 0, 3, 3);
            }
    }
    else
    {
        // Low hills on one side each: 2 north, 3 east, 4 west (south stays open).
        const float d = e + 700.0f;
        const V3 corners[3][2] = {
            {{-d, d, 0}, {d, d, 0}}, {{d, d, 0}, {d, -d, 0}}, {{-d, -d, 0}, {-d, d, 0}}};
        const V3 a = corners[part - 2][0], b = corners[part - 2][1];
        m.Quad(a, b, {b.x, b.y, -60.0f}, {a.x, a.y, -60.0f}, {0, 0, 1}, 0, 12, 1);
    }
    return SingleAtomicClump(m.Build({part == 1 ? "skirt_grass" : "skirt_h"}));
}

bool WriteDemoScenery(const std::filesystem::path& root)
{
    bool ok = true;
    const auto models = root / "models";
    const auto tex = root / "textures";
    ok = WriteClump(models / "Buildings" / "house01.dff",
                    MakeSceneryBox({-6, 0, -5}, {6, 8, 5}, "demo_house")) &&
         ok;
    ok = WriteClump(models / "Buildings" / "house02.dff",
                    MakeSceneryBox({-4, 0, -8}, {4, 10, 8}, "demo_house")) &&
         ok;
    ok = WriteClump(models / "brolts_objects" / "crate.dff",
                    MakeSceneryBox({-1, 0, -1}, {1, 2, 1}, "crate")) &&
         ok;
    for (int i = 0; i < 5; ++i)
        ok = WriteClump(models / "trees" / ("Oak_" + std::to_string(i) + ".dff"), MakeDemoTree(i)) && ok;
    for (int p = 1; p <= 4; ++p)
        ok = WriteClump(models / "World" / ("world_skirt" + std::to_string(p) + ".dff"), MakeSkirtPiece(p)) &&
             ok;

    ok = WriteBytes(tex / "demo_house.bmp", Picture(16,
                                                    [](int x, int y)
                                                    {
                                                        const bool brick =
                                                            (y % 4 == 0) || ((x + (y / 4) * 2) % 8 == 0);
                                                        return brick ? Rgb{120, 60, 40} : Rgb{200, 90, 60};
                                                    })) &&
         ok;
    ok = WriteBytes(tex / "crate.bmp",
                    Picture(8,
                            [](int x, int y) {
                                return (x == 0 || y == 0) ? Rgb{90, 60, 20} : Rgb{170, 120, 50};
                            })) &&
         ok;
    ok = WriteBytes(tex / "Oak.bmp",
                    Picture(16,
                            [](int x, int y)
                            {
                                const int v = (x * 7 + y * 13) % 5;
                                return Rgb{Byte(20 + v * 6), Byte(90 + v * 12), Byte(20 + v * 4)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "skirt_grass.bmp", Picture(16,
                                                     [](int x, int y) {
                                                         return Rgb{70, Byte(120 + ((x ^ y) & 3) * 8), 50};
                                                     })) &&
         ok;
    ok = WriteBytes(tex / "skirt_h.bmp",
                    Picture(16,
                            [](int x, int y)
                            {
                                (void)x;
                                return Rgb{Byte(80 + y * 3), Byte(110 + y * 3), Byte(90 + y * 3)};
                            })) &&
         ok;
    // Sky: clouds with a mask of our own, a blue background, a hazy horizon.
    ok = WriteBytes(tex / "Sky7.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                const int v =
                                    200 + static_cast<int>(40 * std::sin(x * 0.3) * std::cos(y * 0.2));
                                return Rgb{Byte(v), Byte(v), Byte(v + 10)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "sky7Mask.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                const int v = static_cast<int>(128 + 127 * std::sin(x * 0.2 + y * 0.1));
                                return Rgb{Byte(v), Byte(v), Byte(v)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "SkyBG_Standardblue2.bmp", Picture(64,
                                                             [](int, int y) {
                                                                 return Rgb{Byte(60 + y), Byte(100 + y), 230};
                                                             })) &&
         ok;
    ok = WriteBytes(tex / "Horizon2.bmp", Picture(64,
                                                  [](int, int y) {
                                                      return Rgb{Byte(150 + y), Byte(160 + y), Byte(170 + y)};
                                                  })) &&
         ok;
    return ok;
}
}  // namespace demodata
