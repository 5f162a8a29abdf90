#include "demodata/demo_models.h"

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
    std::vector<V3> positions, normals;
    std::vector<kit::V2> uvs;
    std::vector<kit::Triangle> triangles;
    std::vector<std::uint8_t> bones;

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
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {1, 1, -1, -1};
            for (int k = 0; k < 4; ++k)
            {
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
            a.material = b.material = static_cast<std::uint16_t>(material);
            triangles.push_back(a);
            triangles.push_back(b);
        }
    }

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

kit::Frame* Child(kit::Frame* parent, V3 offset, float yawDegrees = 0)
{
    kit::Frame* f = kit::FrameCreate();
    if (yawDegrees != 0) kit::FrameRotate(f, {0, 1, 0}, yawDegrees, kit::Combine::Replace);
    kit::FrameTranslate(f, offset, kit::Combine::PostConcat);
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

// Gives every frame below and at `top` a node id in depth-first order and the
// hierarchy (push: a sibling follows; pop: no children) to `top`.
std::vector<kit::Frame*> MakeHierarchy(kit::Frame* top)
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
        if (f != top)
        {
            bool seen = false;
            kit::FrameForAllChildren(kit::FrameGetParent(f),
                                     [&](kit::Frame* c)
                                     {
                                         if (seen) sibling = true;
                                         if (c == f) seen = true;
                                         return true;
                                     });
        }
        nodes[i].id = static_cast<std::int32_t>(i + 1);
        nodes[i].index = static_cast<std::int32_t>(i);
        nodes[i].flags = (children ? 0u : kit::kNodePop) | (sibling ? kit::kNodePush : 0u);
    }
    kit::FrameSetHierarchy(top, kit::HierarchyCreate(nodes, 0));
    kit::HierarchyAttach(kit::FrameGetHierarchy(top));
    return order;
}

// Keys at `segments` + 1 even times for every node, ordered as the format wants.
kit::Animation* MakeAnimation(int nodes, float duration, int segments,
                              const std::function<void(int node, float t, kit::Quat& q, V3& pos)>& pose)
{
    auto* a = kit::AnimationCreate();
    a->duration = duration;
    for (int k = 0; k <= segments; ++k)
        for (int n = 0; n < nodes; ++n)
        {
            kit::KeyFrame key;
            key.time = duration * static_cast<float>(k) / static_cast<float>(segments);
            if (k == segments) key.time = duration;
            pose(n, static_cast<float>(k) / static_cast<float>(segments), key.rotation, key.translation);
            key.previous = k == 0 ? -1 : (k - 1) * nodes + n;
            a->keys.push_back(key);
        }
    return a;
}

// ---- the soldier ----

struct Bone
{
    int parent;
    V3 at;  // bind position in model space
};

const Bone kBones[kSoldierNodes] = {
    {-1, {0, 0.95f, 0}},          // 0 pelvis
    {0, {0, 1.25f, 0}},           // 1 chest
    {0, {0, 1.5f, 0}},            // 2 neck
    {0, {0, 1.65f, 0}},           // 3 head
    {0, {0.25f, 1.45f, 0}},       // 4 left upper arm
    {0, {0.28f, 1.2f, 0.05f}},    // 5 left forearm
    {0, {0.26f, 1.0f, 0.15f}},    // 6 left hand
    {0, {-0.25f, 1.45f, 0}},      // 7 right upper arm
    {0, {-0.28f, 1.2f, 0.05f}},   // 8 right forearm
    {0, {-0.2f, 1.1f, 0.2f}},     // 9 right hand
    {0, {0.12f, 0.9f, 0}},        // 10 left thigh
    {0, {0.12f, 0.5f, 0}},        // 11 left calf
    {0, {-0.05f, 1.15f, 0.3f}},   // 12 weapon (rifle classes)
    {12, {-0.05f, 1.2f, 0.95f}},  // 13 flash
    {0, {-0.12f, 0.9f, 0}},       // 14 right thigh
    {0, {-0.12f, 0.5f, 0}},       // 15 right calf
    {0, {0.12f, 0.08f, 0.05f}},   // 16 left foot
    {0, {-0.12f, 0.08f, 0.05f}},  // 17 right foot
    {0, {0, 1.3f, -0.2f}},        // 18 pack
    {0, {0, 1.82f, 0}},           // 19 helmet
    {0, {-0.08f, 1.1f, 0.3f}},    // 20 weapon (other classes)
    {20, {-0.08f, 1.15f, 0.9f}},  // 21 flash
    {0, {0, 0.98f, 0.12f}},       // 22 belt
    {0, {0, 0.95f, 0}},           // 23 spare
};

void SoldierBoxes(MeshBuilder& m)
{
    auto box = [&](int bone, V3 half, int material, V3 shift = {0, 0, 0})
    {
        const V3 c = kit::Add(kBones[bone].at, shift);
        m.Box(kit::Sub(c, half), kit::Add(c, half), material, bone);
    };
    box(0, {0.16f, 0.1f, 0.1f}, 0);
    box(1, {0.2f, 0.18f, 0.12f}, 0);
    box(2, {0.05f, 0.05f, 0.05f}, 0);
    box(3, {0.1f, 0.12f, 0.1f}, 1, {0, 0.05f, 0});  // the face
    for (int b : {4, 5, 7, 8}) box(b, {0.06f, 0.13f, 0.06f}, 0);
    for (int b : {6, 9}) box(b, {0.05f, 0.05f, 0.05f}, 1);
    for (int b : {10, 11, 14, 15}) box(b, {0.08f, 0.2f, 0.08f}, 0);
    for (int b : {16, 17}) box(b, {0.07f, 0.06f, 0.13f}, 0);
    box(12, {0.03f, 0.04f, 0.4f}, 0, {0, 0, 0.25f});
    box(13, {0.06f, 0.06f, 0.08f}, 1);
    box(18, {0.15f, 0.18f, 0.08f}, 0);
    box(19, {0.13f, 0.05f, 0.13f}, 0);
    box(20, {0.04f, 0.05f, 0.35f}, 0, {0, 0, 0.2f});
    box(21, {0.06f, 0.06f, 0.08f}, 1);
    box(22, {0.17f, 0.03f, 0.03f}, 0);
}
}  // namespace

kit::Clump* MakeDemoSoldier(const std::string& skinName)
{
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    std::vector<kit::Frame*> frames(kSoldierNodes);
    for (int i = 0; i < kSoldierNodes; ++i)
    {
        const Bone& b = kBones[i];
        const V3 parentAt = b.parent < 0 ? V3{0, 0, 0} : kBones[b.parent].at;
        frames[i] = Child(b.parent < 0 ? root : frames[b.parent], kit::Sub(b.at, parentAt));
    }
    // Nodes in depth-first order equal the bone table's order (children follow their parents).
    const std::vector<kit::Frame*> order = MakeHierarchy(frames[0]);
    (void)order;

    MeshBuilder m;
    SoldierBoxes(m);
    kit::Geometry* g = m.Build({{skinName, {255, 255, 255, 255}}, {"Hb_face_export", {255, 255, 255, 255}}});
    auto skin = std::make_unique<kit::Skin>();
    skin->boneCount = kSoldierNodes;
    skin->maxWeights = 1;
    for (int i = 0; i < kSoldierNodes; ++i) skin->usedBones.push_back(static_cast<std::uint8_t>(i));
    for (std::uint8_t b : m.bones)
    {
        skin->boneIndices.push_back({b, 0, 0, 0});
        skin->weights.push_back({1, 0, 0, 0});
    }
    for (const Bone& b : kBones) skin->inverseBind.push_back(kit::MatrixTranslation(kit::Scale(b.at, -1)));
    g->skin = std::move(skin);
    AddAtomic(clump, root, g);
    return clump;
}

kit::Animation* MakeDemoSoldierAnimation(SoldierMove move, float duration)
{
    return MakeAnimation(kSoldierNodes, duration, 10,
                         [move](int n, float t, kit::Quat& q, V3& pos)
                         {
                             const Bone& b = kBones[n];
                             pos = kit::Sub(b.at, b.parent < 0 ? V3{0, 0, 0} : kBones[b.parent].at);
                             const float swing = std::sin(t * 2 * kPi);
                             float angle = 0;
                             V3 axis{1, 0, 0};
                             switch (move)
                             {
                                 case SoldierMove::Rest:
                                     if (n == 0) pos.y += 0.01f * swing;
                                     break;
                                 case SoldierMove::Walk:
                                     if (n == 10 || n == 11 || n == 16) angle = 25 * swing;
                                     if (n == 14 || n == 15 || n == 17) angle = -25 * swing;
                                     if (n == 4 || n == 5) angle = -15 * swing;
                                     break;
                                 case SoldierMove::Turn:
                                     if (n == 0)
                                     {
                                         axis = {0, 1, 0};
                                         angle = 20 * swing;
                                     }
                                     break;
                                 case SoldierMove::Fire:
                                     if (n == 12 || n == 20) pos.z -= 0.05f * std::fabs(swing);
                                     break;
                                 case SoldierMove::Death:
                                     if (n == 0)
                                     {
                                         angle = -85 * t;
                                         pos.y -= 0.75f * t;
                                     }
                                     break;
                             }
                             q = kit::QuatFromAxisAngle(axis, angle);
                         });
}

// ---- vehicles ----

namespace
{
struct NodePose
{
    kit::Quat q;
    V3 pos;
};

std::vector<NodePose> Poses(const std::vector<kit::Frame*>& order)
{
    // Frames here carry a translation and at most a quarter turn about Y.
    std::vector<NodePose> poses;
    for (kit::Frame* f : order)
    {
        const kit::Matrix& m = *kit::FrameGetMatrix(f);
        NodePose p;
        p.pos = m.pos;
        if (std::fabs(m.right.x) < 0.5f)
            p.q = kit::QuatFromAxisAngle({0, 1, 0}, m.right.z < 0 ? 90.0f : -90.0f);
        poses.push_back(p);
    }
    return poses;
}

// The pose order of the last vehicle built, by kind (0 tank, 1 gun).
std::vector<NodePose>& VehiclePoses(int vehicle)
{
    static std::vector<NodePose> poses[2];
    return poses[vehicle];
}
std::vector<int>& WheelNodes(int vehicle, int side)
{
    static std::vector<int> nodes[2][2];
    return nodes[vehicle][side - 1];
}
int& BarrelNode(int vehicle)
{
    static int node[2] = {-1, -1};
    return node[vehicle];
}

kit::Animation* VehicleAnimation(int vehicle, int kind)
{
    const std::vector<NodePose> poses = VehiclePoses(vehicle);
    const std::vector<int> left = WheelNodes(vehicle, 1), right = WheelNodes(vehicle, 2);
    const int barrel = BarrelNode(vehicle);
    return MakeAnimation(static_cast<int>(poses.size()), 1.0f, 4,
                         [&](int n, float t, kit::Quat& q, V3& pos)
                         {
                             q = poses[n].q;
                             pos = poses[n].pos;
                             const bool isLeft = std::find(left.begin(), left.end(), n) != left.end();
                             const bool isRight = std::find(right.begin(), right.end(), n) != right.end();
                             float roll = 0;
                             if (kind == 2 && (isLeft || isRight)) roll = 360 * t;
                             if ((kind == 4 || kind == 5) && (isLeft || isRight))
                                 roll = 360 * t * ((isLeft == (kind == 4)) ? 1.0f : -1.0f);
                             if (roll != 0)
                             {
                                 // About the wheel's own axle (its local Z), before its placement.
                                 const kit::Quat s = kit::QuatFromAxisAngle({0, 0, 1}, roll);
                                 const kit::Quat& p = poses[n].q;
                                 // Row vectors: spin first, then the placement: q = p * s in Hamilton order.
                                 q = {p.w * s.x + p.x * s.w + p.y * s.z - p.z * s.y,
                                      p.w * s.y - p.x * s.z + p.y * s.w + p.z * s.x,
                                      p.w * s.z + p.x * s.y - p.y * s.x + p.z * s.w,
                                      p.w * s.w - p.x * s.x - p.y * s.y - p.z * s.z};
                             }
                             if (kind == 10 && n == barrel) pos.z -= 0.3f * std::sin(t * kPi);
                         });
}
}  // namespace

kit::Clump* MakeDemoTank(const kit::RGBA& paint)
{
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    kit::Frame* body = Child(root, {0, 0, 0});
    const kit::RGBA white = paint;
    kit::Frame* hull = Child(body, {0, 0.9f, 0});
    AddAtomic(clump, hull, BoxGeometry({-1.5f, -0.5f, -3}, {1.5f, 0.5f, 3}, "tank_hull", white));
    kit::Frame* hullMg = Child(body, {0.8f, 1.2f, 3.0f});
    Tag(hullMg, "105 30 30");
    AddAtomic(clump, hullMg, BoxGeometry({-0.05f, -0.05f, 0}, {0.05f, 0.05f, 0.5f}, "tank_wheel", white));
    // Barrels name their weapon: the hull MG's, the coax's and the main gun's below.
    Tag(Child(hullMg, {0, 0, 0.5f}), "505 " + std::to_string(kTankMgKey));
    kit::Frame* collision = Child(body, {0, 1.2f, 0});
    Tag(collision, "2000");
    AddAtomic(clump, collision, BoxGeometry({-1.6f, -1.2f, -3.2f}, {1.6f, 1.2f, 3.2f}, "tank_hull", white),
              kit::kAtomicCollisionTest);
    kit::Frame* stowage = Child(body, {0, 1.5f, -2.8f});
    Tag(stowage, "3000");
    AddAtomic(clump, stowage, BoxGeometry({-0.5f, -0.1f, -0.2f}, {0.5f, 0.1f, 0.2f}, "tank_hull", white), 0);
    for (int i = 0; i < 6; ++i)
    {
        const int side = i < 3 ? 1 : 2;  // 1 left (+X when facing +Z), 2 right
        const float x = side == 1 ? 1.55f : -1.55f;
        // The axle is the wheel frame's Z axis: wheels roll about (0, 0, 1).
        kit::Frame* w = Child(body, {x, 0.5f, -2.0f + 2.0f * static_cast<float>(i % 3)}, 90);
        Tag(w, std::to_string(side) + " 3.0");
        AddAtomic(clump, w,
                  BoxGeometry({-0.45f, -0.45f, -0.15f}, {0.45f, 0.45f, 0.15f}, "tank_wheel", white));
    }
    kit::Frame* turret = Child(body, {0, 1.75f, -0.3f});
    Tag(turret, "100 360 360");
    AddAtomic(clump, turret, BoxGeometry({-1.0f, -0.35f, -1.2f}, {1.0f, 0.35f, 1.2f}, "tank_hull", white));
    kit::Frame* coax = Child(turret, {0.4f, 0.1f, 1.2f});
    Tag(coax, "101 45 45");
    AddAtomic(clump, coax, BoxGeometry({-0.04f, -0.04f, 0}, {0.04f, 0.04f, 0.4f}, "tank_wheel", white));
    Tag(Child(coax, {0, 0, 0.4f}), "501 " + std::to_string(kTankMgKey));
    kit::Frame* gun = Child(turret, {0, 0.05f, 1.2f});
    Tag(gun, "500 " + std::to_string(kTankGunKey));
    AddAtomic(clump, gun, BoxGeometry({-0.1f, -0.1f, 0}, {0.1f, 0.1f, 2.8f}, "tank_wheel", white));
    kit::Frame* muzzle = Child(gun, {0, 0, 2.9f});
    Tag(muzzle, "200");
    AddAtomic(clump, muzzle, BoxGeometry({-0.13f, -0.13f, -0.1f}, {0.13f, 0.13f, 0.1f}, "tank_wheel", white));
    const std::vector<kit::Frame*> order = MakeHierarchy(body);
    // A crewman in the hatch, skinned to the turret so that he turns with it.
    MeshBuilder crew;
    const V3 hatch{0.4f, 2.3f, -0.6f};
    crew.Box(kit::Sub(hatch, {0.15f, 0.25f, 0.15f}), kit::Add(hatch, {0.15f, 0.25f, 0.15f}), 0);
    crew.Box(kit::Add(hatch, {-0.1f, 0.25f, -0.1f}), kit::Add(hatch, {0.1f, 0.45f, 0.1f}), 1);
    kit::Geometry* cg = crew.Build({{"us_skin_export", white}, {"Hb_face_export", white}});
    const int turretNode = static_cast<int>(std::find(order.begin(), order.end(), turret) - order.begin());
    auto skin = std::make_unique<kit::Skin>();
    skin->boneCount = static_cast<int>(order.size());
    skin->usedBones = {static_cast<std::uint8_t>(turretNode)};
    for (std::size_t i = 0; i < crew.positions.size(); ++i)
    {
        skin->boneIndices.push_back({static_cast<std::uint8_t>(turretNode), 0, 0, 0});
        skin->weights.push_back({1, 0, 0, 0});
    }
    for (kit::Frame* f : order) skin->inverseBind.push_back(kit::MatrixInvert(kit::FrameGetLTM(f)));
    cg->skin = std::move(skin);
    AddAtomic(clump, root, cg);

    VehiclePoses(0) = Poses(order);
    WheelNodes(0, 1).clear();
    WheelNodes(0, 2).clear();
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const char* tag = kit::FrameUserDataText(order[i], 0, 0);
        if (tag && (tag[0] == '1' || tag[0] == '2') && tag[1] == ' ')
            WheelNodes(0, tag[0] - '0').push_back(static_cast<int>(i));
    }
    BarrelNode(0) = static_cast<int>(std::find(order.begin(), order.end(), gun) - order.begin());
    return clump;
}

kit::Animation* MakeDemoTankAnimation(int kind)
{
    if (VehiclePoses(0).empty()) kit::ClumpDestroy(MakeDemoTank());
    return VehicleAnimation(0, kind);
}

kit::Clump* MakeDemoGun()
{
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    const kit::RGBA white{255, 255, 255, 255};
    kit::Frame* body = Child(root, {0, 0, 0});
    kit::Frame* trail = Child(body, {0, 0.4f, -1.2f});
    AddAtomic(clump, trail, BoxGeometry({-0.1f, -0.1f, -1.0f}, {0.1f, 0.1f, 1.0f}, "gun_steel", white));
    kit::Frame* left = Child(body, {0.6f, 0.45f, 0}, 90);
    Tag(left, "1 1.5");
    AddAtomic(clump, left, BoxGeometry({-0.4f, -0.4f, -0.08f}, {0.4f, 0.4f, 0.08f}, "tank_wheel", white));
    kit::Frame* right = Child(body, {-0.6f, 0.45f, 0}, 90);
    Tag(right, "2 1.5");
    AddAtomic(clump, right, BoxGeometry({-0.4f, -0.4f, -0.08f}, {0.4f, 0.4f, 0.08f}, "tank_wheel", white));
    kit::Frame* shield = Child(body, {0, 0.9f, 0.2f});
    Tag(shield, "105 30 30");
    AddAtomic(clump, shield, BoxGeometry({-0.7f, -0.4f, -0.03f}, {0.7f, 0.4f, 0.03f}, "gun_steel", white));
    kit::Frame* barrel = Child(shield, {0, 0, 0.05f});
    Tag(barrel, "505 " + std::to_string(kGunBarrelKey));
    AddAtomic(clump, barrel, BoxGeometry({-0.06f, -0.06f, 0}, {0.06f, 0.06f, 1.8f}, "gun_steel", white));
    kit::Frame* muzzle = Child(barrel, {0, 0, 1.85f});
    Tag(muzzle, "200");
    AddAtomic(clump, muzzle,
              BoxGeometry({-0.08f, -0.08f, -0.05f}, {0.08f, 0.08f, 0.05f}, "gun_steel", white));
    const std::vector<kit::Frame*> order = MakeHierarchy(body);
    VehiclePoses(1) = Poses(order);
    WheelNodes(1, 1) = {static_cast<int>(std::find(order.begin(), order.end(), left) - order.begin())};
    WheelNodes(1, 2) = {static_cast<int>(std::find(order.begin(), order.end(), right) - order.begin())};
    BarrelNode(1) = static_cast<int>(std::find(order.begin(), order.end(), barrel) - order.begin());
    return clump;
}

kit::Animation* MakeDemoGunAnimation(int kind)
{
    if (VehiclePoses(1).empty()) kit::ClumpDestroy(MakeDemoGun());
    return VehicleAnimation(1, kind);
}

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
    out.close();
    return !bytes.empty() && out.good();
}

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
            const bool dark = ((x + y) / 2) % 4 == 0;
            rgb.push_back(static_cast<std::uint8_t>(dark ? r * 3 / 4 : r));
            rgb.push_back(static_cast<std::uint8_t>(dark ? g * 3 / 4 : g));
            rgb.push_back(static_cast<std::uint8_t>(dark ? b * 3 / 4 : b));
        }
    return Bmp24(8, 8, rgb);
}

std::string Number3(int n)
{
    std::string s = std::to_string(n);
    while (s.size() < 3) s = "0" + s;
    return s;
}
}  // namespace

bool WriteDemoModels(const std::filesystem::path& root, const DemoModelNumbers& numbers)
{
    bool ok = true;
    const std::filesystem::path models = root / "models";
    const std::filesystem::path tex = root / "textures" / "models";
    // Soldiers: the fallback and the two sides' models with their level-of-detail variants.
    ok = WriteClump(models / "22001.dff", MakeDemoSoldier("us_skin_export")) && ok;
    ok = WriteAnim(models / "22001.anm", MakeDemoSoldierAnimation(SoldierMove::Walk, 1.0f)) && ok;
    for (const char* suffix : {"", "n", "p", "r", "u"})
    {
        ok = WriteClump(models / "unit_dff" / ("1001" + std::string(suffix) + ".dff"),
                        MakeDemoSoldier("us_skin_export")) &&
             ok;
        ok = WriteClump(models / "unit_dff" / ("12001" + std::string(suffix) + ".dff"),
                        MakeDemoSoldier("ge_skin_export")) &&
             ok;
    }
    // Rifle animations: rest, walk, turns, fire, death and the three turn durations.
    const struct
    {
        int number;
        SoldierMove move;
        float duration;
    } rifle[] = {{1, SoldierMove::Rest, 1.0f},  {2, SoldierMove::Walk, 1.0f},  {4, SoldierMove::Turn, 0.6f},
                 {5, SoldierMove::Turn, 0.6f},  {10, SoldierMove::Fire, 0.8f}, {12, SoldierMove::Death, 1.5f},
                 {31, SoldierMove::Turn, 0.8f}, {50, SoldierMove::Turn, 0.5f}};
    // Every other relative index the selection can ask for gets a file of its own in the rifle
    // and submachine-gun folders, so no request falls back to 22001.anm.
    const int asked[] = {3,   6,   8,   9,   11,  13,  14,  15,  17,  18,  19,  20,  21,  22,  23,  24,  25,
                         26,  27,  28,  29,  30,  32,  33,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,
                         45,  46,  47,  48,  51,  53,  54,  56,  57,  58,  59,  60,  61,  63,  64,  66,  100,
                         103, 106, 109, 110, 111, 112, 113, 114, 121, 122, 123, 138, 139, 140, 141, 142, 143};
    for (int rel : asked)
    {
        const SoldierMove move =
            (rel >= 12 && rel <= 13) || rel == 35 || rel == 39 || rel == 46       ? SoldierMove::Death
            : (rel == 28 || rel == 44)                                            ? SoldierMove::Fire
            : (rel == 15 || rel == 19 || rel == 25 || (rel >= 138 && rel <= 143)) ? SoldierMove::Walk
            : (rel == 30 || rel == 51)                                            ? SoldierMove::Turn
                                                                                  : SoldierMove::Rest;
        ok =
            WriteAnim(models / "rifle" / (Number3(rel) + ".anm"), MakeDemoSoldierAnimation(move, 1.0f)) && ok;
    }
    for (int rel = 1; rel <= 143; ++rel)
        if (rel <= 13 || std::find(std::begin(asked), std::end(asked), rel) != std::end(asked))
            ok =
                WriteAnim(models / "sub" / (Number3(500 + rel) + ".anm"),
                          MakeDemoSoldierAnimation(rel == 2 ? SoldierMove::Walk : SoldierMove::Rest, 1.0f)) &&
                ok;
    // Wounds and random rests share a few files each: one per stance range.
    for (int rel = 67; rel <= 96; ++rel)
        ok = WriteAnim(models / "rifle" / (Number3(rel) + ".anm"),
                       MakeDemoSoldierAnimation(SoldierMove::Rest, 0.8f)) &&
             ok;
    for (int rel = 124; rel <= 137; ++rel)
        ok = WriteAnim(models / "rifle" / (Number3(rel) + ".anm"),
                       MakeDemoSoldierAnimation(SoldierMove::Rest, 2.0f)) &&
             ok;
    for (const auto& r : rifle)
    {
        ok = WriteAnim(models / "rifle" / (Number3(r.number) + ".anm"),
                       MakeDemoSoldierAnimation(r.move, r.duration)) &&
             ok;
        ok = WriteAnim(models / "rifle" / (Number3(r.number) + "b.anm"), MakeDemoSecondAnimation()) && ok;
    }
    // The second model.
    ok = WriteClump(models / "22002.dff", MakeDemoSecondModel()) && ok;
    ok = WriteAnim(models / "22002.anm", MakeDemoSecondAnimation()) && ok;
    ok = WriteClump(models / "unit_dff" / "26666.dff", MakeDemoSecondModel()) && ok;
    ok = WriteClump(models / "vehicle" / "26666.dff", MakeDemoSecondModel()) && ok;
    // Vehicles and their animation blocks (30 each).
    ok = WriteClump(models / "vehicle" / (std::to_string(numbers.tankModel) + ".dff"), MakeDemoTank()) && ok;
    ok = WriteClump(models / "vehicle" / (std::to_string(numbers.tankDamagedModel) + ".dff"),
                    MakeDemoTank({150, 140, 130, 255})) &&
         ok;
    ok = WriteClump(models / "vehicle" / (std::to_string(numbers.tankWreckModel) + ".dff"),
                    MakeDemoTank({45, 40, 38, 255})) &&
         ok;
    ok = WriteClump(models / "vehicle" / (std::to_string(numbers.gunModel) + ".dff"), MakeDemoGun()) && ok;
    for (int i = 0; i < 30; ++i)
    {
        const int kind = i + 1;  // relative index: 1 rest, 2 move, 4/5 turn, 10 fire
        ok = WriteAnim(models / "vehicle" / (Number3(numbers.tankAnimFirst + i) + ".anm"),
                       MakeDemoTankAnimation(kind)) &&
             ok;
        ok = WriteAnim(models / "vehicle" / (Number3(numbers.gunAnimFirst + i) + ".anm"),
                       MakeDemoGunAnimation(kind)) &&
             ok;
    }
    // Textures: uniforms by side and skin digit, faces, vehicle paint.
    ok = WriteBytes(tex / "us_skin_export.bmp", Texture(90, 110, 60)) && ok;
    ok = WriteBytes(tex / "ge_skin_export.bmp", Texture(100, 105, 100)) && ok;
    for (int i = 0; i < 6; ++i)
    {
        const auto shade = static_cast<std::uint8_t>(i * 8);
        ok = WriteBytes(tex / ("us_skin_expor" + std::to_string(i) + ".bmp"),
                        Texture(static_cast<std::uint8_t>(90 + shade), 110, 60)) &&
             ok;
        ok = WriteBytes(tex / ("ge_skin_expor" + std::to_string(i) + ".bmp"),
                        Texture(static_cast<std::uint8_t>(100 + shade), 105, 100)) &&
             ok;
    }
    ok = WriteBytes(tex / "Hb_face_export.bmp", Texture(230, 190, 160)) && ok;
    ok = WriteBytes(tex / "Hb_face_expor1.bmp", Texture(210, 170, 140)) && ok;
    ok = WriteBytes(tex / "Hb_face_expor2.bmp", Texture(170, 130, 100)) && ok;
    ok = WriteBytes(tex / "tank_hull.bmp", Texture(80, 100, 50)) && ok;
    ok = WriteBytes(tex / "tank_wheel.bmp", Texture(50, 50, 50)) && ok;
    ok = WriteBytes(tex / "gun_steel.bmp", Texture(110, 110, 100)) && ok;
    return ok;
}

}  // namespace demodata
