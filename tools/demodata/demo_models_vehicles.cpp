#include "demodata/demo_models_vehicles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "demodata/demo_models.h"
#include "demodata/demo_models_mesh.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"

namespace demodata
{
namespace
{
using namespace meshkit;
using kit::Quat;
using kit::V3;

// ---- frames and atomics ----

kit::Frame* Child(kit::Frame* parent, V3 offset, Quat turn = {})
{
    kit::Frame* f = kit::FrameCreate();
    *kit::FrameGetMatrix(f) = kit::MatrixFromQuat(turn, offset);
    kit::FrameAddChild(parent, f);
    return f;
}

void Tag(kit::Frame* f, const std::string& text)
{
    kit::UserDataArray a;
    a.name = "tag";
    a.format = kit::UserDataFormat::Text;
    a.texts = {text};
    kit::FrameUserData(f)->push_back(std::move(a));
}

void Attach(kit::Clump* clump, kit::Frame* frame, const SkinMesh& m, const std::vector<std::string>& textures,
            kit::RGBA tint, std::uint32_t flags = 5)
{
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = frame;
    kit::Geometry* g = BuildGeometry(m, textures, tint);
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    a->flags = flags;
    kit::ClumpAddAtomic(clump, a);
}

// ---- shapes ----

// A prism: the polygon (z, y), counter-clockwise seen from +X, extruded from x0 to x1.
void ExtrudeX(SkinMesh& m, const std::vector<std::pair<float, float>>& poly, float x0, float x1, int material)
{
    const std::size_t n = poly.size();
    for (int side = 0; side < 2; ++side)
    {
        const float x = side ? x1 : x0;
        const V3 normal{side ? 1.0f : -1.0f, 0, 0};
        std::vector<std::uint16_t> v;
        for (const auto& [z, y] : poly) v.push_back(m.Vertex({x, y, z}, normal, {z * 0.2f, y * 0.2f}, 0));
        for (std::size_t i = 1; i + 1 < n; ++i)
            side ? m.Tri(v[0], v[i + 1], v[i], material) : m.Tri(v[0], v[i], v[i + 1], material);
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto [z0, y0] = poly[i];
        const auto [z1, y1] = poly[(i + 1) % n];
        const V3 normal = Unit({0, -(z1 - z0), y1 - y0});
        const float len = std::hypot(z1 - z0, y1 - y0);
        const std::uint16_t a = m.Vertex({x0, y0, z0}, normal, {0, 0}, 0),
                            b = m.Vertex({x1, y0, z0}, normal, {1, 0}, 0),
                            c = m.Vertex({x1, y1, z1}, normal, {1, len * 0.5f}, 0),
                            d = m.Vertex({x0, y1, z1}, normal, {0, len * 0.5f}, 0);
        m.Tri(a, c, b, material);
        m.Tri(a, d, c, material);
    }
}

// A prism standing up: the polygon (x, z), counter-clockwise seen from above, from y0 to y1,
// the top scaled by `taper` about the polygon's middle.
void ExtrudeY(SkinMesh& m, const std::vector<std::pair<float, float>>& poly, float y0, float y1, float taper,
              int material)
{
    const std::size_t n = poly.size();
    float cx = 0, cz = 0;
    for (const auto& [x, z] : poly)
    {
        cx += x;
        cz += z;
    }
    cx /= static_cast<float>(n);
    cz /= static_cast<float>(n);
    auto top = [&](std::pair<float, float> p) {
        return V3{cx + (p.first - cx) * taper, y1, cz + (p.second - cz) * taper};
    };
    std::vector<std::uint16_t> up, down;
    for (const auto& p : poly)
    {
        up.push_back(m.Vertex(top(p), {0, 1, 0}, {p.first * 0.3f, p.second * 0.3f}, 0));
        down.push_back(m.Vertex({p.first, y0, p.second}, {0, -1, 0}, {p.first * 0.3f, p.second * 0.3f}, 0));
    }
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        m.Tri(up[0], up[i + 1], up[i], material);
        m.Tri(down[0], down[i], down[i + 1], material);
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const V3 a{poly[i].first, y0, poly[i].second},
            b{poly[(i + 1) % n].first, y0, poly[(i + 1) % n].second};
        const V3 c = top(poly[(i + 1) % n]), d = top(poly[i]);
        const V3 normal = Unit(Cross(Sub(d, a), Sub(b, a)));
        const std::uint16_t va = m.Vertex(a, normal, {0, 1}, 0), vb = m.Vertex(b, normal, {1, 1}, 0),
                            vc = m.Vertex(c, normal, {1, 0}, 0), vd = m.Vertex(d, normal, {0, 0}, 0);
        m.Tri(va, vc, vb, material);
        m.Tri(va, vd, vc, material);
    }
}

// A flat shape on a plane: points (u, v) mapped through the plane's origin and axes, fanned
// from their first point; seen from the side the normal points to.
void Flat(SkinMesh& m, V3 origin, V3 u, V3 v, const std::vector<std::pair<float, float>>& pts, int material)
{
    const V3 normal = Unit(Cross(u, v));
    std::vector<std::uint16_t> ids;
    for (const auto& [a, b] : pts)
        ids.push_back(m.Vertex(Add(origin, Add(Mul(u, a), Mul(v, b))), normal, {0.5f, 0.5f}, 0));
    for (std::size_t i = 1; i + 1 < ids.size(); ++i) m.Tri(ids[0], ids[i], ids[i + 1], material);
}

// The white five-pointed star of the American vehicles, of radius r.
void Star(SkinMesh& m, V3 origin, V3 u, V3 v, float r, int material)
{
    for (int i = 0; i < 5; ++i)
    {
        const float a = kPi * 0.5f + 2 * kPi * static_cast<float>(i) / 5.0f;
        const float l = a + kPi / 5, rr = a - kPi / 5;
        const float inner = r * 0.38f;
        Flat(m, origin, u, v,
             {{0, 0},
              {inner * std::cos(rr), inner * std::sin(rr)},
              {r * std::cos(a), r * std::sin(a)},
              {inner * std::cos(l), inner * std::sin(l)}},
             material);
    }
}

// The German cross: a white-edged black cross of half size r.
void GermanCross(SkinMesh& m, V3 origin, V3 u, V3 v, float r, int white, int black)
{
    const float w = r * 0.32f;
    const V3 n = Unit(Cross(u, v));
    for (int pass = 0; pass < 2; ++pass)
    {
        const float grow = pass == 0 ? r * 0.14f : 0.0f;
        const V3 o = Add(origin, Mul(n, pass == 0 ? 0.0f : 0.004f));
        const int material = pass == 0 ? white : black;
        Flat(m, o, u, v,
             {{-r - grow, -w - grow}, {r + grow, -w - grow}, {r + grow, w + grow}, {-r - grow, w + grow}},
             material);
        Flat(m, o, u, v,
             {{-w - grow, -r - grow}, {w + grow, -r - grow}, {w + grow, r + grow}, {-w - grow, r + grow}},
             material);
    }
}

// A road wheel round its frame's Z axis (the axle): a disc of radius r, `width` thick.
SkinMesh Wheel(float r, float width, int sides)
{
    SkinMesh m;
    m.Bar({0, 0, -width * 0.5f}, {0, 0, width * 0.5f}, r, r, sides, 0, 0);
    m.Bar({0, 0, width * 0.5f}, {0, 0, width * 0.5f + 0.04f}, r * 0.45f, r * 0.4f, sides, 1, 0);
    return m;
}

// ---- model records for the animations ----

struct NodePose
{
    Quat q;
    V3 pos;
};

struct Rig
{
    std::vector<NodePose> poses;
    std::vector<int> wheels[2];  // left (side 1) and right (side 2) wheel nodes
    int barrel = -1;
};

// By model and look (whole, knocked out): the frames are the same, their poses may differ.
std::map<std::pair<VehicleModel, int>, Rig>& Rigs()
{
    static std::map<std::pair<VehicleModel, int>, Rig> rigs;
    return rigs;
}

Quat FromMatrix(const kit::Matrix& m)
{
    // Rows are the images of the axes (row vectors): the rotation's columns in the usual form.
    const float r00 = m.right.x, r01 = m.up.x, r02 = m.at.x;
    const float r10 = m.right.y, r11 = m.up.y, r12 = m.at.y;
    const float r20 = m.right.z, r21 = m.up.z, r22 = m.at.z;
    Quat q;
    const float trace = r00 + r11 + r22;
    if (trace > 0)
    {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s, 0.25f * s};
    }
    else if (r00 > r11 && r00 > r22)
    {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2;
        q = {0.25f * s, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s};
    }
    else if (r11 > r22)
    {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2;
        q = {(r01 + r10) / s, 0.25f * s, (r12 + r21) / s, (r02 - r20) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2;
        q = {(r02 + r20) / s, (r12 + r21) / s, 0.25f * s, (r10 - r01) / s};
    }
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

void Record(VehicleModel model, int condition, const std::vector<kit::Frame*>& order, kit::Frame* barrel)
{
    Rig rig;
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const kit::Matrix& m = *kit::FrameGetMatrix(order[i]);
        rig.poses.push_back({FromMatrix(m), m.pos});
        const char* tag = kit::FrameUserDataText(order[i], 0, 0);
        if (tag && (tag[0] == '1' || tag[0] == '2') && tag[1] == ' ')
            rig.wheels[tag[0] - '1'].push_back(static_cast<int>(i));
        if (order[i] == barrel) rig.barrel = static_cast<int>(i);
    }
    Rigs()[{model, condition >= 2 ? 2 : 0}] = rig;
}

// ---- the crewman in the hatch ----

// A figure from the waist up, skinned to one node so that he turns with the turret.
void HatchCrewman(kit::Clump* clump, kit::Frame* root, const std::vector<kit::Frame*>& order,
                  kit::Frame* turret, V3 hatch, bool german)
{
    SkinMesh crew;
    const int node = static_cast<int>(std::find(order.begin(), order.end(), turret) - order.begin());
    auto box = [&](V3 lo, V3 hi, int material) { crew.Box(Add(hatch, lo), Add(hatch, hi), material, node); };
    box({-0.19f, -0.3f, -0.12f}, {0.19f, 0.12f, 0.12f}, 0);   // chest
    box({-0.27f, -0.02f, -0.08f}, {-0.19f, 0.1f, 0.18f}, 0);  // arms on the hatch rim
    box({0.19f, -0.02f, -0.08f}, {0.27f, 0.1f, 0.18f}, 0);
    crew.Ellipsoid(Add(hatch, {0, 0.25f, 0.01f}), {0.09f, 0.11f, 0.1f}, 4, 10, 1, node);
    if (german)
        crew.Ellipsoid(Add(hatch, {0, 0.31f, 0}), {0.11f, 0.07f, 0.12f}, 3, 10, 2, node, 0.0f,
                       1.0f);  // a cap
    else
        crew.Ellipsoid(Add(hatch, {0, 0.29f, -0.01f}), {0.12f, 0.1f, 0.13f}, 3, 10, 2, node, 0.0f,
                       1.0f);  // tanker's helmet
    kit::Geometry* g = BuildGeometry(crew, {german ? "ge_skin_export" : "us_skin_export", "Hb_face_export",
                                            german ? "ge_boots" : "us_gear"});
    auto skin = std::make_unique<kit::Skin>();
    skin->boneCount = static_cast<int>(order.size());
    skin->usedBones = {static_cast<std::uint8_t>(node)};
    for (std::size_t i = 0; i < crew.positions.size(); ++i)
    {
        skin->boneIndices.push_back({static_cast<std::uint8_t>(node), 0, 0, 0});
        skin->weights.push_back({1, 0, 0, 0});
    }
    for (kit::Frame* f : order) skin->inverseBind.push_back(kit::MatrixInvert(kit::FrameGetLTM(f)));
    g->skin = std::move(skin);
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = root;
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    a->flags = 5;
    kit::ClumpAddAtomic(clump, a);
}

// The paint of each look: whole, damaged (darkened), knocked out (burnt).
struct Look
{
    std::string paint, tracks, metal;
    kit::RGBA tint;
};
Look LookOf(const char* paint, int condition)
{
    if (condition >= 2) return {"tank_burnt", "tank_burnt", "tank_burnt", {255, 255, 255, 255}};
    if (condition == 1)
        return {std::string(paint) + "_scorched", "tank_track", "tank_metal", {210, 200, 190, 255}};
    return {paint, "tank_track", "tank_metal", {255, 255, 255, 255}};
}

// ---- tanks ----

struct TankShape
{
    bool german;
    float hullHalf, trackOuter, trackTop;  // hull half width, the tracks' outer x and top
    int wheelsPerSide;
    float wheelRadius, wheelY, wheelSpan;
    float turretY, gunLength;
};

kit::Clump* MakeTank(VehicleModel model, int condition)
{
    const bool german = model == VehicleModel::PanzerIV;
    const Look look = LookOf(german ? "panzer_paint" : "tank_hull", condition);
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    kit::Frame* body = Child(root, {0, 0, 0});
    const kit::RGBA tint = look.tint;
    // Materials of the hull atomic: paint, tracks, running gear, steel, marking, marking edge.
    const std::vector<std::string> hullTextures{
        look.paint,     look.tracks, look.tracks, look.metal, german ? "marking_black" : "marking_white",
        "marking_white"};

    SkinMesh hull;
    const float trackIn = german ? 1.05f : 1.08f, trackOut = german ? 1.42f : 1.4f;
    const float length = german ? 2.95f : 2.9f;
    // Tracks: a long run along each side, with the sprocket and idler ends rounded off.
    for (float s : {1.0f, -1.0f})
    {
        const float x0 = s > 0 ? trackIn : -trackOut, x1 = s > 0 ? trackOut : -trackIn;
        if (condition >= 2 && s < 0)
        {
            // Knocked out: the right track thrown, lying flat beside the hull.
            hull.Box({-trackOut - 0.6f, 0.0f, -length}, {-trackOut - 0.25f, 0.08f, length - 0.6f}, 1, 0);
            continue;
        }
        ExtrudeX(hull,
                 {{-length + 0.45f, 0.05f},
                  {length - 0.45f, 0.05f},
                  {length, 0.45f},
                  {length - 0.15f, 0.82f},
                  {-length + 0.15f, 0.82f},
                  {-length, 0.45f}},
                 x0, x1, 1);
    }
    if (german)
    {
        // Panzer IV: a box hull, the superstructure over the tracks, a vertical front plate.
        ExtrudeX(
            hull,
            {{-2.85f, 0.42f}, {2.45f, 0.42f}, {2.95f, 0.75f}, {2.95f, 1.15f}, {2.1f, 1.2f}, {-2.85f, 1.2f}},
            -trackIn, trackIn, 0);
        hull.Box({-1.42f, 1.15f, -2.6f}, {1.42f, 1.72f, 2.1f}, 0, 0);
        hull.Box({-1.2f, 1.15f, -2.85f}, {1.2f, 1.6f, -2.6f}, 0, 0);
        hull.Box({0.25f, 1.45f, 2.1f}, {0.75f, 1.55f, 2.14f}, 3, 0);  // the driver's visor
        if (condition == 0)
        {
            // Side skirts, in four plates a side.
            for (float s : {1.0f, -1.0f})
                for (int i = 0; i < 4; ++i)
                {
                    const float z0 = -2.5f + 1.27f * static_cast<float>(i), z1 = z0 + 1.22f;
                    const float x = s * 1.53f;
                    hull.Box({std::min(x, x + s * 0.03f), 0.55f, z0}, {std::max(x, x + s * 0.03f), 1.5f, z1},
                             0, 0);
                }
        }
        for (float s : {1.0f, -1.0f})
        {
            const float x = s * (condition == 0 ? 1.565f : 1.43f);
            GermanCross(hull, {x, 1.3f, -0.9f}, {0, 0, -s}, {0, 1, 0}, 0.22f, 5, 4);
        }
    }
    else
    {
        // Sherman: the lower hull, the sponsons, the sloped glacis and the engine deck.
        hull.Box({-trackIn, 0.4f, -length + 0.1f}, {trackIn, 1.1f, length - 0.3f}, 0, 0);
        ExtrudeX(
            hull,
            {{-2.9f, 1.05f}, {2.75f, 1.05f}, {2.9f, 1.15f}, {1.45f, 1.85f}, {-2.6f, 1.85f}, {-2.9f, 1.65f}},
            -1.31f, 1.31f, 0);
        ExtrudeX(hull, {{2.55f, 0.45f}, {2.95f, 0.75f}, {2.9f, 1.1f}, {2.5f, 1.1f}}, -1.1f, 1.1f,
                 0);                                                  // the nose
        hull.Box({0.35f, 1.86f, 0.9f}, {0.85f, 1.92f, 1.35f}, 3, 0);  // hatches
        hull.Box({-0.85f, 1.86f, 0.9f}, {-0.35f, 1.92f, 1.35f}, 3, 0);
        if (condition == 0)
            hull.Box({-0.9f, 1.85f, -2.6f}, {0.9f, 2.05f, -2.0f}, 3, 0);  // stowage on the deck
        for (float s : {1.0f, -1.0f}) Star(hull, {s * 1.315f, 1.45f, -0.9f}, {0, 0, -s}, {0, 1, 0}, 0.32f, 4);
        Star(hull, {0, 1.6f, 2.02f}, {1, 0, 0}, Unit({0, 0.434f, -0.9f}), 0.22f, 4);
    }
    Attach(clump, Child(body, {0, 0, 0}), hull, hullTextures, tint);

    // The hull machine gun, in a ball at the front right, with its barrel named by its weapon.
    kit::Frame* hullMg = Child(body, german ? V3{-0.6f, 1.4f, 2.12f} : V3{-0.55f, 1.5f, 2.2f});
    Tag(hullMg, "105 30 30");
    SkinMesh ball;
    ball.Ellipsoid({0, 0, 0}, {0.1f, 0.1f, 0.08f}, 3, 8, 0, 0);
    ball.Bar({0, 0, 0}, {0, 0, 0.35f}, 0.025f, 0.02f, 6, 1, 0);
    Attach(clump, hullMg, ball, {look.paint, look.metal}, tint);
    Tag(Child(hullMg, {0, 0, 0.35f}), "505 " + std::to_string(german ? kPanzerMgKey : kTankMgKey));

    // The collision box (never drawn) and the stowage (always hidden).
    kit::Frame* collision = Child(body, {0, 1.2f, 0});
    Tag(collision, "2000");
    SkinMesh box;
    box.Box({-1.6f, -1.2f, -3.2f}, {1.6f, 1.2f, 3.2f}, 0, 0);
    Attach(clump, collision, box, {look.paint}, tint, kit::kAtomicCollisionTest);
    kit::Frame* stowage = Child(body, {0, 1.5f, -2.8f});
    Tag(stowage, "3000");
    SkinMesh stow;
    stow.Box({-0.5f, -0.1f, -0.2f}, {0.5f, 0.1f, 0.2f}, 0, 0);
    Attach(clump, stowage, stow, {look.paint}, tint, 0);

    // Road wheels, each on a frame turned so that its Z axis is the axle across the hull.
    const int perSide = german ? 8 : 6;
    const float radius = german ? 0.3f : 0.34f, wheelY = german ? 0.36f : 0.4f;
    const float rollLength = 2 * kPi * radius;
    char rollText[16];
    std::snprintf(rollText, sizeof rollText, "%.1f", static_cast<double>(rollLength));
    for (int side = 1; side <= 2; ++side)
    {
        const float x = side == 1 ? (trackOut + 0.02f) : -(trackOut + 0.02f);
        for (int i = 0; i < perSide; ++i)
        {
            const float span = german ? 4.4f : 4.3f;
            float z = -span * 0.5f + span * static_cast<float>(i) / static_cast<float>(perSide - 1);
            if (german) z += (i % 2 ? -0.12f : 0.12f);  // the Panzer's wheels run in pairs
            kit::Frame* w = Child(body, {x, wheelY, z}, AxisAngle({0, 1, 0}, 90));
            Tag(w, std::to_string(side) + " " + rollText);
            Attach(clump, w, Wheel(radius, 0.14f, 8), {look.tracks, look.metal}, tint);
        }
    }

    // The turret: the Sherman's round casting, the Panzer's six-sided box with its skirts.
    kit::Frame* turret = Child(body, german ? V3{0, 1.72f, 0.1f} : V3{0, 1.85f, -0.2f});
    Tag(turret, "100 360 360");
    SkinMesh top;
    if (german)
    {
        ExtrudeY(
            top,
            {{-0.95f, -1.05f}, {0.95f, -1.05f}, {1.0f, 0.3f}, {0.7f, 1.2f}, {-0.7f, 1.2f}, {-1.0f, 0.3f}},
            0.0f, 0.62f, 0.88f, 0);
        top.Bar({0, 0.62f, -0.6f}, {0, 0.85f, -0.6f}, 0.3f, 0.28f, 10, 0, 0);  // the commander's cupola
        top.Box({-0.35f, 0.1f, 1.15f}, {0.35f, 0.52f, 1.4f}, 0, 0);            // the mantlet
        if (condition == 0)
        {
            // Turret skirts round the sides and back.
            ExtrudeX(top, {{-1.35f, 0.05f}, {0.7f, 0.05f}, {0.7f, 0.6f}, {-1.35f, 0.6f}}, 1.12f, 1.16f, 0);
            ExtrudeX(top, {{-1.35f, 0.05f}, {0.7f, 0.05f}, {0.7f, 0.6f}, {-1.35f, 0.6f}}, -1.16f, -1.12f, 0);
            top.Box({-1.16f, 0.05f, -1.39f}, {1.16f, 0.6f, -1.35f}, 0, 0);
        }
        for (float s : {1.0f, -1.0f})
            GermanCross(top, {s * (condition == 0 ? 1.165f : 0.99f), 0.33f, -0.4f}, {0, 0, -s}, {0, 1, 0},
                        0.16f, 2, 1);
    }
    else
    {
        top.Ellipsoid({0, 0, 0}, {1.02f, 0.58f, 1.2f}, 5, 16, 0, 0, 0.0f, 1.0f);
        top.Box({-0.42f, 0.05f, 1.0f}, {0.42f, 0.45f, 1.3f}, 0, 0);                      // the mantlet
        top.Bar({0.42f, 0.5f, -0.45f}, {0.42f, 0.68f, -0.45f}, 0.28f, 0.26f, 10, 0, 0);  // the cupola
        Star(top, {0, 0.585f, -0.1f}, {1, 0, 0}, {0, 0, -1}, 0.3f, 1);
    }
    Attach(clump, turret, top, {look.paint, german ? "marking_black" : "marking_white", "marking_white"},
           tint);
    kit::Frame* coax = Child(turret, german ? V3{0.22f, 0.3f, 1.4f} : V3{0.3f, 0.25f, 1.3f});
    Tag(coax, "101 45 45");
    SkinMesh coaxMesh;
    coaxMesh.Bar({0, 0, 0}, {0, 0, 0.25f}, 0.025f, 0.02f, 6, 0, 0);
    Attach(clump, coax, coaxMesh, {look.metal}, tint);
    Tag(Child(coax, {0, 0, 0.25f}), "501 " + std::to_string(german ? kPanzerMgKey : kTankMgKey));
    // The main gun: its barrel frame names the gun's weapon; a knocked-out gun droops.
    const float gunLength = german ? 3.5f : 2.5f;
    kit::Frame* gun = Child(turret, german ? V3{0, 0.31f, 1.4f} : V3{0, 0.25f, 1.3f},
                            condition >= 2 ? AxisAngle({1, 0, 0}, 7) : Quat{});
    Tag(gun, "500 " + std::to_string(german ? kPanzerGunKey : kTankGunKey));
    SkinMesh barrel;
    barrel.Bar({0, 0, 0}, {0, 0, gunLength}, german ? 0.07f : 0.08f, german ? 0.05f : 0.065f, 10, 0, 0);
    Attach(clump, gun, barrel, {look.metal}, tint);
    kit::Frame* muzzle = Child(gun, {0, 0, gunLength + 0.1f});
    Tag(muzzle, "200");
    SkinMesh brake;
    if (german)
    {
        brake.Box({-0.11f, -0.08f, -0.12f}, {0.11f, 0.08f, -0.02f}, 0, 0);  // the double-baffle brake
        brake.Box({-0.11f, -0.08f, 0.0f}, {0.11f, 0.08f, 0.1f}, 0, 0);
    }
    else
    {
        brake.Bar({0, 0, -0.1f}, {0, 0, 0.05f}, 0.075f, 0.075f, 10, 0, 0);
    }
    Attach(clump, muzzle, brake, {look.metal}, tint);

    const std::vector<kit::Frame*> order = MakeModelHierarchy(body);
    // The commander stands in the cupola's hatch (model space: the turret's place and the cupola's).
    HatchCrewman(clump, root, order, turret, german ? V3{0, 2.42f, -0.5f} : V3{0.42f, 2.42f, -0.65f}, german);
    if (condition != 1) Record(model, condition, order, gun);
    return clump;
}

// ---- anti-tank guns ----

kit::Clump* MakeGun(VehicleModel model, int condition)
{
    const bool german = model == VehicleModel::Pak40;
    const Look look = LookOf(german ? "pak_paint" : "gun_olive", condition);
    const kit::RGBA tint = look.tint;
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    kit::Frame* body = Child(root, {0, 0, 0});

    // The carriage: the axle and the two trail legs spread out behind, each with its spade.
    SkinMesh carriage;
    carriage.Bar({-0.85f, 0.45f, 0}, {0.85f, 0.45f, 0}, 0.06f, 0.06f, 8, 0, 0);
    for (float s : {1.0f, -1.0f})
    {
        const V3 a{s * 0.2f, 0.45f, -0.1f}, b{s * 1.1f, 0.08f, -2.6f};
        carriage.Bar(a, b, 0.07f, 0.055f, 6, 0, 0);
        carriage.Box({b.x - 0.18f, 0.0f, b.z - 0.1f}, {b.x + 0.18f, 0.22f, b.z + 0.02f}, 1, 0);
    }
    Attach(clump, Child(body, {0, 0, 0}), carriage, {look.paint, look.metal}, tint);

    // Wheels on the axle's ends.
    const float radius = german ? 0.43f : 0.4f;
    char rollText[16];
    std::snprintf(rollText, sizeof rollText, "%.1f", static_cast<double>(2 * kPi * radius));
    for (int side = 1; side <= 2; ++side)
    {
        kit::Frame* w = Child(body, {side == 1 ? 0.92f : -0.92f, radius, 0}, AxisAngle({0, 1, 0}, 90));
        Tag(w, std::to_string(side) + " " + rollText);
        SkinMesh wheel = Wheel(radius, 0.16f, 10);
        Attach(clump, w, wheel, {"tank_track", look.metal}, tint);
    }

    // The shield, which traverses with the gun: the Pak's two angled plates with the gap for
    // the barrel, or the 57 mm's flat plate with its raised middle.
    kit::Frame* shield = Child(body, {0, 0.8f, 0.35f});
    Tag(shield, "105 30 30");
    SkinMesh plate;
    if (german)
    {
        for (float s : {1.0f, -1.0f})
        {
            ExtrudeY(plate,
                     s > 0 ? std::vector<std::pair<float, float>>{{0.12f, 0.0f},
                                                                  {0.9f, -0.25f},
                                                                  {0.9f, -0.22f},
                                                                  {0.12f, 0.03f}}
                           : std::vector<std::pair<float, float>>{{-0.9f, -0.25f},
                                                                  {-0.12f, 0.0f},
                                                                  {-0.12f, 0.03f},
                                                                  {-0.9f, -0.22f}},
                     -0.35f, 0.65f, 1.0f, 0);
        }
        plate.Box({-0.12f, -0.35f, -0.02f}, {0.12f, 0.0f, 0.03f}, 0, 0);
    }
    else
    {
        plate.Box({-0.8f, -0.3f, -0.02f}, {0.8f, 0.45f, 0.02f}, 0, 0);
        plate.Box({-0.22f, 0.45f, -0.02f}, {0.22f, 0.7f, 0.02f}, 0, 0);
    }
    // The cradle and recoil cylinders behind the shield, and the breech.
    plate.Box({-0.14f, -0.12f, -0.8f}, {0.14f, 0.1f, 0.2f}, 0, 0);
    plate.Bar({0, 0.12f, -0.7f}, {0, 0.12f, 0.3f}, 0.05f, 0.05f, 6, 1, 0);
    Attach(clump, shield, plate, {look.paint, look.metal}, tint);
    const float length = german ? 2.9f : 2.6f;
    kit::Frame* barrel = Child(shield, {0, 0.0f, 0.05f}, condition >= 2 ? AxisAngle({1, 0, 0}, 8) : Quat{});
    Tag(barrel, "505 " + std::to_string(kGunBarrelKey));
    SkinMesh tube;
    tube.Bar({0, 0, -0.2f}, {0, 0, length}, 0.065f, 0.045f, 10, 0, 0);
    Attach(clump, barrel, tube, {look.metal}, tint);
    kit::Frame* muzzle = Child(barrel, {0, 0, length + 0.05f});
    Tag(muzzle, "200");
    SkinMesh end;
    if (german)
        end.Box({-0.1f, -0.07f, -0.12f}, {0.1f, 0.07f, 0.05f}, 0, 0);
    else
        end.Bar({0, 0, -0.06f}, {0, 0, 0.04f}, 0.06f, 0.06f, 8, 0, 0);
    Attach(clump, muzzle, end, {look.metal}, tint);
    const std::vector<kit::Frame*> order = MakeModelHierarchy(body);
    if (condition != 1) Record(model, condition, order, barrel);
    return clump;
}

}  // namespace

kit::Clump* MakeVehicleModel(VehicleModel model, int condition)
{
    condition = std::clamp(condition, 0, 2);
    if (model == VehicleModel::Sherman || model == VehicleModel::PanzerIV) return MakeTank(model, condition);
    return MakeGun(model, condition);
}

kit::Animation* MakeVehicleClip(VehicleModel model, int kind)
{
    // The knocked-out look plays its own row (29 of the block) in its own pose.
    const int look = kind == 29 ? 2 : 0;
    if (!Rigs().count({model, look})) kit::ClumpDestroy(MakeVehicleModel(model, look));
    const Rig rig = Rigs()[{model, look}];
    const int nodes = static_cast<int>(rig.poses.size());
    constexpr int kSteps = 4;
    auto* a = kit::AnimationCreate();
    a->duration = 1.0f;
    for (int step = 0; step <= kSteps; ++step)
    {
        const float t = static_cast<float>(step) / static_cast<float>(kSteps);
        for (int n = 0; n < nodes; ++n)
        {
            kit::KeyFrame key;
            key.time = t;
            key.rotation = rig.poses[static_cast<std::size_t>(n)].q;
            key.translation = rig.poses[static_cast<std::size_t>(n)].pos;
            const bool left = std::find(rig.wheels[0].begin(), rig.wheels[0].end(), n) != rig.wheels[0].end();
            const bool right =
                std::find(rig.wheels[1].begin(), rig.wheels[1].end(), n) != rig.wheels[1].end();
            float roll = 0;
            if (kind == 2 && (left || right)) roll = 360 * t;
            if ((kind == 4 || kind == 5) && (left || right))
                roll = 360 * t * ((left == (kind == 4)) ? 1.0f : -1.0f);
            // About the wheel's own axle (its local Z), before its placement.
            if (roll != 0) key.rotation = Mul(key.rotation, AxisAngle({0, 0, 1}, roll));
            if (kind == 10 && n == rig.barrel) key.translation.z -= 0.3f * std::sin(t * kPi);
            key.previous = step == 0 ? -1 : (step - 1) * nodes + n;
            a->keys.push_back(key);
        }
    }
    return a;
}

}  // namespace demodata
