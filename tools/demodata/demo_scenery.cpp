/*
 * Builds the demo set's scenery in code and writes it out: model files for houses, a crate, a
 * cart, trees and the ground and hills around the land, and the bitmaps those models and the sky
 * use. Shapes are gathered as boxes, quads and triangles in a Mesh, Build turns that into a kit
 * geometry, and a clump with one atomic per part carries it to WriteClump. Pictures are computed
 * pixel by pixel from a colour function and go through Bmp24 to WriteBytes. Models and bitmaps are
 * tied together by texture name alone, so a name changed in a model must also change where
 * WriteDemoScenery writes the picture. Some makers here, such as the tagged pair and the
 * two-material model, are not part of what WriteDemoScenery writes.
 */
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

// Gathers faces for one geometry. The positions, normals and uvs grow in step, one entry of each
// per vertex, and whoever fills them by hand must keep that up. No vertices are shared between
// faces, so each face keeps its own flat normal. Indices are 16 bits wide and are cast without a
// check, so one mesh must stay within 65536 vertices; the largest built here, the ground of
// MakeSkirtPiece, has 784 quads and so 3136.
struct Mesh
{
    std::vector<V3> positions, normals;
    std::vector<kit::V2> uvs;
    std::vector<kit::Triangle> triangles;

    // A quad a b c d (counter-clockwise seen from the normal's side), uv over the whole texture.
    void Quad(V3 a, V3 b, V3 c, V3 d, V3 n, int material = 0, float uRepeat = 1, float vRepeat = 1)
    {
        // The index of the first new vertex, which has to be taken before the push_backs below
        // change the size.
        const auto base = static_cast<std::uint16_t>(positions.size());
        for (V3 p : {a, b, c, d})
        {
            positions.push_back(p);
            normals.push_back(n);
        }
        // Corners a and b get the picture's bottom edge (v = vRepeat) and c and d its top edge (v
        // = 0), so callers pass the lower edge first to keep a wall picture upright. A repeat
        // above 1 tiles the picture: 3 by 3 shows it nine times on the quad.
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

    // A triangle seen from the normal's side (counter-clockwise), with its own texture coordinates.
    void Tri(V3 a, V3 b, V3 c, V3 n, kit::V2 ua, kit::V2 ub, kit::V2 uc, int material = 0)
    {
        const auto base = static_cast<std::uint16_t>(positions.size());
        for (V3 p : {a, b, c})
        {
            positions.push_back(p);
            normals.push_back(n);
        }
        uvs.push_back(ua);
        uvs.push_back(ub);
        uvs.push_back(uc);
        kit::Triangle t;
        t.vertex[0] = base;
        t.vertex[1] = static_cast<std::uint16_t>(base + 1);
        t.vertex[2] = static_cast<std::uint16_t>(base + 2);
        t.material = static_cast<std::uint16_t>(material);
        triangles.push_back(t);
    }
    // The same triangle from both sides.
    void TwoSidedTri(V3 a, V3 b, V3 c, V3 n, kit::V2 ua, kit::V2 ub, kit::V2 uc, int material = 0)
    {
        Tri(a, b, c, n, ua, ub, uc, material);
        // Swapping b and c reverses the winding, so this copy faces the other way; the texture
        // coordinates must be swapped with them and the normal negated to match. The two copies
        // take six vertices.
        Tri(a, c, b, {-n.x, -n.y, -n.z}, ua, uc, ub, material);
    }
    // A quad from both sides, texture coordinates given per corner.
    void TwoSidedQuad(V3 a, V3 b, V3 c, V3 d, V3 n, kit::V2 ua, kit::V2 ub, kit::V2 uc, kit::V2 ud,
                      int material = 0)
    {
        // The quad is split along the diagonal a-c, so its four corners should lie in one plane.
        // It costs twelve vertices, as both halves are doubled for their back sides.
        TwoSidedTri(a, b, c, n, ua, ub, uc, material);
        TwoSidedTri(a, c, d, n, ua, uc, ud, material);
    }

    // An axis-aligned box of six quads, 24 vertices in all. lo must be the smaller corner on every
    // axis, or the windings turn inside out against the normals. Each face shows the whole texture
    // once whatever its size, so a thin end of a wall carries the same picture squeezed together.
    void Box(V3 lo, V3 hi, int material = 0)
    {
        // Corners 0 to 3 go round the face at lo.z and 4 to 7 round the face at hi.z in the same
        // order, so corner i + 4 lies straight across from corner i.
        const V3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        Quad(p[4], p[5], p[6], p[7], {0, 0, 1}, material);   // +Z front
        Quad(p[1], p[0], p[3], p[2], {0, 0, -1}, material);  // -Z
        Quad(p[5], p[1], p[2], p[6], {1, 0, 0}, material);   // +X
        Quad(p[0], p[4], p[7], p[3], {-1, 0, 0}, material);  // -X
        Quad(p[7], p[6], p[2], p[3], {0, 1, 0}, material);   // top
        Quad(p[0], p[1], p[5], p[4], {0, -1, 0}, material);  // bottom
    }

    // Copies the mesh into a new geometry and hands it to the caller, who must attach it to an
    // atomic and then give up the creator's hold with GeometryDestroy. The mesh itself is
    // unchanged and could be built again. The texture list becomes the material list in the same
    // order, so it needs at least one more entry than the highest material number used by a
    // triangle.
    kit::Geometry* Build(const std::vector<std::string>& textures, bool texCoords = true) const
    {
        kit::Geometry* g = kit::GeometryCreate(static_cast<int>(positions.size()));
        // The textured flag and the uv set below both follow texCoords, so the geometry does not
        // claim coordinates it lacks.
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
        // The bounds are worked out from the positions, so this has to come after they are filled
        // in.
        kit::GeometryComputeBounds(g);
        return g;
    }
};

// Wraps a geometry in a clump whose root frame also serves as the atomic's frame, so the model has
// no child frames. It takes over the caller's hold on g: the pointer is not to be used or
// destroyed again afterwards.
kit::Clump* SingleAtomicClump(kit::Geometry* g)
{
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = root;
    kit::AtomicSetGeometry(a, g);
    // Gives up the hold that came with creating the geometry. It must follow AtomicSetGeometry,
    // since by then the atomic has its own hold and keeps the geometry alive.
    kit::GeometryDestroy(g);
    kit::ClumpAddAtomic(clump, a);
    return clump;
}

// A size x size image from a colour function of (x, y).
template <typename F>
std::vector<std::uint8_t> Picture(int size, F colour)
{
    // Pixels are laid down row by row from y = 0, three bytes each in the order red, green, blue.
    // The models and pictures here agree that row 0 is the top, at v = 0.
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
// Clamps to 0..255, so shading offsets added to a base colour stop at the ends instead of
// wrapping: 260 gives 255, not 4.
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

// Two unit crates 4 apart along z, each on its own frame under the root. The second alone can
// carry the tag, as a text entry named "collision"; with an empty tag both frames stay bare, which
// gives an untagged model of the same shape.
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

// A box house with one frame per part, the walls and floor tagged under the name "part". The tags
// name the same sides as in MakeDemoHouse, so the two must be changed together. All measures grow
// with scale: at 2 the +z wall spans x -10 to 10, y 0 to 12 and z 8 to 10.
kit::Clump* MakeTaggedHouse(float scale)
{
    struct Part
    {
        const char* tag;
        V3 lo, hi;
    };
    const float s = scale;
    // The walls at +z and -z run the full width and the side walls fit between them, from -4 to 4,
    // so no two walls overlap at the corners. The roof's empty tag leaves its frame without user
    // data.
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

// Three triangles side by side along x with materials 1, 0, 1, that is matB, matA, matB. The uses
// of material 1 are thus not adjacent in the triangle list, and neither material order nor
// triangle order can stand in for the other. Without texCoords the same shape is built with no uv
// set and no textured flag.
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
    return MakeDemoTreeKind(0, level);
}

// part must be 1 to 4. Part 1 is the flat ground; the other numbers index the corner table with
// part - 2, so anything else reads outside it.
kit::Clump* MakeSkirtPiece(int part)
{
    // Model x, y become world x, -z after the quarter turn about x; model z is world y.
    Mesh m;
    const float e = 180.0f, far = 1400.0f, z = -kSkirtDepth;
    if (part == 1)
    {
        // Cells of 100 units: fog is worked out per vertex, so one huge quad would fog whole.
        // The plane lies under the land of every size, so it lies below its lowest ground:
        // drawn after the land, it would cover any land lower than itself.
        const int cells = 28;
        // 2800 units over 28 cells gives cells of 100. Each cell repeats the grass picture three
        // times each way, about 33 units to a repeat.
        const float size = 2 * far / static_cast<float>(cells);
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
            {
                const float x0 = -far + size * static_cast<float>(i),
                            y0 = -far + size * static_cast<float>(j);
                m.Quad({x0, y0, z}, {x0 + size, y0, z}, {x0 + size, y0 + size, z}, {x0, y0 + size, z},
                       {0, 0, 1}, 0, 3, 3);
            }
    }
    else
    {
        // Low hills on one side each: 2 north, 3 east, 4 west (south stays open), from the
        // plane's height 60 on in model -z.
        const float d = e + 700.0f;
        // The strips stand 180 + 700 = 880 out from the middle, well inside the ground's edge at
        // 1400. Each runs the full 1760 along its side, so neighbouring strips meet at a shared
        // corner, as north and east do at (880, 880).
        const V3 corners[3][2] = {
            {{-d, d, z}, {d, d, z}}, {{d, d, z}, {d, -d, z}}, {{-d, -d, z}, {-d, d, z}}};
        const V3 a = corners[part - 2][0], b = corners[part - 2][1];
        m.Quad(a, b, {b.x, b.y, z - 60.0f}, {a.x, a.y, z - 60.0f}, {0, 0, 1}, 0, 12, 1);
    }
    return SingleAtomicClump(m.Build({part == 1 ? "skirt_grass" : "skirt_h"}));
}

namespace
{
// Scales to length 1. A zero vector comes back as it is, which avoids a division by zero.
kit::V3 Normalised(kit::V3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? kit::V3{v.x / l, v.y / l, v.z / l} : v;
}

// One part of a building: its own frame (tagged when `tag` is not empty) and one atomic.
void AddPart(kit::Clump* clump, const Mesh& mesh, const std::vector<std::string>& textures, const char* tag)
{
    // A mesh without triangles adds nothing, not even a frame. MakeDemoHouse relies on this: it
    // passes the roof of a ruin and the tower of any house but the church as empty meshes. The
    // clump must already have its root frame, since the part is hung under it, and tag may be
    // empty but not null.
    if (mesh.triangles.empty()) return;
    kit::Frame* f = kit::FrameCreate();
    kit::FrameAddChild(clump->GetFrame(), f);
    if (*tag)
    {
        kit::UserDataArray a;
        a.name = "part";
        a.format = kit::UserDataFormat::Text;
        a.texts = {tag};
        kit::FrameUserData(f)->push_back(std::move(a));
    }
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = f;
    kit::Geometry* g = mesh.Build(textures);
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    kit::ClumpAddAtomic(clump, a);
}

struct HouseShape
{
    float hw, hd;         // half width (x) and half depth (z)
    float wall, roof;     // wall height, roof rise above it
    bool ridgeAlongX;     // the roof's ridge runs along x (gables on the left and right walls)
    const char* walls;    // wall texture
    const char* roofing;  // roof texture
};

// The table of sizes and textures per style. The ridge runs along the longer side, or along x for
// the square townhouse. The return after the switch gives a value outside the enum the cottage's
// shape.
HouseShape ShapeOf(HouseStyle style)
{
    switch (style)
    {
        case HouseStyle::Cottage:
            return {6, 5, 4.5f, 3.2f, true, "wall_plaster", "roof_tiles"};
        case HouseStyle::Barn:
            return {4, 8, 5.0f, 3.0f, false, "barn_planks", "roof_slate"};
        case HouseStyle::Townhouse:
            return {5, 5, 7.0f, 3.0f, true, "wall_stone", "roof_tiles"};
        case HouseStyle::Church:
            return {6, 11, 7.5f, 4.5f, false, "church_stone", "roof_slate"};
    }
    return {6, 5, 4.5f, 3.2f, true, "wall_plaster", "roof_tiles"};
}

// A wall between x0 and x1 (or z0, z1), broken into three stretches of falling height for a ruin.
void Wall(Mesh& m, V3 lo, V3 hi, int stage)
{
    // Stages 0 and 1 keep the wall whole; stage 2 is the ruin.
    if (stage < 2)
    {
        m.Box(lo, hi);
        return;
    }
    const float heights[3] = {0.55f, 0.3f, 0.45f};
    // The longer horizontal side is the wall's length, and it is cut into thirds. The cottage's
    // front wall, 12 long and 4.5 high, becomes three stretches 4 long with heights 2.475, 1.35
    // and 2.025. Each stretch is a box of its own and so shows the whole wall picture.
    const bool alongX = hi.x - lo.x > hi.z - lo.z;
    for (int i = 0; i < 3; ++i)
    {
        V3 a = lo, b = hi;
        const float f0 = static_cast<float>(i) / 3.0f, f1 = static_cast<float>(i + 1) / 3.0f;
        if (alongX)
        {
            a.x = lo.x + (hi.x - lo.x) * f0;
            b.x = lo.x + (hi.x - lo.x) * f1;
        }
        else
        {
            a.z = lo.z + (hi.z - lo.z) * f0;
            b.z = lo.z + (hi.z - lo.z) * f1;
        }
        b.y = lo.y + (hi.y - lo.y) * heights[i];
        m.Box(a, b);
    }
}

// The triangle of wall under a gable, at x or z = `at`, spanning `half` along the other axis.
void Gable(Mesh& m, bool onXWall, float at, float half, float base, float rise)
{
    // base is the wall's top and rise the roof's, so the tip reaches the ridge. The cottage's
    // right gable stands at x = 6, runs from z = -5 to 5 at height 4.5 and peaks at 7.7.
    if (onXWall)
        m.TwoSidedTri({at, base, -half}, {at, base + rise, 0}, {at, base, half},
                      {at > 0 ? 1.0f : -1.0f, 0, 0}, {0, 1}, {0.5f, 0}, {1, 1});
    else
        m.TwoSidedTri({-half, base, at}, {0, base + rise, at}, {half, base, at},
                      {0, 0, at > 0 ? 1.0f : -1.0f}, {0, 1}, {0.5f, 0}, {1, 1});
}
}  // namespace

// Stage 0 is whole, 1 damaged and 2 a ruin. The parts are gathered in separate meshes and become
// separate frames, so walls and floor can be told apart by their tags. The shape is centred on the
// origin with the ground at y = 0 and the front towards +z.
kit::Clump* MakeDemoHouse(HouseStyle style, int stage)
{
    const HouseShape h = ShapeOf(style);
    // t is the wall thickness and ov how far the roof reaches past the walls on each side.
    const float t = 0.3f, ov = 0.5f;
    kit::Clump* clump = kit::ClumpCreate();
    clump->SetFrame(kit::FrameCreate());
    const std::vector<std::string> wallTex{h.walls};
    Mesh front, right, back, left, floor, roof, tower;
    // Front and back take the full width and the side walls are shortened by t at both ends, so
    // the boxes meet at the corners without overlapping.
    Wall(front, {-h.hw, 0, h.hd - t}, {h.hw, h.wall, h.hd}, stage);
    Wall(back, {-h.hw, 0, -h.hd}, {h.hw, h.wall, -h.hd + t}, stage);
    Wall(right, {h.hw - t, 0, -h.hd + t}, {h.hw, h.wall, h.hd - t}, stage);
    Wall(left, {-h.hw, 0, -h.hd + t}, {-h.hw + t, h.wall, h.hd - t}, stage);
    // A ruin gets no gables and no slopes, so its roof mesh stays empty and AddPart drops it.
    if (stage < 2)
    {
        if (h.ridgeAlongX)
        {
            Gable(right, true, h.hw, h.hd, h.wall, h.roof);
            Gable(left, true, -h.hw, h.hd, h.wall, h.roof);
        }
        else
        {
            Gable(front, false, h.hd, h.hw, h.wall, h.roof);
            Gable(back, false, -h.hd, h.hw, h.wall, h.roof);
        }
        // Two slopes from the eaves to the ridge; a damaged house keeps only the first.
        for (int side = 0; side < (stage == 0 ? 2 : 1); ++side)
        {
            const float sgn = side == 0 ? 1.0f : -1.0f;
            if (h.ridgeAlongX)
            {
                // The eaves sit 0.3 below the wall top because the slope runs on 0.5 past the
                // wall. For the cottage the slope falls 3.5 over 5.5, which puts it at about 4.52
                // over the wall's outer face, just clear of the 4.5 high wall.
                const V3 e0{-h.hw - ov, h.wall - 0.3f, sgn * (h.hd + ov)},
                    e1{h.hw + ov, h.wall - 0.3f, sgn * (h.hd + ov)};
                const V3 r0{-h.hw - ov, h.wall + h.roof, 0}, r1{h.hw + ov, h.wall + h.roof, 0};
                // A slope's normal is its run and rise exchanged: the run goes into y and the rise
                // into the horizontal axis, on the side given by sgn. The cottage's (0, 5.5, 3.5)
                // becomes about (0, 0.84, 0.54). The barn and church do the same along x below.
                const V3 n = Normalised({0, h.hd + ov, sgn * (h.roof + 0.3f)});
                roof.TwoSidedQuad(e0, e1, r1, r0, n, {0, 1}, {1, 1}, {1, 0}, {0, 0});
            }
            else
            {
                const V3 e0{sgn * (h.hw + ov), h.wall - 0.3f, -h.hd - ov},
                    e1{sgn * (h.hw + ov), h.wall - 0.3f, h.hd + ov};
                const V3 r0{0, h.wall + h.roof, -h.hd - ov}, r1{0, h.wall + h.roof, h.hd + ov};
                const V3 n = Normalised({sgn * (h.roof + 0.3f), h.hw + ov, 0});
                roof.TwoSidedQuad(e0, e1, r1, r0, n, {0, 1}, {1, 1}, {1, 0}, {0, 0});
            }
        }
    }
    // The floor fills the space inside the walls and is 0.2 thick at every stage; the picture on
    // it changes to rubble for a ruin.
    floor.Box({-h.hw + t, 0, -h.hd + t}, {h.hw - t, 0.2f, h.hd - t});
    if (style == HouseStyle::Church)
    {
        // A square tower at the front with a pointed spire; a ruin keeps its stump.
        const float tw = 2.6f, top = stage < 2 ? 16.0f : 6.0f, z0 = h.hd - 0.4f, z1 = h.hd + 4.6f;
        tower.Box({-tw, 0, z0}, {tw, top, z1});
        if (stage < 2)
        {
            const V3 apex{0, top + 7.0f, 0.5f * (z0 + z1)};
            const V3 c[4] = {{-tw, top, z0}, {tw, top, z0}, {tw, top, z1}, {-tw, top, z1}};
            for (int i = 0; i < 4; ++i)
            {
                const V3 a = c[i], b = c[(i + 1) % 4];
                // Each side's normal points from the spire's axis through the middle of its base
                // edge, with a fixed upward part of 2. Material 1 on the next line is the roofing,
                // the second texture given to the tower's AddPart; the tower's box uses material
                // 0, the wall stone.
                const V3 n = Normalised({(a.x + b.x) * 0.5f, 2.0f, (a.z + b.z) * 0.5f - apex.z});
                tower.TwoSidedTri(a, b, apex, n, {0, 1}, {1, 1}, {0.5f, 0}, 1);
            }
        }
    }
    // The tags follow the sides: "3" at +z, "12" at +x, "27" at -z, "31" at -x and "45" for the
    // floor. They hold at every stage, so a part keeps its tag when the model is exchanged for a
    // damaged one. Roof and tower stay untagged.
    AddPart(clump, front, wallTex, "3");
    AddPart(clump, right, wallTex, "12");
    AddPart(clump, back, wallTex, "27");
    AddPart(clump, left, wallTex, "31");
    AddPart(clump, floor, {stage < 2 ? "floor_boards" : "rubble"}, "45");
    AddPart(clump, roof, {h.roofing}, "");
    AddPart(clump, tower, {h.walls, h.roofing}, "");
    return clump;
}

// Nine boxes in one mesh with one texture. The cart stands on y = 0 with its shafts towards +z,
// and the bed is left open at that end. The wheels are thin square boxes centred at height 0.6,
// where the axle runs.
kit::Clump* MakeDemoCart()
{
    Mesh m;
    m.Box({-0.9f, 0.7f, -1.4f}, {0.9f, 0.85f, 1.4f});   // the bed
    m.Box({-0.9f, 0.85f, -1.4f}, {-0.8f, 1.3f, 1.4f});  // the sides
    m.Box({0.8f, 0.85f, -1.4f}, {0.9f, 1.3f, 1.4f});
    m.Box({-0.9f, 0.85f, -1.4f}, {0.9f, 1.3f, -1.3f});
    for (float x : {-1.0f, 1.0f}) m.Box({x - 0.06f, 0.05f, -0.55f}, {x + 0.06f, 1.15f, 0.55f});  // wheels
    m.Box({-1.0f, 0.55f, -0.05f}, {1.0f, 0.65f, 0.05f});                                         // the axle
    for (float x : {-0.6f, 0.6f}) m.Box({x - 0.05f, 0.7f, 1.4f}, {x + 0.05f, 0.78f, 3.4f});      // shafts
    return SingleAtomicClump(m.Build({"cart_wood"}));
}

namespace
{
// Texture rows: the top three quarters of a tree texture are leaves, the bottom quarter bark.
constexpr float kLeafBottom = 0.74f, kBarkTop = 0.78f;

// One panel of a tree turned by `angle` about the trunk: the trunk and the crown outline.
void TreePanel(Mesh& m, int kind, float angle)
{
    const float ca = std::cos(angle), sa = std::sin(angle);
    // Places a point of the flat panel, u across and y up, on the vertical plane turned by the
    // angle. The normal n is at right angles to that plane.
    auto at = [&](float u, float y) { return V3{u * ca, y, u * sa}; };
    const V3 n{-sa, 0, ca};
    // The crown's outline: points of (across, height), fanned from its middle.
    std::vector<std::pair<float, float>> outline;
    float trunkTop = 3.0f, trunkHalf = 0.3f, midY = 6.5f;
    switch (kind)
    {
        case 7:  // fir: a narrow cone in three tiers
            trunkTop = 1.5f;
            trunkHalf = 0.25f;
            midY = 5.0f;
            // The points run from the lower left over the tip to the lower right. The fir and the
            // bush leave their outline open at the bottom, while the round crowns repeat their
            // first point to close it.
            outline = {{-2.6f, 1.2f}, {-1.0f, 4.2f}, {-2.0f, 4.2f}, {-0.7f, 7.4f},
                       {-1.4f, 7.4f}, {0.0f, 11.5f}, {1.4f, 7.4f},  {0.7f, 7.4f},
                       {2.0f, 4.2f},  {1.0f, 4.2f},  {2.6f, 1.2f}};
            break;
        case 13:  // a bush: low and round, no trunk to speak of
            trunkTop = 0.3f;
            trunkHalf = 0.15f;
            midY = 1.1f;
            for (int i = 0; i <= 8; ++i)
            {
                // Nine points over a half circle, from (-1.6, 0.2) over the top at (0, 1.7) to
                // (1.6, 0.2).
                const float a = 3.14159265f * static_cast<float>(i) / 8.0f;
                outline.push_back({-1.6f * std::cos(a), 0.2f + 1.5f * std::sin(a)});
            }
            break;
        default:
        {
            // Oak, maple and apple: a round crown on a trunk, each of its own size.
            const float rx = kind == 3 ? 2.8f : kind == 5 ? 2.0f : 3.6f;
            const float ry = kind == 3 ? 4.4f : kind == 5 ? 1.9f : 3.2f;
            midY = kind == 3 ? 7.4f : kind == 5 ? 3.7f : 6.4f;
            // The trunk ends inside the crown, so no gap shows where they meet. The oak's trunk
            // goes up to 6.4 - 3.2 * 0.6 = 4.48, while its crown hangs down to about 3.5.
            trunkTop = midY - ry * 0.6f;
            for (int i = 0; i < 12; ++i)
            {
                const float a = 2 * 3.14159265f * static_cast<float>(i) / 12.0f;
                // Successive points lie at 0.9, 1.0 and 1.1 of the radius, which roughens the
                // round outline the same way in each panel and each run.
                const float wobble = 1.0f + 0.1f * ((i % 3) - 1);
                outline.push_back({rx * wobble * std::cos(a), midY + ry * wobble * std::sin(a)});
            }
            outline.push_back(outline.front());
            break;
        }
    }
    // The trunk, textured from the bark rows.
    m.TwoSidedQuad(at(-trunkHalf, 0), at(trunkHalf, 0), at(trunkHalf, trunkTop), at(-trunkHalf, trunkTop), n,
                   {0.3f, 1.0f}, {0.7f, 1.0f}, {0.7f, kBarkTop}, {0.3f, kBarkTop});
    // The crown, textured from the leaf rows by its position.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& [x, y] : outline)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // Maps the crown's bounding box onto the leaf rows: its top gets v = 0 and its lowest point v
    // = 0.74. The fir's middle, at height 5 between 1.2 and 11.5, gets about 0.47. An outline
    // needs some width and height, or this divides by zero.
    auto uv = [&](float x, float y) {
        return kit::V2{(x - minX) / (maxX - minX), kLeafBottom * (1.0f - (y - minY) / (maxY - minY))};
    };
    // Fans triangles from the crown's middle to each pair of neighbouring outline points, so every
    // outline point must be in a straight line of sight from (0, midY).
    for (std::size_t i = 0; i + 1 < outline.size(); ++i)
    {
        const auto [x0, y0] = outline[i];
        const auto [x1, y1] = outline[i + 1];
        m.TwoSidedTri(at(0, midY), at(x0, y0), at(x1, y1), n, uv(0, midY), uv(x0, y0), uv(x1, y1));
    }
}

// One name serves as the texture name, the bitmap's file name and the start of the model's file
// name, so the three agree as long as all of them come from here. Kind 0 and any kind not listed
// are the oak, as in TreePanel's default case.
const char* TreeName(int kind)
{
    switch (kind)
    {
        case 3:
            return "Maple";
        case 5:
            return "Apple";
        case 7:
            return "Fir";
        case 13:
            return "Bush_A";
        default:
            return "Oak";
    }
}
}  // namespace

kit::Clump* MakeDemoTreeKind(int kind, int level)
{
    // The view draws level 4 nearest and level 0 farthest: three panels near,
    // two further out, one far away.
    const int panels = level >= 3 ? 3 : level >= 1 ? 2 : 1;
    Mesh m;
    for (int i = 0; i < panels; ++i)
        TreePanel(m, kind, 3.14159265f * static_cast<float>(i) / static_cast<float>(panels));
    return SingleAtomicClump(m.Build({TreeName(kind)}));
}

// Writes each model and bitmap in turn and reports whether all of them succeeded. Every step puts
// the write before "&& ok", so a failure is remembered but the remaining files are still tried;
// with the operands exchanged, the first failure would skip all later writes.
bool WriteDemoScenery(const std::filesystem::path& root)
{
    bool ok = true;
    const auto models = root / "models";
    const auto tex = root / "textures";
    const struct
    {
        const char* name;
        HouseStyle style;
    } houses[] = {{"house01", HouseStyle::Cottage},
                  {"house02", HouseStyle::Barn},
                  {"house03", HouseStyle::Townhouse},
                  {"church", HouseStyle::Church}};
    for (const auto& h : houses)
        for (int stage = 0; stage <= 2; ++stage)
        {
            // Stage 0 has no suffix and the damaged stages add d1 and d2: house01.dff,
            // house01d1.dff, house01d2.dff.
            const std::string file =
                std::string(h.name) + (stage ? "d" + std::to_string(stage) : "") + ".dff";
            ok = WriteClump(models / "Buildings" / file, MakeDemoHouse(h.style, stage)) && ok;
        }
    ok = WriteClump(models / "brolts_objects" / "crate.dff",
                    MakeSceneryBox({-1, 0, -1}, {1, 2, 1}, "crate")) &&
         ok;
    ok = WriteClump(models / "brolts_objects" / "cart.dff", MakeDemoCart()) && ok;
    // The kinds must be ones TreeName knows by name, or two kinds would write over the same Oak
    // files. Each kind gets five files, _0 to _4, one per level of detail.
    for (int kind : {0, 3, 5, 7, 13})
        for (int i = 0; i < 5; ++i)
            ok = WriteClump(
                     models / "trees" / (std::string(TreeName(kind)) + "_" + std::to_string(i) + ".dff"),
                     MakeDemoTreeKind(kind, i)) &&
                 ok;
    for (int p = 1; p <= 4; ++p)
        ok = WriteClump(models / "world" / ("world_skirt" + std::to_string(p) + ".dff"), MakeSkirtPiece(p)) &&
             ok;

    ok = WriteBytes(tex / "demo_house.bmp", Picture(16,
                                                    [](int x, int y)
                                                    {
                                                        // True on the darker joint lines, not on the brick
                                                        // faces. A joint runs along every fourth row, and
                                                        // the upright joints are 8 apart and shift by 2 with
                                                        // each course: in rows 5 to 7 they fall at x = 6 and
                                                        // 14.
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
    // Tree textures: leaves of the kind's colour above, bark in the bottom quarter.
    const struct
    {
        int kind;
        Rgb leaf;
    } leaves[] = {
        {0, {46, 92, 34}}, {3, {70, 104, 36}}, {5, {64, 112, 44}}, {7, {28, 66, 40}}, {13, {52, 96, 40}}};
    for (const auto& l : leaves)
        ok =
            WriteBytes(
                tex / (std::string(TreeName(l.kind)) + ".bmp"),
                Picture(
                    32,
                    [&](int x, int y)
                    {
                        // A repeating shade offset from -4 to 4, scaled differently per channel
                        // below.
                        const int v = static_cast<int>((x * 7 + y * 13 + (x * y) % 7) % 9) - 4;
                        if (y >= 24)
                        {
                            const int b = (x % 4 == 0) ? -12 : 0;
                            return Rgb{Byte(92 + b + v), Byte(70 + b + v), Byte(48 + b)};
                        }
                        // Gaps between the leaves, more of them towards the crown's edge, in
                        // black: the trees load their texture with the colour key.
                        const float dx = (static_cast<float>(x) - 15.5f) / 16.0f;
                        const float dy = (static_cast<float>(y) - 11.5f) / 12.0f;
                        // A fixed scatter value from 0 to 99 per pixel, so the picture is the same
                        // on each run. The unsigned constants make the products wrap in a defined
                        // way, where signed ones could overflow.
                        const int hash = static_cast<int>((x * 73856093u ^ y * 19349663u) % 100u);
                        const float edge = dx * dx + dy * dy;
                        // edge is the squared distance from the middle of the leaf area, scaled so
                        // that 1 lies about at its sides. The share of gaps rises from about 12 in
                        // 100 near the middle to 35 and then 70. The gaps must be exactly black;
                        // the darkest leaf, a fir's at v = -4, is (12, 42, 28) and so is not taken
                        // for one.
                        if (hash < (edge > 0.8f ? 70 : edge > 0.45f ? 35 : 12)) return Rgb{0, 0, 0};
                        // The apple tree's red spots. They are tested after the gaps, so a spot
                        // that falls in a gap stays black.
                        const bool blossom = l.kind == 5 && (x * 5 + y * 3) % 23 == 0;
                        if (blossom) return Rgb{200, 60, 50};
                        return Rgb{Byte(l.leaf[0] + v * 4), Byte(l.leaf[1] + v * 6), Byte(l.leaf[2] + v * 3)};
                    })) &&
            ok;
    // House textures: plaster with shuttered windows and a door, tiles, planks, slates, stone.
    ok = WriteBytes(tex / "wall_plaster.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                const int grain = static_cast<int>((x * 13 + y * 7) % 11) - 5;
                                const bool window =
                                    (y >= 14 && y < 30) && ((x >= 8 && x < 20) || (x >= 44 && x < 56));
                                const bool frame =
                                    window && (x == 8 || x == 19 || x == 44 || x == 55 || y == 14 ||
                                               y == 29 || x == 13 || x == 50 || y == 21);
                                const bool shutter =
                                    (y >= 14 && y < 30) && ((x >= 4 && x < 8) || (x >= 20 && x < 24) ||
                                                            (x >= 40 && x < 44) || (x >= 56 && x < 60));
                                const bool door = x >= 27 && x < 37 && y >= 30;
                                // The order of these tests matters. The frame pixels lie inside
                                // the window area and must be tested first, and the door runs down
                                // to the last row and so must come before the plinth, which would
                                // otherwise cut across its foot.
                                if (frame) return Rgb{225, 220, 205};
                                if (window) return Rgb{40, 48, 56};
                                if (shutter)
                                    return Rgb{Byte(60 + grain), Byte(100 + grain), Byte(70 + grain)};
                                if (door) return Rgb{Byte(110 + grain), Byte(70 + grain), Byte(40)};
                                if (y >= 60) return Rgb{120, 110, 96};  // the plinth
                                return Rgb{Byte(212 + grain), Byte(198 + grain), Byte(166 + grain)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "roof_tiles.bmp",
                    Picture(32,
                            [](int x, int y)
                            {
                                // Each second course shifts its upright joints by 3, half a tile:
                                // at x = 0, 6, 12 in the first course and at 3, 9, 15 in the next.
                                const bool edge = y % 4 == 0 || (x + (y / 4 % 2) * 3) % 6 == 0;
                                const int v = static_cast<int>((x * 5 + y * 11) % 7) * 4;
                                return edge ? Rgb{110, 50, 36} : Rgb{Byte(160 + v), Byte(72 + v / 2), 48};
                            })) &&
         ok;
    ok = WriteBytes(tex / "barn_planks.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                const bool gap = x % 8 == 0;
                                const bool door = x >= 18 && x < 46 && y >= 24;
                                // The brace falls from the door's top left to its bottom right, 28
                                // across over 40 rows. At y = 44 it is centred on x = 18 + 20 * 28
                                // / 40 = 32. The gap test below comes first, so the lines between
                                // planks show through door and brace.
                                const bool brace =
                                    door && (std::abs((x - 18) - (y - 24) * 28 / 40) <= 1 || y == 24);
                                const int v = static_cast<int>((x / 8 * 17 + y / 3) % 9) * 3;
                                if (gap) return Rgb{50, 40, 30};
                                if (brace) return Rgb{70, 52, 36};
                                if (door) return Rgb{Byte(120 + v), Byte(40 + v), 34};
                                return Rgb{Byte(118 + v), Byte(98 + v), Byte(74 + v)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "roof_slate.bmp",
                    Picture(32,
                            [](int x, int y)
                            {
                                const bool edge = y % 5 == 0 || (x + (y / 5 % 2) * 4) % 8 == 0;
                                const int v = static_cast<int>((x * 3 + y * 7) % 5) * 4;
                                return edge ? Rgb{40, 44, 50} : Rgb{Byte(78 + v), Byte(84 + v), Byte(94 + v)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "wall_stone.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                const int course = y / 6;
                                const bool mortar = y % 6 == 0 || (x + (course % 2) * 5) % 10 == 0;
                                // Two rows of windows, one per storey. Windows and door are tested
                                // before the mortar so that no joints run across them.
                                const bool window = ((y >= 8 && y < 24) || (y >= 36 && y < 52)) &&
                                                    ((x >= 10 && x < 20) || (x >= 44 && x < 54));
                                const bool door = x >= 28 && x < 36 && y >= 44;
                                const int v = static_cast<int>((x / 10 * 7 + course * 5) % 6) * 6;
                                if (window) return Rgb{36, 40, 48};
                                if (door) return Rgb{90, 60, 36};
                                if (mortar) return Rgb{150, 146, 136};
                                return Rgb{Byte(120 + v), Byte(116 + v), Byte(106 + v)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "church_stone.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                const int course = y / 5;
                                const bool mortar = y % 5 == 0 || (x + (course % 2) * 6) % 12 == 0;
                                // Tall arched windows.
                                bool window = false;
                                for (int cx : {16, 48})
                                {
                                    const int dx = x - cx;
                                    if (std::abs(dx) < 5 && y >= 22 && y < 50) window = true;
                                    // The arch is the top of a circle of radius 5 around the
                                    // window's upper edge at row 22. Row 18 is five pixels wide,
                                    // row 19 seven, and rows 20 and 21 nine, the width of the
                                    // straight part below.
                                    if (y >= 17 && y < 22 && dx * dx + (y - 22) * (y - 22) < 25)
                                        window = true;
                                }
                                const int v = static_cast<int>((x / 12 * 5 + course * 3) % 5) * 5;
                                if (window) return Rgb{52, 60, 92};
                                if (mortar) return Rgb{190, 184, 168};
                                return Rgb{Byte(176 + v), Byte(168 + v), Byte(148 + v)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "floor_boards.bmp",
                    Picture(16,
                            [](int x, int y)
                            {
                                (void)y;
                                return x % 4 == 0 ? Rgb{80, 60, 40} : Rgb{140, 108, 72};
                            })) &&
         ok;
    ok = WriteBytes(tex / "rubble.bmp", Picture(32,
                                                [](int x, int y)
                                                {
                                                    const int v =
                                                        static_cast<int>((x * 31 + y * 17 + x * y) % 13) * 7;
                                                    return Rgb{Byte(90 + v), Byte(84 + v), Byte(76 + v)};
                                                })) &&
         ok;
    ok = WriteBytes(
             tex / "cart_wood.bmp",
             Picture(16,
                     [](int x, int y)
                     {
                         const int v = static_cast<int>((y * 3 + x / 4) % 5) * 6;
                         return x % 5 == 0 ? Rgb{70, 50, 30} : Rgb{Byte(130 + v), Byte(96 + v), Byte(60 + v)};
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
                                // Brightens evenly downwards, from (80, 110, 90) in the top row to
                                // (125, 155, 135) in the last.
                                return Rgb{Byte(80 + y * 3), Byte(110 + y * 3), Byte(90 + y * 3)};
                            })) &&
         ok;
    // Sky: clouds with a mask of our own, a blue background, a hazy horizon.
    ok = WriteBytes(tex / "Sky7.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                // Soft waves between 160 and 240; the blue channel's extra 10
                                // still stays below 255.
                                const int v =
                                    200 + static_cast<int>(40 * std::sin(x * 0.3) * std::cos(y * 0.2));
                                return Rgb{Byte(v), Byte(v), Byte(v + 10)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "sky7Mask.bmp",
                    Picture(64,
                            [](int x, int y)
                            {
                                // The wave covers 1 to 255, so the mask uses nearly the full range
                                // without clamping.
                                const int v = static_cast<int>(128 + 127 * std::sin(x * 0.2 + y * 0.1));
                                return Rgb{Byte(v), Byte(v), Byte(v)};
                            })) &&
         ok;
    ok = WriteBytes(tex / "SkyBG_Standardblue2.bmp", Picture(64,
                                                             [](int, int y) {
                                                                 return Rgb{Byte(60 + y), Byte(100 + y), 230};
                                                             })) &&
         ok;
    // The horizon band is added to the sky behind it and covers most of what a
    // high camera sees of the sky: a faint warm haze, or the sky washes out white.
    ok = WriteBytes(tex / "Horizon2.bmp",
                    Picture(64,
                            [](int, int y) {
                                // Rises from (34, 32, 26) at the top to (55, 53, 41) at the
                                // bottom. Because the band is added to the sky, larger values here
                                // brighten everything behind it.
                                return Rgb{Byte(34 + y / 3), Byte(32 + y / 3), Byte(26 + y / 4)};
                            })) &&
         ok;
    return ok;
}
}  // namespace demodata
