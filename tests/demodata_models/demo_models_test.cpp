// The demo set's models and animations: files present, the node layout and
// frame tags the game reads, facing +Z with Y up, and the same bytes every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "demodata/demo_models.h"
#include "demodata/demo_models_soldier.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "support/test_env.h"

namespace
{

std::vector<std::uint8_t> Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Tag text -> frames carrying it, over the whole clump.
std::multimap<std::string, kit::Frame*> Tags(kit::Clump* c)
{
    std::multimap<std::string, kit::Frame*> tags;
    kit::FrameWalkDepthFirst(c->GetFrame(),
                             [&](kit::Frame* f)
                             {
                                 if (const char* t = kit::FrameUserDataText(f, 0, 0)) tags.emplace(t, f);
                             });
    return tags;
}

kit::Atomic* AtomicAt(kit::Clump* c, kit::Frame* f)
{
    for (kit::Atomic* a : c->Atomics())
        if (a->frame == f) return a;
    return nullptr;
}

class DemoModels : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(demodata::WriteDemoModels(dir_.Path())); }
    kit::Clump* Read(const char* gamePath)
    {
        kit::Clump* c = kit::ReadDffFile(gamePath);
        EXPECT_NE(c, nullptr) << gamePath << ": " << kit::ModelLastError();
        return c;
    }
    hbtest::TempWorkDir dir_;
};

TEST_F(DemoModels, EveryFileTheGameAsksForIsThere)
{
    std::vector<std::string> files = {"models/22001.dff",
                                      "models/22001.anm",
                                      "models/22002.dff",
                                      "models/22002.anm",
                                      "models/unit_dff/26666.dff",
                                      "models/vehicle/26666.dff",
                                      "models/vehicle/8001.dff",
                                      "models/vehicle/9001.dff",
                                      "textures/models/Hb_face_export.bmp",
                                      "textures/models/Hb_face_expor1.bmp",
                                      "textures/models/tank_hull.bmp"};
    for (const char* m : {"1001", "12001"})
        for (const char* v : {"", "n", "p", "r", "u"})
            files.push_back(std::string("models/unit_dff/") + m + v + ".dff");
    for (const char* n : {"001", "002", "004", "005", "010", "012", "031", "050"})
    {
        files.push_back(std::string("models/rifle/") + n + ".anm");
        files.push_back(std::string("models/rifle/") + n + "b.anm");
    }
    for (int i = 0; i < 30; ++i)
    {
        files.push_back("models/vehicle/" + std::to_string(9001 + i) + ".anm");
        files.push_back("models/vehicle/" + std::to_string(9041 + i) + ".anm");
    }
    for (int i = 0; i < 6; ++i)
    {
        files.push_back("textures/models/us_skin_expor" + std::to_string(i) + ".bmp");
        files.push_back("textures/models/ge_skin_expor" + std::to_string(i) + ".bmp");
    }
    for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(dir_.Path() / f)) << f;
    // Every model and animation reads back.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path() / "models"))
    {
        if (!e.is_regular_file()) continue;
        const std::vector<std::uint8_t> b = Slurp(e.path());
        if (e.path().extension() == ".dff")
        {
            kit::Clump* c = kit::ReadDffMemory(b.data(), b.size());
            EXPECT_NE(c, nullptr) << e.path();
            kit::ClumpDestroy(c);
        }
        else if (e.path().extension() == ".anm")
        {
            kit::Animation* a = kit::AnimationReadMemory(b.data(), b.size());
            EXPECT_NE(a, nullptr) << e.path();
            kit::AnimationDestroy(a);
        }
    }
    // Same bytes on another run.
    hbtest::TempWorkDir other;
    ASSERT_TRUE(demodata::WriteDemoModels(other.Path()));
    for (const char* f : {"models/22001.dff", "models/vehicle/8001.dff", "models/vehicle/9010.anm"})
        EXPECT_EQ(Slurp(dir_.Path() / f), Slurp(other.Path() / f)) << f;
}

TEST_F(DemoModels, SoldierHasTheNodeLayoutAndPaddedNamesTheGamePatches)
{
    const std::vector<std::uint8_t> us = Slurp(dir_.Path() / "models/unit_dff/1001.dff");
    const std::vector<std::uint8_t> ge = Slurp(dir_.Path() / "models/unit_dff/12001.dff");
    // Names padded to 16 bytes: the face patch "Hb_face_expor12" + zero stays inside.
    EXPECT_TRUE(Contains(us, std::string("us_skin_export\0\0", 16)));
    EXPECT_TRUE(Contains(us, std::string("Hb_face_export\0\0", 16)));
    EXPECT_TRUE(Contains(ge, std::string("ge_skin_export\0\0", 16)));
    EXPECT_FALSE(Contains(ge, "us_skin_export"));

    kit::Clump* c = Read("models\\22001.dff");
    ASSERT_NE(c, nullptr);
    kit::Hierarchy* h = kit::ClumpFindHierarchy(c);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(kit::HierarchyNodeCount(h), demodata::kSoldierNodes);
    for (const kit::HierarchyNode& n : h->nodes) EXPECT_NE(n.frame, nullptr);
    // Flash bones hang on their weapon bones, in front of them (+Z).
    for (int weapon : {demodata::kSoldierWeaponNode, demodata::kSoldierHeavyWeaponNode})
    {
        EXPECT_EQ(kit::FrameGetParent(h->nodes[weapon + 1].frame), h->nodes[weapon].frame);
        EXPECT_GT(kit::FrameGetLTM(h->nodes[weapon + 1].frame).pos.z,
                  kit::FrameGetLTM(h->nodes[weapon].frame).pos.z);
    }
    // Y up: the head above the feet.
    EXPECT_GT(kit::FrameGetLTM(h->nodes[3].frame).pos.y, kit::FrameGetLTM(h->nodes[16].frame).pos.y + 1.0f);
    ASSERT_EQ(c->Atomics().size(), 1u);
    kit::Atomic* body = c->Atomics()[0];
    ASSERT_TRUE(kit::GeometryHasSkin(body->geometry));
    EXPECT_EQ(body->geometry->skin->boneCount, demodata::kSoldierNodes);
    // The front of the model (+Z) holds the rifle: more vertices ahead than behind.
    int ahead = 0, behind = 0;
    for (const kit::V3& p : body->geometry->morphTargets[0].positions)
    {
        if (p.z > 0.3f) ++ahead;
        if (p.z < -0.3f) ++behind;
    }
    EXPECT_GT(ahead, behind);

    // The fallback animation: 1 s, ten steps per node, looping without a jump.
    kit::Animation* a = kit::AnimationReadFile("models\\22001.anm");
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->duration, 1.0f);
    EXPECT_EQ(a->keys.size(), static_cast<std::size_t>(11 * demodata::kSoldierNodes));
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(h, a));
    kit::HierarchyUpdateMatrices(h);
    const kit::Matrix start = *kit::HierarchyGetMatrix(h, 10);
    kit::HierarchyAddAnimTime(h, 0.25f);
    kit::HierarchyUpdateMatrices(h);
    EXPECT_GT(std::fabs(kit::HierarchyGetMatrix(h, 10)->up.z - start.up.z), 0.2f) << "the leg swings";
    kit::HierarchyAddAnimTime(h, 0.75f);
    kit::HierarchyUpdateMatrices(h);
    EXPECT_NEAR(kit::HierarchyGetMatrix(h, 10)->up.z, start.up.z, 1e-4f);
    kit::HierarchySetCurrentAnim(h, nullptr);
    kit::AnimationDestroy(a);
    kit::ClumpDestroy(c);
}

// The wheel frames of a side (tags "1 <roll length>" or "2 <roll length>").
std::vector<kit::Frame*> Wheels(const std::multimap<std::string, kit::Frame*>& tags, char side)
{
    std::vector<kit::Frame*> wheels;
    for (const auto& [text, frame] : tags)
        if (text.size() > 2 && text[0] == side && text[1] == ' ') wheels.push_back(frame);
    return wheels;
}

TEST_F(DemoModels, TanksCarryTheFrameTagsOfTheirPartsInEveryLook)
{
    // The Sherman and the Panzer IV, whole, damaged and knocked out, and their first animations.
    const struct
    {
        const char* whole;
        const char* damaged;
        const char* wreck;
        const char* move;
        int gunKey, mgKey;  // each tank's barrels name its own weapons
    } tanks[] = {{"models\\vehicle\\8001.dff", "models\\vehicle\\8002.dff", "models\\vehicle\\8003.dff",
                  "models\\vehicle\\9002.anm", demodata::kTankGunKey, demodata::kTankMgKey},
                 {"models\\vehicle\\8011.dff", "models\\vehicle\\8012.dff", "models\\vehicle\\8013.dff",
                  "models\\vehicle\\9082.anm", demodata::kPanzerGunKey, demodata::kPanzerMgKey}};
    for (const auto& tank : tanks)
    {
        SCOPED_TRACE(tank.whole);
        kit::Clump* c = Read(tank.whole);
        ASSERT_NE(c, nullptr);
        const auto tags = Tags(c);
        for (const char* t : {"100 360 360", "101 45 45", "105 30 30", "200", "2000", "3000"})
        {
            ASSERT_EQ(tags.count(t), 1u) << t;
            EXPECT_NE(AtomicAt(c, tags.find(t)->second), nullptr) << t << " needs an atomic to be read";
        }
        // The main gun rides secondary mount 0 (the turret); the MGs' barrels are primary 0 and secondary 1.
        EXPECT_EQ(tags.count("500 " + std::to_string(tank.gunKey)), 1u);
        EXPECT_EQ(tags.count("505 " + std::to_string(tank.mgKey)), 1u);
        EXPECT_EQ(tags.count("501 " + std::to_string(tank.mgKey)), 1u);
        // As many road wheels on each side, each on its own atomic, at least six.
        const std::vector<kit::Frame*> left = Wheels(tags, '1'), right = Wheels(tags, '2');
        EXPECT_GE(left.size(), 6u);
        EXPECT_EQ(left.size(), right.size());
        for (kit::Frame* w : left) EXPECT_NE(AtomicAt(c, w), nullptr);
        // The collision box and the stowage are not drawn.
        EXPECT_EQ(AtomicAt(c, tags.find("2000")->second)->flags & kit::kAtomicRender, 0u);
        EXPECT_EQ(AtomicAt(c, tags.find("3000")->second)->flags & kit::kAtomicRender, 0u);
        // One skinned crew figure.
        int skinned = 0;
        for (kit::Atomic* a : c->Atomics()) skinned += kit::GeometryHasSkin(a->geometry);
        EXPECT_EQ(skinned, 1);
        // Wheels roll about their own Z axis, which lies across the hull (model X);
        // left wheels (side 1) on +X since the tank faces +Z.
        ASSERT_FALSE(left.empty());
        kit::Frame* wheel = left.front();
        EXPECT_NEAR(std::fabs(kit::FrameGetLTM(wheel).at.x), 1.0f, 1e-5f);
        EXPECT_GT(kit::FrameGetLTM(wheel).pos.x, 0.0f);
        // The muzzle is ahead of the barrel frame, the turret above the hull.
        kit::Frame* barrel = tags.find("500 " + std::to_string(tank.gunKey))->second;
        EXPECT_GT(kit::FrameGetLTM(tags.find("200")->second).pos.z, kit::FrameGetLTM(barrel).pos.z + 2.0f);
        kit::Frame* turret = tags.find("100 360 360")->second;
        EXPECT_GT(kit::FrameGetLTM(turret).pos.y, 1.5f);

        // The damaged and knocked-out looks carry the same frames and tags, in the same order.
        for (const char* look : {tank.damaged, tank.wreck})
        {
            SCOPED_TRACE(look);
            kit::Clump* other = Read(look);
            ASSERT_NE(other, nullptr);
            std::vector<std::string> a, b;
            kit::FrameWalkDepthFirst(c->GetFrame(),
                                     [&](kit::Frame* f)
                                     {
                                         const char* t = kit::FrameUserDataText(f, 0, 0);
                                         a.push_back(t ? t : "");
                                     });
            kit::FrameWalkDepthFirst(other->GetFrame(),
                                     [&](kit::Frame* f)
                                     {
                                         const char* t = kit::FrameUserDataText(f, 0, 0);
                                         b.push_back(t ? t : "");
                                     });
            EXPECT_EQ(a, b);
            // Another paint: the first material of the hull differs from the whole tank's.
            EXPECT_NE(other->Atomics().front()->geometry->materials.front()->textureName +
                          std::to_string(other->Atomics().front()->geometry->materials.front()->color.r),
                      c->Atomics().front()->geometry->materials.front()->textureName +
                          std::to_string(c->Atomics().front()->geometry->materials.front()->color.r));
            kit::ClumpDestroy(other);
        }

        // The move animation rolls the wheels and leaves the turret where it is.
        kit::Hierarchy* h = kit::ClumpFindHierarchy(c);
        ASSERT_NE(h, nullptr);
        kit::Animation* move = kit::AnimationReadFile(tank.move);
        ASSERT_NE(move, nullptr);
        const kit::Matrix turretBefore = *kit::FrameGetMatrix(turret);
        const kit::V3 wheelAt = kit::FrameGetMatrix(wheel)->pos;
        ASSERT_TRUE(kit::HierarchySetCurrentAnim(h, move));
        kit::HierarchySetFlags(h, kit::kHierarchyUpdateModelling | kit::kHierarchyUpdateLTMs);
        kit::HierarchyAddAnimTime(h, 0.25f);
        kit::HierarchyUpdateMatrices(h);
        const kit::Matrix& w = *kit::FrameGetMatrix(wheel);
        EXPECT_NEAR(w.pos.x, wheelAt.x, 1e-5f);
        EXPECT_NEAR(w.pos.z, wheelAt.z, 1e-5f);
        EXPECT_NEAR(std::fabs(w.at.x), 1.0f, 1e-4f) << "the axle stays across the hull";
        EXPECT_NEAR(std::fabs(w.up.y), 0.0f, 1e-4f) << "a quarter turn after a quarter second";
        EXPECT_NEAR(kit::FrameGetMatrix(turret)->pos.y, turretBefore.pos.y, 1e-5f);
        EXPECT_NEAR(kit::FrameGetMatrix(turret)->right.x, 1.0f, 1e-5f);
        kit::HierarchySetCurrentAnim(h, nullptr);
        kit::AnimationDestroy(move);
        kit::ClumpDestroy(c);
    }
}

TEST_F(DemoModels, GunsHaveAShieldWheelsAndABarrelButNoTurret)
{
    for (const char* model : {"models\\vehicle\\9001.dff", "models\\vehicle\\9011.dff"})
    {
        SCOPED_TRACE(model);
        kit::Clump* c = Read(model);
        ASSERT_NE(c, nullptr);
        const auto tags = Tags(c);
        for (const char* t : {"105 30 30", "200"}) EXPECT_EQ(tags.count(t), 1u) << t;
        EXPECT_EQ(Wheels(tags, '1').size(), 1u);
        EXPECT_EQ(Wheels(tags, '2').size(), 1u);
        EXPECT_EQ(tags.count("505 " + std::to_string(demodata::kGunBarrelKey)), 1u);
        EXPECT_EQ(tags.count("100 360 360"), 0u) << "a gun has no turret";
        // The barrel rides the shield, which is the traversing mount.
        kit::Frame* shield = tags.find("105 30 30")->second;
        kit::Frame* barrel = tags.find("505 " + std::to_string(demodata::kGunBarrelKey))->second;
        EXPECT_EQ(kit::FrameGetParent(barrel), shield);
        kit::ClumpDestroy(c);
    }
    kit::Clump* second = Read("models\\22002.dff");
    ASSERT_NE(second, nullptr);
    kit::Hierarchy* h = kit::ClumpFindHierarchy(second);
    ASSERT_NE(h, nullptr);
    kit::Animation* a = kit::AnimationReadFile("models\\22002.anm");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(kit::HierarchySetCurrentAnim(h, a));
    kit::HierarchySetCurrentAnim(h, nullptr);
    kit::AnimationDestroy(a);
    kit::ClumpDestroy(second);
}

TEST_F(DemoModels, SoldiersDressBySideAndHoldTheirWeaponOnItsBone)
{
    // The vertices bound to a bone.
    auto boneVertices = [](kit::Clump* c, int bone)
    {
        int n = 0;
        const kit::Geometry* g = c->Atomics().front()->geometry;
        for (const auto& b : g->skin->boneIndices) n += b[0] == bone;
        return n;
    };
    auto textures = [](kit::Clump* c)
    {
        std::set<std::string> names;
        for (const auto& m : c->Atomics().front()->geometry->materials) names.insert(m->textureName);
        return names;
    };
    const struct
    {
        const char* model;
        bool german;
        int weaponBone;  // the bone that carries the weapon; the other one carries nothing
    } soldiers[] = {{"models\\unit_dff\\1001.dff", false, 12}, {"models\\unit_dff\\1002.dff", false, 12},
                    {"models\\unit_dff\\1003.dff", false, 20}, {"models\\unit_dff\\12001.dff", true, 12},
                    {"models\\unit_dff\\12002.dff", true, 12}, {"models\\unit_dff\\12003.dff", true, 20}};
    int rifleVertices = 0, gunVertices = 0;
    for (const auto& s : soldiers)
    {
        SCOPED_TRACE(s.model);
        kit::Clump* c = Read(s.model);
        ASSERT_NE(c, nullptr);
        const std::set<std::string> names = textures(c);
        EXPECT_TRUE(names.count(s.german ? "ge_skin_export" : "us_skin_export"));
        EXPECT_TRUE(names.count(s.german ? "ge_gear" : "us_gear"));
        EXPECT_TRUE(names.count("Hb_face_export"));
        EXPECT_GT(boneVertices(c, s.weaponBone), 20);
        EXPECT_EQ(boneVertices(c, s.weaponBone == 12 ? 20 : 12), 0);
        EXPECT_GT(boneVertices(c, 19), 20) << "a helmet";
        // Upright men face the sun at a slant: they must take its light and the
        // ambient light fully, as the ground does, or they show as dark shapes.
        for (const auto& m : c->Atomics().front()->geometry->materials)
        {
            EXPECT_GE(m->ambient, 1.0f) << m->textureName;
            EXPECT_GE(m->diffuse, 1.0f) << m->textureName;
        }
        if (std::string(s.model).find("1001.dff") != std::string::npos) rifleVertices = boneVertices(c, 12);
        if (std::string(s.model).find("1002.dff") != std::string::npos) gunVertices = boneVertices(c, 12);
        // The level-of-detail variants are plainer.
        const std::string far = std::string(s.model).substr(0, std::string(s.model).size() - 4) + "u.dff";
        kit::Clump* plain = Read(far.c_str());
        ASSERT_NE(plain, nullptr);
        EXPECT_LT(plain->Atomics().front()->geometry->morphTargets[0].positions.size(),
                  c->Atomics().front()->geometry->morphTargets[0].positions.size());
        kit::ClumpDestroy(plain);
        kit::ClumpDestroy(c);
    }
    EXPECT_NE(rifleVertices, gunVertices) << "the machine gunner holds another weapon";
}

TEST_F(DemoModels, EveryInfantryClipKeepsTheFigureOnTheGroundInItsStance)
{
    // Every clip of the rifle folder, posed at its start and its middle: the lowest bone near the
    // ground, the head high for a standing clip and low for a prone one. Vaulting a wall (53,
    // 54) and going into or out of a trench (56-59) leave the ground on purpose; a prone man
    // who gives himself up gets up on his knees (111, 112).
    kit::Clump* c = Read("models\\unit_dff\\1001.dff");
    ASSERT_NE(c, nullptr);
    kit::Hierarchy* h = kit::ClumpFindHierarchy(c);
    ASSERT_NE(h, nullptr);
    kit::HierarchySetFlags(h, kit::kHierarchyUpdateModelling | kit::kHierarchyUpdateLTMs);
    for (int rel = 1; rel <= 143; ++rel)
    {
        char name[40];
        std::snprintf(name, sizeof name, "models\\rifle\\%03d.anm", rel);
        kit::Animation* a = kit::AnimationReadFile(name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(kit::HierarchySetCurrentAnim(h, a)) << name;
        for (float at : {0.0f, 0.5f})
        {
            kit::HierarchySetCurrentAnim(h, a);
            kit::HierarchyAddAnimTime(h, at * a->duration);
            kit::HierarchyUpdateMatrices(h);
            float low = 1e9f;
            for (int i = 0; i < kit::HierarchyNodeCount(h); ++i)
                if (i != 12 && i != 13 && i != 20 && i != 21)
                    low = std::min(low, kit::HierarchyGetMatrix(h, i)->pos.y);
            const float head = kit::HierarchyGetMatrix(h, 3)->pos.y;
            if (rel < 53 || rel > 59)
            {
                EXPECT_GT(low, -0.15f) << name << " at " << at;
                EXPECT_LT(low, 0.6f) << name << " at " << at << " floats";
            }
            if (at == 0.0f && demodata::ClipStance(rel) == 2 && rel != 40)
            {
                EXPECT_GT(head, 1.4f) << name;
            }
            if (at == 0.0f && demodata::ClipStance(rel) == 0 && rel != 21 && rel != 111 && rel != 112)
            {
                EXPECT_LT(head, 0.7f) << name;
            }
        }
        kit::HierarchySetCurrentAnim(h, nullptr);
        kit::AnimationDestroy(a);
    }
    kit::ClumpDestroy(c);
}

}  // namespace
