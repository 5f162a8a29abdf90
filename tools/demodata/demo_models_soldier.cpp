#include "demodata/demo_models_soldier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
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

// ---- the skeleton ----

enum Bone : int
{
    kPelvis = 0,
    kChest = 1,
    kNeck = 2,
    kHead = 3,
    kLeftUpperArm = 4,
    kLeftForearm = 5,
    kLeftHand = 6,
    kRightUpperArm = 7,
    kRightForearm = 8,
    kRightHand = 9,
    kLeftThigh = 10,
    kLeftCalf = 11,
    kWeapon = 12,
    kFlash = 13,
    kRightThigh = 14,
    kRightCalf = 15,
    kLeftFoot = 16,
    kRightFoot = 17,
    kPack = 18,
    kHelmet = 19,
    kHeavyWeapon = 20,
    kHeavyFlash = 21,
    kBelt = 22,
    kCanteen = 23,
};

// Bind positions (the joints) and the bone each hangs from in the hierarchy: every bone
// hangs from the pelvis but the flashes, which hang from their weapons.
const V3 kBind[kSoldierNodes] = {
    {0, 0.95f, 0},          // pelvis
    {0, 1.08f, 0},          // chest: the spine's foot
    {0, 1.47f, 0},          // neck
    {0, 1.56f, 0},          // head
    {0.225f, 1.44f, 0},     // left shoulder
    {0.235f, 1.17f, 0},     // left elbow
    {0.24f, 0.92f, 0},      // left wrist
    {-0.225f, 1.44f, 0},    // right shoulder
    {-0.235f, 1.17f, 0},    // right elbow
    {-0.24f, 0.92f, 0},     // right wrist
    {0.1f, 0.92f, 0},       // left hip
    {0.1f, 0.5f, 0},        // left knee
    {-0.12f, 1.2f, 0.22f},  // the rifle's grip
    {-0.12f, 1.2f, 1.0f},   // its muzzle
    {-0.1f, 0.92f, 0},      // right hip
    {-0.1f, 0.5f, 0},       // right knee
    {0.1f, 0.09f, 0},       // left ankle
    {-0.1f, 0.09f, 0},      // right ankle
    {0, 1.3f, -0.17f},      // pack
    {0, 1.7f, 0},           // helmet
    {-0.12f, 1.2f, 0.22f},  // the submachine gun's grip
    {-0.12f, 1.2f, 0.68f},  // its muzzle
    {0, 1.04f, 0},          // belt
    {0, 1.0f, 0},           // canteen or gas-mask canister
};
int HierarchyParent(int bone)
{
    if (bone == kFlash) return kWeapon;
    if (bone == kHeavyFlash) return kHeavyWeapon;
    return bone == kPelvis ? -1 : kPelvis;
}
// The bone each is carried by when posing (the kinematic chain).
int ChainParent(int bone)
{
    switch (bone)
    {
        case kPelvis:
            return -1;
        case kNeck:
        case kLeftUpperArm:
        case kRightUpperArm:
        case kPack:
        case kWeapon:
        case kHeavyWeapon:
            return kChest;
        case kHead:
            return kNeck;
        case kHelmet:
            return kHead;
        case kLeftForearm:
            return kLeftUpperArm;
        case kLeftHand:
            return kLeftForearm;
        case kRightForearm:
            return kRightUpperArm;
        case kRightHand:
            return kRightForearm;
        case kLeftCalf:
            return kLeftThigh;
        case kLeftFoot:
            return kLeftCalf;
        case kRightCalf:
            return kRightThigh;
        case kRightFoot:
            return kRightCalf;
        case kFlash:
            return kWeapon;
        case kHeavyFlash:
            return kHeavyWeapon;
        default:
            return kPelvis;  // chest, thighs, belt, canteen
    }
}

// Materials of a figure, in order.
enum Material : int
{
    kUniform = 0,  // the skin texture the game patches
    kFace = 1,     // the face texture the game patches (hands too)
    kGear = 2,     // helmet and webbing of the side
    kBoots = 3,
    kWood = 4,
    kMetal = 5,
    kMuzzle = 6,
};

// The hands and the neck show the face texture's cheek, not its eyes.
constexpr std::array<float, 4> kSkinPatch{0.02f, 0.8f, 0.18f, 0.98f};

void Weapon(SkinMesh& m, SoldierWeapon weapon, bool german, int bone, int flashBone, int detail)
{
    // Built along +Z from the grip (the bone) to the muzzle (the flash bone).
    const V3 g = kBind[bone];
    const float muzzle = kBind[flashBone].z - g.z;
    auto at = [&](float x, float y, float z) { return Add(g, V3{x, y, z}); };
    const int sides = detail >= 2 ? 4 : 6;
    switch (weapon)
    {
        case SoldierWeapon::Rifle:
            // Stock and fore-end in wood, the receiver and barrel in steel.
            m.Box(at(-0.022f, -0.09f, -0.32f), at(0.022f, 0.0f, -0.04f), kWood, bone);
            m.Box(at(-0.02f, -0.035f, -0.04f), at(0.02f, 0.015f, muzzle - 0.2f), kWood, bone);
            m.Box(at(-0.017f, 0.0f, -0.06f), at(0.017f, 0.04f, 0.14f), kMetal, bone);
            m.Bar(at(0, 0.02f, 0.1f), at(0, 0.02f, muzzle), 0.011f, 0.009f, sides, kMetal, bone);
            if (german && detail < 2)
                m.Box(at(-0.055f, 0.02f, 0.0f), at(-0.017f, 0.035f, 0.02f), kMetal, bone);
            break;
        case SoldierWeapon::MachineGun:
            if (german)
            {
                // MG 42: a long square receiver, the perforated jacket round the barrel, a black stock.
                m.Box(at(-0.03f, -0.1f, -0.38f), at(0.03f, 0.0f, -0.05f), kMetal, bone);
                m.Box(at(-0.035f, -0.03f, -0.05f), at(0.035f, 0.05f, 0.3f), kMetal, bone);
                m.Bar(at(0, 0.02f, 0.3f), at(0, 0.02f, muzzle - 0.04f), 0.03f, 0.03f, sides, kMetal, bone);
                m.Bar(at(0, 0.02f, muzzle - 0.05f), at(0, 0.02f, muzzle), 0.02f, 0.025f, sides, kMetal, bone);
                // The bipod folded forward and the belt hanging from the feed.
                m.Bar(at(0.02f, 0.0f, 0.5f), at(0.05f, -0.14f, 0.62f), 0.008f, 0.008f, 3, kMetal, bone);
                m.Bar(at(-0.02f, 0.0f, 0.5f), at(-0.05f, -0.14f, 0.62f), 0.008f, 0.008f, 3, kMetal, bone);
                m.Box(at(0.035f, -0.1f, 0.0f), at(0.05f, 0.02f, 0.18f), kGear, bone);
            }
            else
            {
                // An automatic rifle: wooden stock, steel receiver with its box magazine, a bipod.
                m.Box(at(-0.025f, -0.1f, -0.36f), at(0.025f, 0.0f, -0.04f), kWood, bone);
                m.Box(at(-0.028f, -0.04f, -0.04f), at(0.028f, 0.04f, 0.32f), kMetal, bone);
                m.Box(at(-0.02f, -0.14f, 0.05f), at(0.02f, -0.04f, 0.14f), kMetal, bone);
                m.Box(at(-0.022f, -0.03f, 0.32f), at(0.022f, 0.02f, 0.5f), kWood, bone);
                m.Bar(at(0, 0.02f, 0.3f), at(0, 0.02f, muzzle), 0.013f, 0.013f, sides, kMetal, bone);
                m.Bar(at(0.015f, 0.0f, muzzle - 0.12f), at(0.05f, -0.16f, muzzle - 0.02f), 0.007f, 0.007f, 3,
                      kMetal, bone);
                m.Bar(at(-0.015f, 0.0f, muzzle - 0.12f), at(-0.05f, -0.16f, muzzle - 0.02f), 0.007f, 0.007f,
                      3, kMetal, bone);
            }
            break;
        case SoldierWeapon::Submachine:
            if (german)
            {
                // MP 40: all steel, a folding stock and the long magazine under it.
                m.Box(at(-0.02f, -0.03f, -0.06f), at(0.02f, 0.03f, 0.2f), kMetal, bone);
                m.Bar(at(0, 0.01f, 0.2f), at(0, 0.01f, muzzle), 0.012f, 0.01f, sides, kMetal, bone);
                m.Box(at(-0.012f, -0.22f, 0.08f), at(0.012f, -0.03f, 0.12f), kMetal, bone);
                m.Box(at(-0.006f, -0.06f, -0.3f), at(0.006f, -0.02f, -0.06f), kMetal, bone);
                m.Box(at(-0.018f, -0.1f, -0.02f), at(0.018f, -0.03f, 0.02f), kWood, bone);
            }
            else
            {
                // A Thompson: wooden stock and grips, steel receiver, a drum under it.
                m.Box(at(-0.022f, -0.09f, -0.3f), at(0.022f, 0.0f, -0.05f), kWood, bone);
                m.Box(at(-0.022f, -0.025f, -0.05f), at(0.022f, 0.035f, 0.22f), kMetal, bone);
                m.Bar(at(0, 0.01f, 0.22f), at(0, 0.01f, muzzle), 0.013f, 0.013f, sides, kMetal, bone);
                m.Box(at(-0.015f, -0.1f, 0.14f), at(0.015f, -0.025f, 0.19f), kWood, bone);
                m.Bar(at(0, -0.08f, 0.05f), at(0, -0.08f, 0.1f), 0.065f, 0.065f, sides, kMetal, bone);
            }
            break;
    }
    m.Star(kBind[flashBone], 0.07f, kMuzzle, flashBone);
}

}  // namespace

kit::Clump* MakeSoldierFigure(const std::string& skinName, SoldierWeapon weapon, int detail)
{
    const bool german = skinName.rfind("ge_", 0) == 0;
    detail = std::clamp(detail, 0, 4);
    const int sides = detail == 0 ? 8 : detail <= 2 ? 6 : 4;
    const int rings = detail == 0 ? 6 : detail <= 2 ? 4 : 3;
    SkinMesh m;

    // The body: hips, a chest that widens to the shoulders, neck and head.
    m.Box({-0.155f, 0.84f, -0.11f}, {0.155f, 1.06f, 0.11f}, kUniform, kPelvis);
    m.Box({-0.18f, 1.06f, -0.115f}, {0.18f, 1.3f, 0.12f}, kUniform, kChest);
    m.Box({-0.205f, 1.3f, -0.12f}, {0.205f, 1.47f, 0.12f}, kUniform, kChest);
    if (detail < 3)
    {
        // The collar: a German's dark green, an American's of his shirt.
        m.Box({-0.085f, 1.44f, -0.07f}, {0.085f, 1.5f, 0.07f}, german ? kGear : kUniform, kChest);
    }
    m.Bar({0, 1.47f, 0}, {0, 1.58f, 0.005f}, 0.05f, 0.048f, sides, kFace, kNeck);
    m.Ellipsoid({0, 1.665f, 0.012f}, {0.092f, 0.112f, 0.104f}, rings, sides * 2, kFace, kHead);

    // Helmets: the round M1 with its narrow brim; the German helmet's flared skirt,
    // deep over the ears and the neck, with a short peak in front.
    if (german)
    {
        m.Ellipsoid({0, 1.7f, -0.005f}, {0.128f, 0.112f, 0.138f}, rings, sides * 2, kGear, kHelmet, 0.0f,
                    1.0f);
        m.Band(
            {0, 1.7f, -0.005f}, 0.128f, 0.0f, sides * 2,
            [](float t, float& r, float& y)
            {
                const float front = std::max(0.0f, std::cos(t));  // 1 in front, 0 at the sides and back
                r = 0.162f - 0.022f * front;
                y = -0.085f + 0.055f * front * front;
            },
            kGear, kHelmet);
    }
    else
    {
        m.Ellipsoid({0, 1.69f, 0.0f}, {0.138f, 0.118f, 0.148f}, rings, sides * 2, kGear, kHelmet, 0.0f, 1.0f);
        m.Band(
            {0, 1.69f, 0.0f}, 0.138f, 0.0f, sides * 2,
            [](float, float& r, float& y)
            {
                r = 0.158f;
                y = -0.018f;
            },
            kGear, kHelmet);
    }

    // Arms: sleeves to the wrists, bare hands.
    for (int s : {1, -1})
    {
        const int upper = s > 0 ? kLeftUpperArm : kRightUpperArm, fore = s > 0 ? kLeftForearm : kRightForearm,
                  hand = s > 0 ? kLeftHand : kRightHand;
        m.Bar(kBind[upper], kBind[fore], 0.058f, 0.05f, sides, kUniform, upper);
        m.Bar(kBind[fore], Add(kBind[hand], {0, 0.02f, 0}), 0.05f, 0.042f, sides, kUniform, fore);
        const V3 w = kBind[hand];
        m.Box({w.x - 0.03f, w.y - 0.1f, w.z - 0.04f}, {w.x + 0.03f, w.y, w.z + 0.045f}, kFace, hand,
              kSkinPatch);
    }

    // Legs: trousers, then leggings over the boots (American) or tall jackboots (German).
    for (int s : {1, -1})
    {
        const int thigh = s > 0 ? kLeftThigh : kRightThigh, calf = s > 0 ? kLeftCalf : kRightCalf,
                  foot = s > 0 ? kLeftFoot : kRightFoot;
        m.Bar(kBind[thigh], kBind[calf], 0.078f, 0.062f, sides, kUniform, thigh);
        const V3 knee = kBind[calf], ankle = kBind[foot];
        if (german)
        {
            m.Bar(knee, Lerp(knee, ankle, 0.25f), 0.06f, 0.058f, sides, kUniform, calf);
            m.Bar(Lerp(knee, ankle, 0.25f), ankle, 0.062f, 0.052f, sides, kBoots, calf);
        }
        else
        {
            m.Bar(knee, Lerp(knee, ankle, 0.45f), 0.06f, 0.055f, sides, kUniform, calf);
            m.Bar(Lerp(knee, ankle, 0.45f), ankle, 0.058f, 0.052f, sides, kGear, calf);
        }
        m.Box({ankle.x - 0.05f, 0.0f, -0.07f}, {ankle.x + 0.05f, 0.1f, 0.16f}, kBoots, foot);
    }

    // Equipment: the belt with its pouches, the pack, and a canteen (US) or the fluted
    // gas-mask canister (German) at the hip.
    m.Box({-0.175f, 1.0f, -0.125f}, {0.175f, 1.07f, 0.13f}, german ? kBoots : kGear, kBelt);
    if (detail < 3)
    {
        for (float x : {-0.1f, 0.1f})
            m.Box({x - 0.055f, 0.97f, 0.12f}, {x + 0.055f, 1.07f, 0.17f}, german ? kBoots : kGear, kBelt);
        m.Box({-0.13f, 1.16f, -0.21f}, {0.13f, 1.4f, -0.115f}, kGear, kPack);
        if (german)
            m.Bar({0.12f, 0.86f, -0.2f}, {0.1f, 1.12f, -0.17f}, 0.058f, 0.058f, sides, kGear, kCanteen);
        else
            m.Box({-0.2f, 0.9f, -0.07f}, {-0.15f, 1.03f, 0.05f}, kGear, kCanteen);
    }

    // The weapon the model holds, and the empty other weapon bone's flash.
    if (weapon == SoldierWeapon::Submachine)
        Weapon(m, weapon, german, kHeavyWeapon, kHeavyFlash, detail);
    else
        Weapon(m, weapon, german, kWeapon, kFlash, detail);

    // One skinned atomic on the hierarchy of 24 frames.
    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    clump->SetFrame(root);
    std::vector<kit::Frame*> frames(kSoldierNodes);
    for (int i = 0; i < kSoldierNodes; ++i)
    {
        const int parent = HierarchyParent(i);
        frames[static_cast<std::size_t>(i)] = kit::FrameCreate();
        kit::FrameTranslate(frames[static_cast<std::size_t>(i)],
                            parent < 0 ? kBind[i] : Sub(kBind[i], kBind[parent]), kit::Combine::Replace);
        kit::FrameAddChild(parent < 0 ? root : frames[static_cast<std::size_t>(parent)],
                           frames[static_cast<std::size_t>(i)]);
    }
    MakeModelHierarchy(frames.front());

    kit::Geometry* g = kit::GeometryCreate(static_cast<int>(m.positions.size()));
    g->flags = kit::kGeometryPositions | kit::kGeometryNormals | kit::kGeometryLight |
               kit::kGeometryTextured | kit::kGeometryModulateColor;
    g->morphTargets[0].positions = m.positions;
    g->morphTargets[0].normals = m.normals;
    g->texCoords.push_back(m.uvs);
    g->triangles = m.triangles;
    const std::string gear = german ? "ge_gear" : "us_gear", boots = german ? "ge_boots" : "us_boots";
    for (const std::string& texture :
         {skinName, std::string("Hb_face_export"), gear, boots, std::string("weapon_wood"),
          std::string("weapon_metal"), std::string("muzzle_flash")})
    {
        auto mat = std::make_unique<kit::Material>();
        mat->textureName = texture;
        mat->color = {255, 255, 255, 255};
        // The men take the light as fully as the ground does: upright, they face
        // the sun at a slant, and with less they read as dark shapes on the grass.
        mat->ambient = 1.0f;
        mat->diffuse = 1.0f;
        g->materials.push_back(std::move(mat));
    }
    kit::GeometryComputeBounds(g);
    auto skin = std::make_unique<kit::Skin>();
    skin->boneCount = kSoldierNodes;
    skin->maxWeights = 1;
    for (int i = 0; i < kSoldierNodes; ++i) skin->usedBones.push_back(static_cast<std::uint8_t>(i));
    for (std::uint8_t b : m.bones)
    {
        skin->boneIndices.push_back({b, 0, 0, 0});
        skin->weights.push_back({1, 0, 0, 0});
    }
    for (const V3& b : kBind) skin->inverseBind.push_back(kit::MatrixTranslation(Mul(b, -1)));
    g->skin = std::move(skin);
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = root;
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    a->flags = 5;
    kit::ClumpAddAtomic(clump, a);
    return clump;
}

// ---- poses ----

namespace
{
// A whole pose in model space: every bone's rotation (from its bind pose) and joint position.
struct Pose
{
    std::array<Quat, kSoldierNodes> q{};
    std::array<V3, kSoldierNodes> p{};
};

// How a figure holds its weapon.
enum class Hold
{
    Ready,     // low, across the body, muzzle forward and down
    Aim,       // at the shoulder, level
    Port,      // slanted across the chest, for walking
    Overhead,  // gone: both hands up (the game also hides the weapon)
    Thrust,    // lunging forward with it (close combat)
    Dropped,   // falling out of the hands
    Throw,     // in the left hand while the right throws a grenade
};

// Joint angles of one moment, in degrees.
struct Params
{
    V3 pelvis{0, 0, 0};   // offset of the pelvis from its standing place
    float bodyPitch = 0;  // the whole figure tipped forward (prone: 90)
    float bodyRoll = 0;   // and over to its left side
    float spinePitch = 4, spineYaw = 0, spineRoll = 0;
    float headPitch = 0, headYaw = 0;
    float hip[2] = {0, 0};     // thigh swing forward, left and right
    float hipOut[2] = {3, 3};  // thigh spread outward
    float knee[2] = {0, 0};    // bend
    float ankle[2] = {0, 0};   // toes up
    Hold hold = Hold::Ready;
    float recoil = 0;       // 0..1
    float reload = 0;       // 0..1: the left hand goes to the belt and back
    V3 throwHand{0, 0, 0};  // right hand's place while throwing (chest space)
    float dropped = 0;      // 0..1 how far the weapon has fallen away
};

// The pose of the figure for a set of joint angles; the arms reach for the weapon.
Pose Solve(const Params& k, SoldierWeapon weapon)
{
    Pose pose;
    std::array<Quat, kSoldierNodes> local{};
    local[kPelvis] = Mul(AxisAngle({1, 0, 0}, k.bodyPitch), AxisAngle({0, 0, 1}, k.bodyRoll));
    local[kChest] = Joint(k.spinePitch, k.spineYaw, k.spineRoll);
    local[kHead] = Joint(k.headPitch, k.headYaw);
    for (int s = 0; s < 2; ++s)
    {
        // Thighs swing forward with a negative turn about X (their foot end goes to +Z).
        const float out = s == 0 ? k.hipOut[0] : -k.hipOut[1];
        local[s == 0 ? kLeftThigh : kRightThigh] = Joint(-k.hip[s], 0, out);
        local[s == 0 ? kLeftCalf : kRightCalf] = Joint(k.knee[s]);
        local[s == 0 ? kLeftFoot : kRightFoot] = Joint(-k.ankle[s]);
    }

    // Forward kinematics along the chains (the arms are placed after the weapon).
    auto place = [&](int b)
    {
        const int c = ChainParent(b);
        if (c < 0)
        {
            pose.q[b] = local[b];
            pose.p[b] = Add(kBind[b], k.pelvis);
            return;
        }
        pose.q[b] = Mul(pose.q[c], local[b]);
        pose.p[b] = Add(pose.p[c], Rotate(pose.q[c], Sub(kBind[b], kBind[c])));
    };
    for (int b : {kPelvis, kChest, kNeck, kHead, kHelmet, kLeftThigh, kLeftCalf, kLeftFoot, kRightThigh,
                  kRightCalf, kRightFoot, kPack, kBelt, kCanteen})
        place(b);

    // The weapon in chest space: grip place and turn for each hold.
    const bool heavy = weapon == SoldierWeapon::Submachine;
    const int wb = heavy ? kHeavyWeapon : kWeapon;
    V3 grip{-0.12f, 0.12f, 0.24f};
    Quat turn = Joint(14, 22);  // muzzle down and across to the left
    switch (k.hold)
    {
        case Hold::Ready:
            break;
        case Hold::Port:
            grip = {-0.1f, 0.16f, 0.22f};
            turn = Joint(-22, 28);
            break;
        case Hold::Aim:
            grip = {-0.13f, 0.28f, 0.22f};
            turn = Joint(0, 2);
            break;
        case Hold::Overhead:
            grip = {-0.12f, 0.12f, 0.24f};
            turn = Joint(80, 0);
            break;
        case Hold::Thrust:
            grip = {-0.08f, 0.2f, 0.45f};
            turn = Joint(-5, 6);
            break;
        case Hold::Dropped:
            break;
        case Hold::Throw:
            grip = {0.18f, 0.05f, 0.2f};
            turn = Joint(40, -10);
            break;
    }
    if (k.recoil > 0)
    {
        grip = Add(grip, {0, 0.015f * k.recoil, -0.06f * k.recoil});
        turn = Mul(turn, Joint(-5 * k.recoil));
    }
    if (k.reload > 0)
    {
        const float r = std::sin(k.reload * kPi);
        grip = Add(grip, {0.04f * r, -0.08f * r, -0.04f * r});
        turn = Mul(turn, Joint(18 * r, 0, -30 * r));
    }
    // The chest's spine foot is the reference; the grip offset is from the chest joint. Lying
    // down, the weapon points ahead along the ground in front of the face instead.
    const Quat chestQ = pose.q[kChest];
    const V3 chestP = pose.p[kChest];
    const bool prone = k.bodyPitch > 45;
    Quat holdQ = Mul(chestQ, turn);
    V3 holdP = Add(chestP, Rotate(chestQ, grip));
    if (prone)
    {
        const float kick = k.recoil;
        holdQ = Mul(Joint(-4 - 4 * kick, 3 + k.spineYaw * 0.5f),
                    k.reload > 0 ? Joint(0, 0, -30 * std::sin(k.reload * kPi)) : Quat{});
        holdP = Add(chestP, {-0.1f, 0.16f, 0.44f - 0.05f * kick});
    }
    for (int b : {kWeapon, kHeavyWeapon})
    {
        pose.q[b] = holdQ;
        pose.p[b] = holdP;
        if (k.dropped > 0)
        {
            // Falling away to the right and down to the ground.
            pose.p[b] =
                Lerp(pose.p[b], {pose.p[kPelvis].x - 0.35f, 0.05f, pose.p[kPelvis].z + 0.3f}, k.dropped);
            pose.q[b] = Nlerp(pose.q[b], Joint(0, 70, 88), k.dropped);
        }
    }
    pose.q[kFlash] = pose.q[kWeapon];
    pose.p[kFlash] = Add(pose.p[kWeapon], Rotate(pose.q[kWeapon], Sub(kBind[kFlash], kBind[kWeapon])));
    pose.q[kHeavyFlash] = pose.q[kHeavyWeapon];
    pose.p[kHeavyFlash] =
        Add(pose.p[kHeavyWeapon], Rotate(pose.q[kHeavyWeapon], Sub(kBind[kHeavyFlash], kBind[kHeavyWeapon])));

    // Hand targets: the right on the grip, the left on the fore-end.
    const float foreEnd = weapon == SoldierWeapon::Submachine   ? 0.16f
                          : weapon == SoldierWeapon::MachineGun ? 0.4f
                                                                : 0.34f;
    V3 rightTarget = Add(pose.p[wb], Rotate(pose.q[wb], {0, -0.04f, 0.0f}));
    V3 leftTarget = Add(pose.p[wb], Rotate(pose.q[wb], {0, -0.035f, foreEnd}));
    if (k.hold == Hold::Overhead)
    {
        rightTarget = Add(chestP, Rotate(chestQ, {-0.28f, 0.86f, 0.02f}));
        leftTarget = Add(chestP, Rotate(chestQ, {0.28f, 0.86f, 0.02f}));
    }
    if (k.hold == Hold::Throw)
    {
        rightTarget = Add(chestP, Rotate(chestQ, k.throwHand));
        leftTarget = Add(pose.p[wb], Rotate(pose.q[wb], {0, -0.04f, 0.0f}));
    }
    if (k.reload > 0)
    {
        const float r = std::sin(k.reload * kPi);
        leftTarget = Lerp(leftTarget, Add(chestP, Rotate(chestQ, {0.05f, -0.05f, 0.2f})), r);
    }
    if (k.hold == Hold::Dropped || k.dropped > 0)
    {
        // Arms fall loose by the body as the weapon goes.
        const V3 looseL = Add(chestP, Rotate(chestQ, {0.3f, -0.2f, 0.1f}));
        const V3 looseR = Add(chestP, Rotate(chestQ, {-0.3f, -0.2f, 0.1f}));
        leftTarget = Lerp(leftTarget, looseL, std::max(k.dropped, k.hold == Hold::Dropped ? 1.0f : 0.0f));
        rightTarget = Lerp(rightTarget, looseR, std::max(k.dropped, k.hold == Hold::Dropped ? 1.0f : 0.0f));
    }

    // Two-bone reach for each arm, the elbow pointing down and out.
    for (int s = 0; s < 2; ++s)
    {
        const int upper = s == 0 ? kLeftUpperArm : kRightUpperArm,
                  fore = s == 0 ? kLeftForearm : kRightForearm, hand = s == 0 ? kLeftHand : kRightHand;
        const V3 shoulder = Add(chestP, Rotate(chestQ, Sub(kBind[upper], kBind[kChest])));
        const float a = Length(Sub(kBind[fore], kBind[upper])), b = Length(Sub(kBind[hand], kBind[fore]));
        const V3 target = s == 0 ? leftTarget : rightTarget;
        V3 toTarget = Sub(target, shoulder);
        float d = std::clamp(Length(toTarget), std::fabs(a - b) + 0.01f, a + b - 0.002f);
        const V3 dir = Unit(toTarget);
        const V3 pole = prone ? V3{s == 0 ? 0.7f : -0.7f, -1.0f, -0.2f}
                              : Rotate(chestQ, {s == 0 ? 0.6f : -0.6f, -1.0f, -0.2f});
        V3 perp = Sub(pole, Mul(dir, Dot(pole, dir)));
        perp = Unit(perp);
        const float cosA = std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0f, 1.0f);
        const float sinA = std::sqrt(1 - cosA * cosA);
        const V3 elbow = Add(shoulder, Add(Mul(dir, a * cosA), Mul(perp, a * sinA)));
        const V3 wrist = Add(shoulder, Mul(dir, d));
        pose.q[upper] = Between({0, -1, 0}, Sub(elbow, shoulder));
        pose.p[upper] = shoulder;
        pose.q[fore] = Between({0, -1, 0}, Sub(wrist, elbow));
        pose.p[fore] = elbow;
        pose.q[hand] = pose.q[fore];
        pose.p[hand] = wrist;
    }
    return pose;
}

Pose Blend(const Pose& a, const Pose& b, float t)
{
    Pose r;
    for (int i = 0; i < kSoldierNodes; ++i)
    {
        r.q[i] = Nlerp(a.q[i], b.q[i], t);
        r.p[i] = Lerp(a.p[i], b.p[i], t);
    }
    return r;
}

// ---- the base pose of each stance ----

Params Standing()
{
    Params k;
    k.spinePitch = 4;
    return k;
}

Params Crouched()
{
    // On the right knee, the left foot planted ahead, leaning forward over the weapon.
    Params k;
    k.pelvis = {0, -0.4f, -0.05f};
    k.spinePitch = 18;
    k.headPitch = -12;
    k.hip[0] = 78;
    k.knee[0] = 82;
    k.ankle[0] = 6;
    k.hip[1] = 8;
    k.knee[1] = 105;
    k.ankle[1] = -50;
    return k;
}

Params Prone()
{
    // Flat on his front, legs a little apart, head up to look forward over the weapon.
    Params k;
    k.pelvis = {0, -0.8f, 0};
    k.bodyPitch = 90;
    k.spinePitch = -6;
    k.headPitch = -70;
    k.hipOut[0] = k.hipOut[1] = 9;
    k.ankle[0] = k.ankle[1] = -60;
    k.hold = Hold::Aim;
    return k;
}

Params Base(int stance)
{
    return stance == 0 ? Prone() : stance == 1 ? Crouched() : Standing();
}

// ---- clips ----

enum class Motion
{
    Rest,
    LookAround,
    Walk,
    Run,
    CrouchWalk,
    Crawl,
    WalkEnd,
    Turn,
    IntoAim,
    HoldAim,
    Fire,
    AimEnd,
    Reload,
    Grenade,
    Wound,
    Cower,
    Surrender,
    Death,
    DeathBack,
    ToProne,
    FromProne,
    ToCrouch,
    ToStand,
    CloseCombat,
    Vault,
    DropDown,
    ClimbUp,
};

struct ClipKind
{
    int stance;
    Motion motion;
};

ClipKind KindOf(int rel)
{
    switch (rel)
    {
        case 2:
        case 14:
            return {1, Motion::CrouchWalk};
        case 138:
        case 139:
            return {1, Motion::CrouchWalk};
        case 19:
        case 18:
            return {2, Motion::Walk};
        case 140:
        case 141:
            return {2, Motion::Run};
        case 15:
        case 24:
        case 25:
        case 142:
        case 143:
            return {0, Motion::Crawl};
        case 3:
            return {1, Motion::WalkEnd};
        case 20:
            return {2, Motion::WalkEnd};
        case 26:
            return {0, Motion::WalkEnd};
        case 4:
        case 5:
            return {1, Motion::Turn};
        case 30:
        case 31:
            return {0, Motion::Turn};
        case 50:
        case 51:
            return {2, Motion::Turn};
        case 9:
        case 16:
        case 121:
            return {1, Motion::IntoAim};
        case 27:
        case 122:
            return {0, Motion::IntoAim};
        case 43:
        case 123:
            return {2, Motion::IntoAim};
        case 103:
            return {1, Motion::HoldAim};
        case 100:
            return {0, Motion::HoldAim};
        case 106:
            return {2, Motion::HoldAim};
        case 10:
            return {1, Motion::Fire};
        case 28:
            return {0, Motion::Fire};
        case 44:
            return {2, Motion::Fire};
        case 11:
            return {1, Motion::AimEnd};
        case 29:
            return {0, Motion::AimEnd};
        case 45:
            return {2, Motion::AimEnd};
        case 6:
            return {1, Motion::Reload};
        case 33:
            return {0, Motion::Reload};
        case 47:
            return {2, Motion::Reload};
        case 8:
            return {1, Motion::Grenade};
        case 32:
            return {0, Motion::Grenade};
        case 48:
            return {2, Motion::Grenade};
        case 60:
            return {1, Motion::Cower};
        case 61:
        case 63:
        case 64:
            return {0, Motion::Cower};
        case 109:
        case 110:
            return {1, Motion::Surrender};
        case 111:
        case 112:
            return {0, Motion::Surrender};
        case 113:
        case 114:
            return {2, Motion::Surrender};
        case 12:
            return {1, Motion::DeathBack};
        case 13:
            return {1, Motion::Death};
        case 35:
        case 39:
            return {0, Motion::Death};
        case 46:
            return {2, Motion::Death};
        case 21:
            return {0, Motion::ToProne};
        case 23:
            return {1, Motion::FromProne};
        case 42:
            return {1, Motion::ToCrouch};
        case 40:
            return {2, Motion::ToStand};
        case 36:
        case 37:
        case 38:
        case 66:
            return {1, Motion::CloseCombat};
        case 53:
        case 54:
            return {1, Motion::Vault};
        case 56:
            return {1, Motion::DropDown};
        case 58:
            return {0, Motion::DropDown};
        case 57:
            return {1, Motion::ClimbUp};
        case 59:
            return {0, Motion::ClimbUp};
        case 1:
        case 17:
        case 22:
        case 41:
            return {rel == 22 ? 0 : rel == 41 ? 2 : 1, Motion::Rest};
        default:
            break;
    }
    if (rel >= 67 && rel <= 76) return {1, Motion::Wound};
    if (rel >= 77 && rel <= 86) return {2, Motion::Wound};
    if (rel >= 87 && rel <= 96) return {0, Motion::Wound};
    if (rel >= 124 && rel <= 127) return {1, Motion::LookAround};
    if (rel >= 128 && rel <= 132) return {2, Motion::LookAround};
    if (rel >= 133 && rel <= 137) return {0, Motion::LookAround};
    return {1, Motion::Rest};
}

// Points of the body that can touch the ground, in each bone's bind space: the boots'
// corners, the knees, the hips, the chest, the elbows, the hands and the head.
struct Contact
{
    int bone;
    V3 at;  // model position in the bind pose
};
const Contact kContacts[] = {
    {kLeftFoot, {0.05f, 0.0f, -0.07f}},    {kLeftFoot, {0.15f, 0.0f, 0.16f}},
    {kLeftFoot, {0.05f, 0.0f, 0.16f}},     {kLeftFoot, {0.15f, 0.0f, -0.07f}},
    {kLeftFoot, {0.1f, 0.1f, 0.16f}},      {kLeftFoot, {0.1f, 0.1f, -0.07f}},
    {kRightFoot, {-0.05f, 0.0f, -0.07f}},  {kRightFoot, {-0.15f, 0.0f, 0.16f}},
    {kRightFoot, {-0.05f, 0.0f, 0.16f}},   {kRightFoot, {-0.15f, 0.0f, -0.07f}},
    {kRightFoot, {-0.1f, 0.1f, 0.16f}},    {kRightFoot, {-0.1f, 0.1f, -0.07f}},
    {kLeftCalf, {0.1f, 0.5f, 0.06f}},      {kRightCalf, {-0.1f, 0.5f, 0.06f}},
    {kLeftCalf, {0.1f, 0.5f, -0.06f}},     {kRightCalf, {-0.1f, 0.5f, -0.06f}},
    {kPelvis, {0.0f, 0.84f, 0.11f}},       {kPelvis, {0.0f, 0.84f, -0.11f}},
    {kChest, {0.0f, 1.3f, 0.12f}},         {kChest, {0.0f, 1.3f, -0.12f}},
    {kChest, {0.0f, 1.45f, 0.12f}},        {kPack, {0.0f, 1.3f, -0.21f}},
    {kLeftForearm, {0.235f, 1.17f, 0.0f}}, {kRightForearm, {-0.235f, 1.17f, 0.0f}},
    {kHead, {0.0f, 1.56f, 0.11f}},         {kHelmet, {0.0f, 1.62f, 0.16f}},
};

// Lifts or lowers the whole figure so that the lowest point that can touch the ground does.
Pose Grounded(Pose pose)
{
    float low = 1e9f;
    for (const Contact& c : kContacts)
    {
        const V3 p = Add(pose.p[c.bone], Rotate(pose.q[c.bone], Sub(c.at, kBind[c.bone])));
        low = std::min(low, p.y);
    }
    for (V3& p : pose.p) p.y -= low;
    return pose;
}

Pose ClipPoseFree(int rel, SoldierWeapon weapon, float t);

// The pose of clip `rel` at time t (0..1 of the clip), standing on the ground; vaulting a wall
// and going into or out of a trench leave it on purpose.
Pose ClipPose(int rel, SoldierWeapon weapon, float t)
{
    const Pose pose = ClipPoseFree(rel, weapon, t);
    return rel >= 53 && rel <= 59 ? pose : Grounded(pose);
}

Pose ClipPoseFree(int rel, SoldierWeapon weapon, float t)
{
    const ClipKind kind = KindOf(rel);
    const int stance = kind.stance;
    Params k = Base(stance);
    const float cycle = 2 * kPi * t;
    const float swing = std::sin(cycle);
    const int variant = rel % 4;
    switch (kind.motion)
    {
        case Motion::Rest:
            // Breathing: the chest rises a little.
            k.spinePitch += 1.5f * std::sin(cycle);
            k.headYaw = 4 * std::sin(cycle);
            break;
        case Motion::LookAround:
            k.headYaw = (variant % 2 ? 40.0f : -40.0f) * std::sin(kPi * t);
            k.spineYaw = k.headYaw * 0.3f;
            if (stance == 2 && variant == 2) k.hip[0] = 6 * std::sin(kPi * t);  // weight shifted
            break;
        case Motion::Walk:
        case Motion::Run:
        {
            const bool run = kind.motion == Motion::Run;
            const float amp = run ? 36.0f : 24.0f;
            k.hip[0] = amp * swing;
            k.hip[1] = -amp * swing;
            // The swinging leg bends as it passes under the body.
            k.knee[0] =
                (run ? 20.0f : 8.0f) + (run ? 55.0f : 32.0f) * std::max(0.0f, std::cos(cycle - kPi * 0.5f));
            k.knee[1] =
                (run ? 20.0f : 8.0f) + (run ? 55.0f : 32.0f) * std::max(0.0f, std::cos(cycle + kPi * 0.5f));
            k.ankle[0] = -6 * swing;
            k.ankle[1] = 6 * swing;
            k.pelvis.y = (run ? 0.04f : 0.025f) * std::cos(2 * cycle) - (run ? 0.06f : 0.03f);
            k.spinePitch = run ? 14.0f : 6.0f;
            k.spineYaw = 6 * swing;
            k.hold = Hold::Port;
            break;
        }
        case Motion::CrouchWalk:
        {
            k = Standing();
            k.pelvis = {0, -0.22f, 0};
            k.spinePitch = 26;
            k.headPitch = -18;
            k.hip[0] = 30 + 24 * swing;
            k.hip[1] = 30 - 24 * swing;
            k.knee[0] = 50 + 30 * std::max(0.0f, std::cos(cycle - kPi * 0.5f));
            k.knee[1] = 50 + 30 * std::max(0.0f, std::cos(cycle + kPi * 0.5f));
            k.ankle[0] = k.ankle[1] = 10;
            k.pelvis.y += 0.02f * std::cos(2 * cycle);
            k.hold = Hold::Ready;
            break;
        }
        case Motion::Crawl:
            // Knees drawn up in turn, the body rocking, elbows pulling.
            k.hipOut[0] = 9 + 22 * std::max(0.0f, swing);
            k.hipOut[1] = 9 + 22 * std::max(0.0f, -swing);
            k.knee[0] = 55 * std::max(0.0f, swing);
            k.knee[1] = 55 * std::max(0.0f, -swing);
            k.bodyRoll = 5 * swing;
            k.spineYaw = 8 * swing;
            k.pelvis.z = 0.04f * swing;
            break;
        case Motion::WalkEnd:
        {
            // From mid-stride to the stance's rest.
            const Pose from = ClipPose(stance == 0 ? 25 : stance == 1 ? 2 : 19, weapon, 0.25f);
            return Blend(from, Solve(k, weapon), Smooth(t));
        }
        case Motion::Turn:
            // Stepping round on the spot.
            if (stance > 0)
            {
                k.hip[0] += 12 * std::max(0.0f, std::sin(kPi * t));
                k.knee[0] += 20 * std::max(0.0f, std::sin(kPi * t));
            }
            k.spineYaw = 8 * std::sin(kPi * t) * (rel % 2 ? 1.0f : -1.0f);
            break;
        case Motion::IntoAim:
        {
            Params aim = k;
            aim.hold = Hold::Aim;
            aim.headPitch += stance == 0 ? 0 : 6;
            aim.headYaw = -6;
            return Blend(Solve(k, weapon), Solve(aim, weapon), Smooth(t));
        }
        case Motion::HoldAim:
            k.hold = Hold::Aim;
            k.headYaw = -6;
            k.spinePitch += 0.8f * std::sin(cycle);
            break;
        case Motion::Fire:
            k.hold = Hold::Aim;
            k.headYaw = -6;
            // The shot is on the clip's middle frame: the kick, then the weapon settles.
            k.recoil = t < 0.5f ? 0.0f : std::exp(-(t - 0.5f) * 10) * 1.0f;
            break;
        case Motion::AimEnd:
        {
            Params aim = k;
            aim.hold = Hold::Aim;
            aim.headYaw = -6;
            return Blend(Solve(aim, weapon), Solve(k, weapon), Smooth(t));
        }
        case Motion::Reload:
            k.hold = Hold::Aim;
            k.reload = t;
            k.headPitch += 10 * std::sin(kPi * t);
            break;
        case Motion::Grenade:
        {
            k.hold = Hold::Throw;
            // Back behind the head, then over and forward.
            const V3 back{-0.25f, 0.55f, -0.25f}, top{-0.2f, 0.75f, 0.1f}, out{-0.15f, 0.45f, 0.6f};
            k.throwHand = t < 0.5f
                              ? Lerp({-0.25f, 0.0f, 0.2f}, back, Smooth(t * 2))
                              : Lerp(Lerp(back, top, Smooth((t - 0.5f) * 4)), out, Smooth((t - 0.75f) * 4));
            k.spinePitch += t < 0.5f ? -10 * Smooth(t * 2) : -10 + 30 * Smooth((t - 0.5f) * 2);
            k.spineYaw = t < 0.5f ? -20 * Smooth(t * 2) : -20 + 35 * Smooth((t - 0.5f) * 2);
            break;
        }
        case Motion::Wound:
            // Doubled up, a hand pressed to the wound; one variant limps on a stiff leg.
            k.spinePitch += 22 + 4 * std::sin(cycle);
            k.headPitch += 18;
            k.reload = 0.5f;  // the left hand is off the weapon
            k.hold = Hold::Ready;
            if (variant == 1 && stance == 2) k.knee[0] = 35;
            if (variant == 2) k.spineRoll = 12;
            break;
        case Motion::Cower:
            // Head down under the helmet, the weapon pulled in.
            k.spinePitch += stance == 0 ? 0 : 32;
            k.headPitch += 35;
            k.hold = Hold::Ready;
            k.pelvis.y -= stance == 0 ? 0.0f : 0.05f;
            break;
        case Motion::Surrender:
            k.hold = Hold::Overhead;
            if (stance == 0)
            {
                // Up on his knees from the ground.
                k = Crouched();
                k.hold = Hold::Overhead;
                k.hip[0] = 5;
                k.knee[0] = 110;
                k.ankle[0] = -50;
                k.spinePitch = 2;
            }
            k.spinePitch = 2 + 2 * std::sin(cycle);
            k.headPitch = -5;
            break;
        case Motion::Death:
        case Motion::DeathBack:
        {
            // Knees give, the body falls forward (or back) and lies still on the ground.
            const bool back = kind.motion == Motion::DeathBack;
            Params end = Base(0);
            end.bodyPitch = back ? -90.0f : 90.0f;
            end.pelvis = {0, -0.82f, back ? -0.3f : 0.3f};
            end.headPitch = back ? 10.0f : 20.0f;
            end.headYaw = 35;
            end.hold = Hold::Dropped;
            end.dropped = 1;
            end.hipOut[0] = 14;
            end.hipOut[1] = 4;
            end.knee[0] = 25;
            end.ankle[0] = end.ankle[1] = back ? 20.0f : -60.0f;
            if (stance == 0)
            {
                end = Base(0);
                end.bodyRoll = 35;
                end.pelvis.y = -0.78f;
                end.headPitch = 15;
                end.headYaw = 40;
                end.hold = Hold::Dropped;
                end.dropped = 1;
            }
            Params mid = k;
            mid.pelvis.y -= stance == 2 ? 0.35f : 0.15f;
            mid.knee[0] += 40;
            mid.knee[1] += 40;
            mid.spinePitch += back ? -25.0f : 25.0f;
            mid.dropped = 0.4f;
            if (t < 0.35f) return Blend(Solve(k, weapon), Solve(mid, weapon), Smooth(t / 0.35f));
            return Blend(Solve(mid, weapon), Solve(end, weapon), Smooth((t - 0.35f) / 0.65f));
        }
        case Motion::ToProne:
        {
            Params kneel = Crouched();
            kneel.spinePitch = 40;
            if (t < 0.45f) return Blend(Solve(Standing(), weapon), Solve(kneel, weapon), Smooth(t / 0.45f));
            return Blend(Solve(kneel, weapon), Solve(Prone(), weapon), Smooth((t - 0.45f) / 0.55f));
        }
        case Motion::FromProne:
        {
            Params kneel = Crouched();
            kneel.spinePitch = 45;
            if (t < 0.55f) return Blend(Solve(Prone(), weapon), Solve(kneel, weapon), Smooth(t / 0.55f));
            return Blend(Solve(kneel, weapon), Solve(Crouched(), weapon), Smooth((t - 0.55f) / 0.45f));
        }
        case Motion::ToCrouch:
            return Blend(Solve(Standing(), weapon), Solve(Crouched(), weapon), Smooth(t));
        case Motion::ToStand:
            return Blend(Solve(Crouched(), weapon), Solve(Standing(), weapon), Smooth(t));
        case Motion::CloseCombat:
        {
            // A lunge with the weapon: back, thrust, back again.
            k = Standing();
            k.hip[0] = 25;
            k.knee[0] = 20;
            k.hip[1] = -15;
            const float lunge = std::sin(kPi * std::clamp((t - 0.2f) / 0.6f, 0.0f, 1.0f));
            k.hold = lunge > 0.05f ? Hold::Thrust : Hold::Ready;
            k.spinePitch = 10 + 20 * lunge;
            k.pelvis = {0, -0.1f, 0.1f * lunge};
            if (variant == 1) k.spineYaw = -25 * lunge;  // a swing with the butt
            break;
        }
        case Motion::Vault:
        {
            // Up and over: the pelvis rises with the legs tucked, then lands.
            const float up = std::sin(kPi * t);
            k = Standing();
            k.pelvis = {0, 0.35f * up, 0.8f * t - 0.4f};
            k.hip[0] = k.hip[1] = 60 * up;
            k.knee[0] = k.knee[1] = 90 * up;
            k.spinePitch = 20;
            break;
        }
        case Motion::DropDown:
            k.pelvis.y -= 0.5f * Smooth(t);
            k.knee[0] += 30 * std::sin(kPi * t);
            k.knee[1] += 30 * std::sin(kPi * t);
            break;
        case Motion::ClimbUp:
            k.pelvis.y -= 0.5f * (1 - Smooth(t));
            k.spinePitch += 20 * std::sin(kPi * t);
            break;
    }
    return Solve(k, weapon);
}

}  // namespace

int ClipStance(int rel)
{
    return KindOf(rel).stance;
}

kit::Animation* MakeSoldierClip(int rel, SoldierWeapon weapon, float duration)
{
    constexpr int kSteps = 10;
    auto* a = kit::AnimationCreate();
    a->duration = duration;
    for (int step = 0; step <= kSteps; ++step)
    {
        const float t = static_cast<float>(step) / static_cast<float>(kSteps);
        const Pose pose = ClipPose(rel, weapon, t);
        for (int n = 0; n < kSoldierNodes; ++n)
        {
            // Keys are relative to the hierarchy parent (the pelvis, or the weapon for a flash).
            const int parent = HierarchyParent(n);
            kit::KeyFrame key;
            key.time = step == kSteps ? duration : duration * t;
            if (parent < 0)
            {
                key.rotation = pose.q[n];
                key.translation = pose.p[n];
            }
            else
            {
                const Quat inv = Conj(pose.q[parent]);
                key.rotation = Mul(inv, pose.q[n]);
                key.translation = Rotate(inv, Sub(pose.p[n], pose.p[parent]));
            }
            key.previous = step == 0 ? -1 : (step - 1) * kSoldierNodes + n;
            a->keys.push_back(key);
        }
    }
    return a;
}

}  // namespace demodata
