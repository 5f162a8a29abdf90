/*
 * Builds the demo set's models and clips, paints their textures pixel by pixel and writes the lot
 * to disk. The soldier, tank and gun functions only choose a weapon, look or clip and hand over to
 * the figure and vehicle builders, while a small two-part box model is made here from end to end.
 * WriteDemoModels drives it all: it makes one object at a time and passes it to WriteClump or
 * WriteAnim, which save and then destroy it. MakeModelHierarchy numbers a model's frames, and a
 * clip must list its nodes in that same order.
 */
#include "demodata/demo_models.h"

#include "demodata/demo_models_soldier.h"
#include "demodata/demo_models_vehicles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"

namespace demodata
{

namespace
{
using kit::V3;

constexpr float kPi = 3.14159265358979f;

// Collects boxes into one geometry: vertices, triangles by material, one bone per vertex.
struct MeshBuilder
{
    // Positions, normals, uvs and bones are parallel: entry i of each belongs to vertex i, so they
    // must grow together.
    std::vector<V3> positions, normals;
    std::vector<kit::V2> uvs;
    std::vector<kit::Triangle> triangles;
    std::vector<std::uint8_t> bones;

    // Adds 24 vertices and 12 triangles. The faces share no corners, because each needs its own
    // normal and texture coordinates. lo must not exceed hi on any axis, or the half size turns
    // negative and the box inside out. Vertex numbers have 16 bits, so one builder holds at most
    // 2730 boxes (65520 vertices).
    void Box(V3 lo, V3 hi, int material, int bone = 0)
    {
        // Faces: normal, then the two axes spanning it.
        const struct
        {
            V3 n, u, v;
        } faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
        const V3 c = kit::Scale(kit::Add(lo, hi), 0.5f);
        const V3 h = kit::Scale(kit::Sub(hi, lo), 0.5f);
        auto mul = [](V3 a, V3 b) { return V3{a.x * b.x, a.y * b.y, a.z * b.z}; };
        for (const auto& f : faces)
        {
            const auto base = static_cast<std::uint16_t>(positions.size());
            // On each face u x v equals n, so with these signs the corners run clockwise seen from
            // outside. A changed axis or sign would turn that face's triangles over. The texture
            // fills the whole face, from (0, 0) at corner 0 to (1, 1) at corner 2.
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {1, 1, -1, -1};
            for (int k = 0; k < 4; ++k)
            {
                // Each component of dir is 1 or -1, so multiplying by the half size reaches a
                // corner: for y from 0 to 0.05 the centre is 0.025 and the corners lie 0.025
                // either side.
                const V3 dir = kit::Add(f.n, kit::Add(kit::Scale(f.u, su[k]), kit::Scale(f.v, sv[k])));
                positions.push_back(kit::Add(c, mul(dir, h)));
                normals.push_back(f.n);
                uvs.push_back({(su[k] + 1) * 0.5f, (1 - sv[k]) * 0.5f});
                bones.push_back(static_cast<std::uint8_t>(bone));
            }
            kit::Triangle a, b;
            a.vertex[0] = base;
            a.vertex[1] = static_cast<std::uint16_t>(base + 1);
            a.vertex[2] = static_cast<std::uint16_t>(base + 2);
            b.vertex[0] = base;
            b.vertex[1] = static_cast<std::uint16_t>(base + 2);
            b.vertex[2] = static_cast<std::uint16_t>(base + 3);
            // An index into the list later given to Build, which must be long enough; Build does
            // not check it.
            a.material = b.material = static_cast<std::uint16_t>(material);
            triangles.push_back(a);
            triangles.push_back(b);
        }
    }

    // Copies the arrays, so the builder stays usable and the caller owns the geometry returned.
    // The order of `materials` gives the numbers that the triangles refer to. The bounds are
    // computed last, as they need the positions.
    kit::Geometry* Build(const std::vector<std::pair<std::string, kit::RGBA>>& materials) const
    {
        kit::Geometry* g = kit::GeometryCreate(static_cast<int>(positions.size()));
        g->flags = kit::kGeometryPositions | kit::kGeometryNormals | kit::kGeometryLight |
                   kit::kGeometryTextured | kit::kGeometryModulateColor;
        g->morphTargets[0].positions = positions;
        g->morphTargets[0].normals = normals;
        g->texCoords.push_back(uvs);
        g->triangles = triangles;
        for (const auto& [texture, color] : materials)
        {
            auto m = std::make_unique<kit::Material>();
            m->textureName = texture;
            m->color = color;
            m->ambient = 0.5f;
            m->diffuse = 0.8f;
            g->materials.push_back(std::move(m));
        }
        kit::GeometryComputeBounds(g);
        return g;
    }
};

// The turn is set with Replace, so it comes before the offset is joined on; the other way round it
// would take the offset's place. A yaw of 0 leaves the new frame's rotation as it was created.
kit::Frame* Child(kit::Frame* parent, V3 offset, float yawDegrees = 0)
{
    kit::Frame* f = kit::FrameCreate();
    if (yawDegrees != 0) kit::FrameRotate(f, {0, 1, 0}, yawDegrees, kit::Combine::Replace);
    kit::FrameTranslate(f, offset, kit::Combine::PostConcat);
    kit::FrameAddChild(parent, f);
    return f;
}

// Takes over the caller's hold on the geometry: it is given up as soon as the atomic has the
// geometry, so the order of the two calls matters and the caller must not destroy g again.
kit::Atomic* AddAtomic(kit::Clump* clump, kit::Frame* frame, kit::Geometry* g, std::uint32_t flags = 5)
{
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = frame;
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    a->flags = flags;
    kit::ClumpAddAtomic(clump, a);
    return a;
}

kit::Geometry* BoxGeometry(V3 lo, V3 hi, const std::string& texture, kit::RGBA color)
{
    MeshBuilder m;
    m.Box(lo, hi, 0);
    return m.Build({{texture, color}});
}

}  // namespace

// Numbers top and the frames below it depth first and attaches a hierarchy that describes the
// tree. The returned vector is in node order: entry i has id i + 1 and index i, which are the
// numbers that clips and bones must use. top is put in by hand, so the walk has to report its
// descendants only.
std::vector<kit::Frame*> MakeModelHierarchy(kit::Frame* top)
{
    std::vector<kit::Frame*> order{top};
    kit::FrameWalkDepthFirst(top, [&](kit::Frame* f) { order.push_back(f); });
    std::vector<kit::HierarchyNode> nodes(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        kit::Frame* f = order[i];
        kit::FrameSetHAnimId(f, static_cast<std::int32_t>(i + 1));
        bool children = false, sibling = false;
        kit::FrameForAllChildren(f,
                                 [&](kit::Frame*)
                                 {
                                     children = true;
                                     return false;
                                 });
        // The siblings of top lie outside this hierarchy and must not count, so it is never marked
        // as having one.
        if (f != top)
        {
            bool seen = false;
            kit::FrameForAllChildren(kit::FrameGetParent(f),
                                     [&](kit::Frame* c)
                                     {
                                         // Tested before `seen` is set, so f does not count
                                         // itself: only a child that comes after f makes it a node
                                         // with a sibling to follow.
                                         if (seen) sibling = true;
                                         if (c == f) seen = true;
                                         return true;
                                     });
        }
        nodes[i].id = static_cast<std::int32_t>(i + 1);
        nodes[i].index = static_cast<std::int32_t>(i);
        // A node with a later sibling saves its parent's transform and a leaf takes one back. For
        // a parent with two leaves A and B, the parent has no flags, A has both and B only pop, so
        // after A the walk returns to the parent for B.
        nodes[i].flags = (children ? 0u : kit::kNodePop) | (sibling ? kit::kNodePush : 0u);
    }
    kit::FrameSetHierarchy(top, kit::HierarchyCreate(nodes, 0));
    kit::HierarchyAttach(kit::FrameGetHierarchy(top));
    return order;
}

namespace
{
std::vector<kit::Frame*> MakeHierarchy(kit::Frame* top)
{
    return MakeModelHierarchy(top);
}

// Keys at `segments` + 1 even times for every node, ordered as the format wants.
kit::Animation* MakeAnimation(int nodes, float duration, int segments,
                              const std::function<void(int node, float t, kit::Quat& q, V3& pos)>& pose)
{
    auto* a = kit::AnimationCreate();
    a->duration = duration;
    // All nodes of one time come before the next time. `segments` must be at least 1, since it
    // divides; 2 nodes and 2 segments give 6 keys.
    for (int k = 0; k <= segments; ++k)
        for (int n = 0; n < nodes; ++n)
        {
            kit::KeyFrame key;
            key.time = duration * static_cast<float>(k) / static_cast<float>(segments);
            // Sets the last time exactly, so that rounding cannot leave the final key beside the
            // clip's end.
            if (k == segments) key.time = duration;
            pose(n, static_cast<float>(k) / static_cast<float>(segments), key.rotation, key.translation);
            // The index of the same node's key one step earlier, or -1 at the start. With 2 nodes,
            // key 3 is node 1 at step 1 and points back to key 1.
            key.previous = k == 0 ? -1 : (k - 1) * nodes + n;
            a->keys.push_back(key);
        }
    return a;
}

}  // namespace

// ---- the soldier ----

kit::Clump* MakeDemoSoldier(const std::string& skinName)
{
    return MakeSoldierFigure(skinName, SoldierWeapon::Rifle, 0);
}

// Picks a clip by its relative index in the rifle block, the numbering WriteDemoModels uses for
// its files: Walk is 19, as in rifle/019.anm, but with the caller's duration. A value outside the
// enum gets the rest clip.
kit::Animation* MakeDemoSoldierAnimation(SoldierMove move, float duration)
{
    // The rifle block's clip for each move: standing rest, walk and turn, crouched fire, a fall.
    int rel = 41;
    switch (move)
    {
        case SoldierMove::Rest:
            rel = 41;
            break;
        case SoldierMove::Walk:
            rel = 19;
            break;
        case SoldierMove::Turn:
            rel = 50;
            break;
        case SoldierMove::Fire:
            rel = 10;
            break;
        case SoldierMove::Death:
            rel = 46;
            break;
    }
    return MakeSoldierClip(rel, SoldierWeapon::Rifle, duration);
}

// ---- vehicles ----

kit::Clump* MakeDemoTank(const kit::RGBA& paint)
{
    kit::Clump* c = MakeVehicleModel(VehicleModel::Sherman, 0);
    // White means no tint and keeps the materials' own colours; alpha alone does not count. Any
    // other paint replaces the colour of every material, not just the hull's.
    const bool tinted = paint.r != 255 || paint.g != 255 || paint.b != 255;
    if (tinted)
        for (kit::Atomic* a : c->Atomics())
            for (auto& m : a->geometry->materials) m->color = paint;
    return c;
}

// The kind is the clip's place in the vehicle's block; WriteDemoModels asks for 1 to 30.
kit::Animation* MakeDemoTankAnimation(int kind)
{
    return MakeVehicleClip(VehicleModel::Sherman, kind);
}

kit::Clump* MakeDemoGun()
{
    return MakeVehicleModel(VehicleModel::Pak40, 0);
}

kit::Animation* MakeDemoGunAnimation(int kind)
{
    return MakeVehicleClip(VehicleModel::Pak40, kind);
}

// The body is raised by half its height, so it spans 0 to 0.6 and the lid sits on top of it. The
// hierarchy starts at the body, not at the root, which leaves two nodes: 0 for the body and 1 for
// the lid. MakeDemoSecondAnimation relies on both numbers.
kit::Clump* MakeDemoSecondModel()
{
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    kit::Frame* body = Child(root, {0, 0.3f, 0});
    kit::Frame* lid = Child(body, {0, 0.3f, 0});
    const kit::RGBA white{255, 255, 255, 255};
    AddAtomic(clump, body, BoxGeometry({-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f}, "gun_steel", white));
    AddAtomic(clump, lid, BoxGeometry({-0.3f, 0, -0.3f}, {0.3f, 0.05f, 0.3f}, "tank_wheel", white));
    MakeHierarchy(body);
    return clump;
}

kit::Animation* MakeDemoSecondAnimation()
{
    // Two nodes and three keys each, at 0, 0.5 and 1 second. The lid swings to -40 degrees at the
    // middle key and back, while the body keeps its pose. The position repeats the 0.3 offset of
    // both frames in MakeDemoSecondModel, so the two places must change together.
    return MakeAnimation(
        2, 1.0f, 2,
        [](int n, float t, kit::Quat& q, V3& pos)
        {
            pos = {0, 0.3f, 0};
            q = n == 1 ? kit::QuatFromAxisAngle({1, 0, 0}, -40 * std::sin(t * kPi)) : kit::Quat{};
        });
}

// ---- files ----

std::vector<std::uint8_t> Bmp24(int width, int height, const std::vector<std::uint8_t>& rgb)
{
    const int row = (width * 3 + 3) & ~3;
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * height);
    // Filled with zeros, so the row padding and the header fields not set below need no further
    // writing. An 8 x 8 picture takes 54 + 8 * 24 = 246 bytes.
    std::vector<std::uint8_t> b(size, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<std::uint32_t>(row * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::size_t src = (static_cast<std::size_t>(y) * width + x) * 3;
            // The input has its top row first and the file its bottom row, so row 0 of 8 lands in
            // row 7, and red and blue change places. rgb must hold width * height * 3 bytes; its
            // size is not checked.
            const std::size_t dst = 54 + static_cast<std::size_t>(height - 1 - y) * row + x * 3;
            b[dst] = rgb[src + 2];
            b[dst + 1] = rgb[src + 1];
            b[dst + 2] = rgb[src];
        }
    return b;
}

bool WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that a failure to flush the last bytes is seen too. A folder that
    // could not be made shows up as a stream that did not open, and empty input counts as a
    // failure.
    out.close();
    return !bytes.empty() && out.good();
}

// Takes ownership: the clump is destroyed whether or not the write succeeds, so callers can pass a
// freshly made one straight in.
bool WriteClump(const std::filesystem::path& file, kit::Clump* clump)
{
    const bool ok = WriteBytes(file, kit::ClumpToBytes(clump));
    kit::ClumpDestroy(clump);
    return ok;
}

namespace
{
bool WriteAnim(const std::filesystem::path& file, kit::Animation* a)
{
    const bool ok = WriteBytes(file, kit::AnimationToBytes(*a));
    kit::AnimationDestroy(a);
    return ok;
}

// An 8 x 8 texture: a base colour with a darker stripe pattern.
std::vector<std::uint8_t> Texture(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Dark where x + y is 0, 1, 8 or 9: diagonals two texels wide, eight apart.
            const bool dark = ((x + y) / 2) % 4 == 0;
            rgb.push_back(static_cast<std::uint8_t>(dark ? r * 3 / 4 : r));
            rgb.push_back(static_cast<std::uint8_t>(dark ? g * 3 / 4 : g));
            rgb.push_back(static_cast<std::uint8_t>(dark ? b * 3 / 4 : b));
        }
    return Bmp24(8, 8, rgb);
}

// A 32 x 32 paint: the base colour with a little wear, optional bands of a second colour
// (r2 < 0: none) and, scorched, dark soot streaks.
std::vector<std::uint8_t> Paint(int r, int g, int b, int r2, int g2, int b2, bool scorched)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            int cr = r, cg = g, cb = b;
            // About a third of the texels take the second colour, in slanting bands; the x * y
            // term roughens their edges. Only r2 is tested, so -1 there is enough to switch the
            // bands off.
            if (r2 >= 0 && ((x * 2 + y * 3 + (x * y) % 5) / 9) % 3 == 0) cr = r2, cg = g2, cb = b2;
            const int wear = static_cast<int>((x * 13 + y * 7 + x * y * 3) % 9) - 4;
            // Soot cuts the colour to two fifths, 86 to 34, before the wear of -4 to 4 is added,
            // so the wear stays visible on the dark streaks.
            if (scorched && ((x + y * 2) % 11 < 4 || (x * 3 + y) % 17 < 3))
            {
                cr = cr * 2 / 5;
                cg = cg * 2 / 5;
                cb = cb * 2 / 5;
            }
            for (int c : {cr + wear, cg + wear, cb + wear})
                rgb.push_back(static_cast<std::uint8_t>(std::clamp(c, 0, 255)));
        }
    return Bmp24(32, 32, rgb);
}

// A 16 x 16 cloth: a fine weave over the base colour.
std::vector<std::uint8_t> Fabric(int r, int g, int b)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // The same step from -8 to 8 goes to all three channels, so the weave changes the
            // brightness and hardly the hue. The first term alternates from texel to texel, the
            // second breaks up the regular pattern.
            const int v = ((x + y) % 2 ? 4 : -4) + static_cast<int>((x * 7 + y * 13 + x * y) % 5) * 2 - 4;
            for (int c : {r + v, g + v, b + v})
                rgb.push_back(static_cast<std::uint8_t>(std::clamp(c, 0, 255)));
        }
    return Bmp24(16, 16, rgb);
}

// A 32 x 32 face wrapped round the head: the front is the middle column (u 0.5), the crown the
// top row. Eyes, brows, nose and mouth in front; hair behind; bare skin at the bottom corners,
// which the hands show.
std::vector<std::uint8_t> Face(int r, int g, int b, int hr, int hg, int hb)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            int cr = r, cg = g, cb = b;
            const int dx = x - 16;
            // Hair covers columns 0 to 6 and 26 to 31, which meet behind the head, and stops above
            // row 20. Below that the sides stay bare, which leaves the skin for the hands.
            const bool back = std::abs(dx) > 9 && y < 20;
            const bool eye = (std::abs(dx + 3) <= 1 || std::abs(dx - 3) <= 1) && y == 13;
            const bool brow = (std::abs(dx + 3) <= 2 || std::abs(dx - 3) <= 2) && y == 11;
            const bool nose = std::abs(dx) == 0 && (y == 15 || y == 16);
            const bool mouth = std::abs(dx) <= 2 && y == 20;
            if (back) cr = hr, cg = hg, cb = hb;
            if (brow) cr = hr, cg = hg, cb = hb;
            if (eye) cr = 40, cg = 40, cb = 50;
            if (nose) cr -= 30, cg -= 30, cb -= 30;
            if (mouth) cr -= 50, cg -= 60, cb -= 50;
            for (int c : {cr, cg, cb}) rgb.push_back(static_cast<std::uint8_t>(std::clamp(c, 0, 255)));
        }
    return Bmp24(32, 32, rgb);
}

// The muzzle flash: white at its heart, yellow and orange outward.
std::vector<std::uint8_t> Flash()
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // The centre lies between texels 7 and 8. Green falls slower than blue, which gives
            // the change from white to orange: about (255, 237, 198) at the heart and (255, 64, 0)
            // in the corners.
            const float d = std::hypot(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f) / 8.0f;
            rgb.push_back(255);
            rgb.push_back(static_cast<std::uint8_t>(std::clamp(250.0f - 140.0f * d, 0.0f, 255.0f)));
            rgb.push_back(static_cast<std::uint8_t>(std::clamp(220.0f - 240.0f * d, 0.0f, 255.0f)));
        }
    return Bmp24(16, 16, rgb);
}

// Pads to three digits, 7 to "007"; longer numbers stay as they are.
std::string Number3(int n)
{
    std::string s = std::to_string(n);
    while (s.size() < 3) s = "0" + s;
    return s;
}
}  // namespace

bool WriteDemoModels(const std::filesystem::path& root, const DemoModelNumbers& numbers)
{
    // Each write below stands to the left of `&& ok`, so it runs even after an earlier failure.
    // One bad file makes the result false but does not stop the rest.
    bool ok = true;
    const std::filesystem::path models = root / "models";
    const std::filesystem::path tex = root / "textures" / "models";
    // Soldiers: the fallback and each side's rifleman, machine gunner and submachine gunner
    // (the animation ids of their weapons), each with its level-of-detail variants.
    ok = WriteClump(models / "22001.dff", MakeDemoSoldier("us_skin_export")) && ok;
    ok = WriteAnim(models / "22001.anm", MakeDemoSoldierAnimation(SoldierMove::Walk, 1.0f)) && ok;
    const struct
    {
        int number;
        const char* skin;
        SoldierWeapon weapon;
    } soldiers[] = {{1001, "us_skin_export", SoldierWeapon::Rifle},
                    {1002, "us_skin_export", SoldierWeapon::MachineGun},
                    {1003, "us_skin_export", SoldierWeapon::Submachine},
                    {12001, "ge_skin_export", SoldierWeapon::Rifle},
                    {12002, "ge_skin_export", SoldierWeapon::MachineGun},
                    {12003, "ge_skin_export", SoldierWeapon::Submachine}};
    // Indexed by the detail number passed to MakeSoldierFigure, so soldier 1002 at detail 2
    // becomes 1002p.dff.
    const char* const suffixes[5] = {"", "n", "p", "r", "u"};
    for (const auto& soldier : soldiers)
        for (int detail = 0; detail < 5; ++detail)
            ok =
                WriteClump(models / "unit_dff" / (std::to_string(soldier.number) + suffixes[detail] + ".dff"),
                           MakeSoldierFigure(soldier.skin, soldier.weapon, detail)) &&
                ok;
    // Every relative index of the rifle and submachine-gun blocks has its clip, so no request
    // falls back to 22001.anm. The clip lengths the rules time by are kept: the turns (4, 5, 31,
    // 50), the crouched shot (10) and fall (12), the wounds and the long rests.
    auto rifleDuration = [](int rel)
    {
        if (rel == 4 || rel == 5) return 0.6f;
        if (rel == 10 || rel == 31) return 0.8f;
        if (rel == 12) return 1.5f;
        if (rel == 50) return 0.5f;
        if (rel >= 67 && rel <= 96) return 0.8f;
        if (rel >= 124 && rel <= 137) return 2.0f;
        return 1.0f;
    };
    // Both blocks use the same relative indices, but the submachine-gun files are numbered 500
    // higher: index 1 is rifle/001.anm and sub/501.anm. Only the rifle clips have lengths of their
    // own.
    for (int rel = 1; rel <= 143; ++rel)
    {
        ok = WriteAnim(models / "rifle" / (Number3(rel) + ".anm"),
                       MakeSoldierClip(rel, SoldierWeapon::Rifle, rifleDuration(rel))) &&
             ok;
        ok = WriteAnim(models / "sub" / (Number3(500 + rel) + ".anm"),
                       MakeSoldierClip(rel, SoldierWeapon::Submachine, 1.0f)) &&
             ok;
    }
    for (int rel : {1, 2, 4, 5, 10, 12, 31, 50})
        ok = WriteAnim(models / "rifle" / (Number3(rel) + "b.anm"), MakeDemoSecondAnimation()) && ok;
    // The second model.
    ok = WriteClump(models / "22002.dff", MakeDemoSecondModel()) && ok;
    ok = WriteAnim(models / "22002.anm", MakeDemoSecondAnimation()) && ok;
    // The model is built again for each file, because WriteClump destroys what it is given.
    ok = WriteClump(models / "unit_dff" / "26666.dff", MakeDemoSecondModel()) && ok;
    ok = WriteClump(models / "vehicle" / "26666.dff", MakeDemoSecondModel()) && ok;
    // Vehicles in their three looks, and their animation blocks (30 each).
    const struct
    {
        VehicleModel model;
        int whole, damaged, wreck, firstAnimation;
    } vehicles[] = {{VehicleModel::Sherman, numbers.tankModel, numbers.tankDamagedModel,
                     numbers.tankWreckModel, numbers.tankAnimFirst},
                    {VehicleModel::PanzerIV, numbers.panzerModel, numbers.panzerDamagedModel,
                     numbers.panzerWreckModel, numbers.panzerAnimFirst},
                    {VehicleModel::Pak40, numbers.gunModel, 0, 0, numbers.gunAnimFirst},
                    {VehicleModel::Gun57, numbers.usGunModel, 0, 0, numbers.usGunAnimFirst}};
    for (const auto& v : vehicles)
    {
        // The place in this array is the condition passed to MakeVehicleModel. A number of 0 means
        // there is no such look, so the two guns get only their whole model.
        const int looks[3] = {v.whole, v.damaged, v.wreck};
        for (int condition = 0; condition < 3; ++condition)
            if (looks[condition] > 0)
                ok = WriteClump(models / "vehicle" / (std::to_string(looks[condition]) + ".dff"),
                                MakeVehicleModel(v.model, condition)) &&
                     ok;
        // File numbers count from firstAnimation while the kinds start at 1: a first number of 200
        // would give 200.anm with kind 1 up to 229.anm with kind 30. All vehicles share one
        // folder, so their first numbers must lie at least 30 apart or clips overwrite each other.
        for (int i = 0; i < 30; ++i)
            ok = WriteAnim(models / "vehicle" / (Number3(v.firstAnimation + i) + ".anm"),
                           MakeVehicleClip(v.model, i + 1)) &&
                 ok;
    }
    // Textures: uniforms by side and skin digit (olive drab wool; field grey), faces, gear,
    // weapons, the muzzle flash, vehicle paint.
    ok = WriteBytes(tex / "us_skin_export.bmp", Fabric(112, 100, 66)) && ok;
    ok = WriteBytes(tex / "ge_skin_export.bmp", Fabric(98, 106, 94)) && ok;
    for (int i = 0; i < 6; ++i)
    {
        // Runs from -12 to 13 in steps of 5, so the six uniforms differ slightly in brightness.
        // The first American one is (100, 88, 60), its blue moved by half the step.
        const int shade = i * 5 - 12;
        ok = WriteBytes(tex / ("us_skin_expor" + std::to_string(i) + ".bmp"),
                        Fabric(112 + shade, 100 + shade, 66 + shade / 2)) &&
             ok;
        ok = WriteBytes(tex / ("ge_skin_expor" + std::to_string(i) + ".bmp"),
                        Fabric(98 + shade, 106 + shade, 94 + shade)) &&
             ok;
    }
    // The first three numbers are the skin, the last three the hair and brows.
    ok = WriteBytes(tex / "Hb_face_export.bmp", Face(224, 184, 156, 90, 70, 50)) && ok;
    ok = WriteBytes(tex / "Hb_face_expor1.bmp", Face(204, 162, 130, 50, 40, 32)) && ok;
    ok = WriteBytes(tex / "Hb_face_expor2.bmp", Face(156, 112, 82, 30, 26, 22)) && ok;
    ok = WriteBytes(tex / "us_gear.bmp", Fabric(92, 98, 60)) && ok;
    ok = WriteBytes(tex / "ge_gear.bmp", Fabric(76, 84, 76)) && ok;
    ok = WriteBytes(tex / "us_boots.bmp", Fabric(104, 72, 46)) && ok;
    ok = WriteBytes(tex / "ge_boots.bmp", Fabric(38, 34, 30)) && ok;
    ok = WriteBytes(tex / "weapon_wood.bmp", Texture(120, 78, 44)) && ok;
    ok = WriteBytes(tex / "weapon_metal.bmp", Texture(58, 60, 64)) && ok;
    ok = WriteBytes(tex / "muzzle_flash.bmp", Flash()) && ok;
    // Vehicle paint: olive drab, dark yellow with green bands, grey; scorched and burnt looks;
    // tracks, steel and the white and black markings.
    ok = WriteBytes(tex / "tank_hull.bmp", Paint(86, 92, 54, -1, -1, -1, false)) && ok;
    // The scorched pictures repeat the colours of the whole ones, so bands and wear fall on the
    // same texels and only the soot is new.
    ok = WriteBytes(tex / "tank_hull_scorched.bmp", Paint(86, 92, 54, -1, -1, -1, true)) && ok;
    ok = WriteBytes(tex / "panzer_paint.bmp", Paint(176, 150, 92, 80, 96, 60, false)) && ok;
    ok = WriteBytes(tex / "panzer_paint_scorched.bmp", Paint(176, 150, 92, 80, 96, 60, true)) && ok;
    ok = WriteBytes(tex / "pak_paint.bmp", Paint(96, 100, 98, -1, -1, -1, false)) && ok;
    ok = WriteBytes(tex / "gun_olive.bmp", Paint(86, 92, 54, -1, -1, -1, false)) && ok;
    ok = WriteBytes(tex / "tank_burnt.bmp", Paint(52, 44, 38, 30, 26, 24, true)) && ok;
    ok = WriteBytes(tex / "tank_track.bmp", Texture(54, 52, 50)) && ok;
    ok = WriteBytes(tex / "tank_metal.bmp", Texture(70, 72, 70)) && ok;
    ok = WriteBytes(tex / "marking_white.bmp", Texture(236, 236, 228)) && ok;
    ok = WriteBytes(tex / "marking_black.bmp", Texture(24, 24, 24)) && ok;
    ok = WriteBytes(tex / "tank_wheel.bmp", Texture(50, 50, 50)) && ok;
    ok = WriteBytes(tex / "gun_steel.bmp", Texture(110, 110, 100)) && ok;
    return ok;
}

}  // namespace demodata
