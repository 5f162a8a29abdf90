// The soldiers' clumps in the demo battle: models and animations loaded
// headless, posed hierarchies, weapon and flash bones, the selection table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "Net/data_check.h"
#include "demodata/headless_battle.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/random.h"
#include "platform/kit/world.h"
#include "scenario/battle_world.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "sim/model_manifest.h"
#include "sim/soldier_tick.h"
#include "sim/unit_model_files.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/random.h"
#include "view/environment.h"

namespace
{
std::vector<soldier*> Men(int group)
{
    std::vector<soldier*> men;
    if (const full_group* g = get_group(group))
        for (soldier* s = g->first_soldier; s; s = s->list_next[5])
            if (s->crew_role != 1 && s->is_fit() && s->is_man()) men.push_back(s);
    return men;
}

float AxisLength(const kit::V3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The lowest node of the posed hierarchy (the feet).
float LowestNode(kit::Hierarchy* h)
{
    float low = 1e9f;
    for (int i = 0; i < kit::HierarchyNodeCount(h); ++i)
        low = std::min(low, kit::HierarchyGetMatrix(h, i)->pos.y);
    return low;
}

struct DemoBattle : ::testing::Test
{
    hbtest::TempWorkDir dir;
    std::unique_ptr<demodata::HeadlessBattle> battle;
    soldier* man = nullptr;

    void SetUp() override
    {
        battle = std::make_unique<demodata::HeadlessBattle>(dir.Path() / "b", 11);
        ASSERT_TRUE(battle->ok());
        for (int t = 0; t < 5; ++t) battle->Tick();
        const std::vector<soldier*> men = Men(0);
        ASSERT_FALSE(men.empty());
        man = men[0];
    }
};
}  // namespace

TEST_F(DemoBattle, AWalkingSquadHasPosedHierarchiesWithFeetOnTheGround)
{
    std::vector<soldier*> men = Men(0);
    const world_point start = men[0]->position;
    const std::vector<demodata::scripted_order> script{
        {battle->Turn() + 1, 0, start.x + 15.0f, start.z + 5.0f, 1}};
    int posedChanges = 0;
    for (int t = 0; t < 200; ++t)
    {
        kit::Hierarchy* h = men[0]->models ? men[0]->models->hierarchy(men[0]->model_index & 1) : nullptr;
        const kit::Matrix before = h ? *kit::HierarchyGetMatrix(h, 5) : kit::Matrix{};
        battle->Tick(script);
        // Posed as the view poses a man it draws.
        pose_unit_models(*men[0]);
        h = men[0]->models ? men[0]->models->hierarchy(men[0]->model_index & 1) : nullptr;
        if (h && is_move_action(men[0]->action) &&
            std::memcmp(&before.pos, &kit::HierarchyGetMatrix(h, 5)->pos, sizeof(kit::V3)))
            ++posedChanges;
    }
    EXPECT_GT(posedChanges, 20);
    for (soldier* s : men)
    {
        SCOPED_TRACE(s->slot);
        ASSERT_NE(s->current_wrapper(), nullptr);
        pose_unit_models(*s);
        // Side 0 men wear their own model, not the fallback: the model of their weapon's
        // animation id (the riflemen's 1001, the machine gunner's 1002).
        const weapon_instance* w = get_weapon_instance(s->carried_weapons[0]);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(s->models->loaded_model,
                  Weapon_data_base->at(w->weapon_row)->word[weapon_row::kAnimationId]);
        EXPECT_NE(s->models->loaded_model, 22001);
        kit::Hierarchy* h = s->models->hierarchy(s->model_index & 1);
        ASSERT_NE(h, nullptr);
        EXPECT_GE(s->models->bone_count, 22);
        // The root node stands at the soldier, the feet on the ground.
        EXPECT_NEAR(LowestNode(h), battle_ground_height(s->position.x, s->position.z), 0.25f);
        const kit::V3 root = kit::HierarchyGetMatrix(h, 0)->pos;
        EXPECT_LT(std::hypot(root.x - s->position.x, root.z - s->position.z), 1.0f);
        // Level-of-detail variants attached for the far levels.
        const kit::Atomic* a = s->current_wrapper()->GetClump()->Atomics().front();
        EXPECT_FLOAT_EQ(a->lodRange, 110.0f);
        EXPECT_NE(kit::AtomicGetLODGeometry(a, 9), nullptr);
    }
    EXPECT_TRUE(battle->Boxes().empty());
}

// With no one looking, the ticks advance the animations but pose no skeleton: that waits
// until a bone is read (a shot's muzzle) or the model is drawn.
TEST_F(DemoBattle, HeadlessTicksPoseNoSkeleton)
{
    std::vector<soldier*> men = Men(0);
    const world_point start = men[0]->position;
    const std::vector<demodata::scripted_order> script{
        {battle->Turn() + 1, 0, start.x + 15.0f, start.z + 5.0f, 1}};
    ASSERT_NE(men[0]->models, nullptr);
    const int advances = men[0]->models->advances, poses = men[0]->models->poses;
    for (int t = 0; t < 150; ++t) battle->Tick(script);
    const int advanced = men[0]->models->advances - advances, posed = men[0]->models->poses - poses;
    EXPECT_GT(advanced, 20);
    // Only a change of animation poses (the last advance's pose goes before it).
    EXPECT_LT(posed, advanced / 2);
    EXPECT_TRUE(men[0]->models->pose.due);
    world_point muzzle;
    men[0]->frame_position(muzzle, nullptr, 0);
    EXPECT_FALSE(men[0]->models->pose.due);
    EXPECT_LT(std::hypot(muzzle.x - men[0]->position.x, muzzle.z - men[0]->position.z), 1.0f);
}

TEST_F(DemoBattle, ASecondRequestForTheSameAnimationAndAnAnimationChangeReadNoFile)
{
    // ... and parse none either: the animations are kept parsed and shared.
    // A walk request draws one of its stance's walk variants: the same draw both times, so
    // both pairs ask for the same two animations whatever the battle did before.
    const std::uint32_t draws = HB_Util::GetRandState();
    man->start_animation(1);
    man->start_animation(2);  // both files now read once
    const int reads = model_file_reads();
    const int models = man->models->model_loads;
    const int anims = man->models->animation_loads;
    const int parses = animation_parses();
    man->prepare_animation(man->anim.current_animation);
    EXPECT_EQ(man->models->animation_loads, anims);
    HB_Util::SetRandState(draws);
    man->start_animation(1);
    man->start_animation(2);
    EXPECT_EQ(model_file_reads(), reads);
    EXPECT_EQ(animation_parses(), parses);
    EXPECT_EQ(man->models->model_loads, models);
    EXPECT_EQ(man->models->animation_loads, anims + 2);
}

namespace
{
// Gives the man another model and back (a model change re-reads his model image).
void ChangeModelTwice(soldier& man)
{
    for (int id : {12001, 1001})
    {
        man.anim_weapon_id = id;
        man.anim.current_animation = -1;
        if (man.models) man.models->loaded_animation = -1;
        man.start_animation(1);
        ASSERT_EQ(man.models->loaded_model, id);
    }
}
}  // namespace

// The skin digit is chosen before variant 9 moves the skin counter on: the
// variant-9 file wears the digit of the reads before it, the next read the new one.
TEST_F(DemoBattle, TheFarthestVariantWearsTheSkinDigitFromBeforeItsRead)
{
    const bool flagBefore = unit_model_flag;
    hbtest::OnExit flagBack{[&] { unit_model_flag = flagBefore; }};
    unit_model_flag = false;
    ASSERT_EQ(man->side, 0);
    auto digit = [&](int variant)
    {
        std::vector<std::uint8_t> image;
        EXPECT_TRUE(read_model_file(1001, *man, image, variant));
        static const std::string name = "us_skin_expor";
        const auto at = std::search(image.begin(), image.end(), name.begin(), name.end());
        return at == image.end() ? '?' : static_cast<char>(*(at + static_cast<std::ptrdiff_t>(name.size())));
    };
    const char before = digit(0);
    ASSERT_TRUE(before >= '0' && before <= '3') << before;
    EXPECT_EQ(digit(9), before);
    EXPECT_EQ(digit(0), static_cast<char>('0' + (before - '0' + 1) % 4));
}

TEST_F(DemoBattle, AModelFileIsScannedForItsNamesOnceAndMissingVariantsAreNotLookedForAgain)
{
    const std::filesystem::path dff = dir.Path() / "b" / "models" / "unit_dff";
    std::filesystem::rename(dff / "1001n.dff", dff / "1001n.off");
    clear_model_file_cache();
    man->anim_weapon_class = 0;
    ChangeModelTwice(*man);
    const int scans = model_name_scans(), reads = model_file_reads();
    const std::vector<std::uint8_t> patched = [&]
    {
        std::vector<std::uint8_t> image;
        EXPECT_TRUE(read_model_file(1001, *man, image, 0));
        return image;
    }();
    ChangeModelTwice(*man);
    EXPECT_EQ(model_name_scans(), scans) << "the names' places are kept with the file";
    EXPECT_EQ(model_file_reads(), reads) << "the missing n variant is not looked for again";
    // Patched from the kept places: the same bytes each time, and not the file's own.
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(read_model_file(1001, *man, again, 0));
    EXPECT_EQ(again, patched);
    EXPECT_NE(*cached_file_bytes("models\\unit_dff\\1001.dff"), patched);
    const kit::Atomic* a = man->current_wrapper()->GetClump()->Atomics().front();
    EXPECT_EQ(kit::AtomicGetLODGeometry(a, 2), nullptr);
    EXPECT_NE(kit::AtomicGetLODGeometry(a, 4), nullptr);
    // Battle set-up forgets both: the variant put back is found.
    std::filesystem::rename(dff / "1001n.off", dff / "1001n.dff");
    clear_model_file_cache();
    ChangeModelTwice(*man);
    EXPECT_GT(model_name_scans(), scans);
    EXPECT_NE(kit::AtomicGetLODGeometry(man->current_wrapper()->GetClump()->Atomics().front(), 2), nullptr);
}

// A model image (the file as patched for a skin and face) is parsed once; every load takes a
// copy of it. The skin digits repeat every twelve loads of the two models, so a second
// round of the same loads parses nothing and makes no image (no bytes copied, patched or
// compared), and each load still gives the man a whole model.
TEST_F(DemoBattle, AModelImageIsParsedOnceAndEveryLoadTakesACopy)
{
    clear_model_file_cache();
    man->anim_weapon_class = 0;
    const int before = model_parses(), imagesBefore = model_image_builds();
    for (int i = 0; i < 6; ++i) ChangeModelTwice(*man);
    const int parses = model_parses(), loads = man->models->model_loads, images = model_image_builds();
    EXPECT_GT(parses, before);
    EXPECT_GT(images, imagesBefore);
    for (int i = 0; i < 6; ++i) ChangeModelTwice(*man);
    EXPECT_EQ(model_parses(), parses) << "the same images are not parsed again";
    EXPECT_EQ(model_image_builds(), images) << "nor made again";
    EXPECT_EQ(man->models->model_loads, loads + 12);
    const kit::Clump* now = man->current_wrapper()->GetClump();
    ASSERT_NE(now, nullptr);
    ASSERT_FALSE(now->Atomics().empty());
    EXPECT_NE(kit::AtomicGetLODGeometry(now->Atomics().front(), 4), nullptr);
    EXPECT_GT(man->models->bone_count, 0);
    // Battle set-up forgets the parsed images.
    clear_model_file_cache();
    ChangeModelTwice(*man);
    EXPECT_GT(model_parses(), parses);
    EXPECT_GT(model_image_builds(), images);
}

TEST_F(DemoBattle, AFramePositionIsThePosedBoneOrElseTheEyePoint)
{
    for (int t = 0; t < 3; ++t) battle->Tick();
    ASSERT_NE(man->current_wrapper(), nullptr);
    const int weapon = man->models->weapon_node;
    ASSERT_GE(weapon, 0);
    kit::Hierarchy* h = man->models->hierarchy(man->model_index & 1);
    world_point eye = man->position;
    eye.y += man->eye_height[std::clamp(man->stance, 0, 2)];
    world_point p{};
    ASSERT_TRUE(man->frame_position(p, nullptr, weapon));
    // The bone's posed world matrix, in battle coordinates: near the man, above his feet.
    const kit::V3 bone = kit::HierarchyGetMatrix(h, weapon)->pos;
    const kit::V3 origin = EnvironmentWorld() ? kit::WorldOrigin(EnvironmentWorld()) : kit::V3{0, 0, 0};
    EXPECT_EQ(p.x, bone.x - origin.x);
    EXPECT_EQ(p.z, bone.z - origin.z);
    EXPECT_LT(std::hypot(p.x - man->position.x, p.z - man->position.z), 2.0f);
    const float ground = battle_ground_height(man->position.x, man->position.z);
    EXPECT_GT(p.y, ground);
    EXPECT_LT(p.y, ground + 2.5f);
    EXPECT_NE(std::memcmp(&p, &eye, sizeof p), 0);
    // Frames the model does not have, and a man without a model: false and the eye point.
    for (int frame : {-1, kit::HierarchyNodeCount(h), 35, 1000})
    {
        SCOPED_TRACE(frame);
        world_point q{1, 2, 3};
        EXPECT_FALSE(man->frame_position(q, nullptr, frame));
        EXPECT_EQ(std::memcmp(&q, &eye, sizeof q), 0);
    }
    man->release_models();
    world_point q{};
    EXPECT_FALSE(man->frame_position(q, nullptr, weapon));
    EXPECT_EQ(std::memcmp(&q, &eye, sizeof q), 0);
}

TEST_F(DemoBattle, AMissingModelFallsBackTo22001WithoutAMessageBox)
{
    std::filesystem::remove(dir.Path() / "b" / "models" / "unit_dff" / "1001.dff");
    std::filesystem::remove(dir.Path() / "b" / "models" / "unit_dff" / "12001.dff");
    clear_model_file_cache();
    man->release_models();
    man->anim.current_animation = -1;
    man->start_animation(1);
    ASSERT_NE(man->current_wrapper(), nullptr);
    EXPECT_EQ(man->models->loaded_model, 22001);
    EXPECT_TRUE(battle->Boxes().empty());
    // Asked again: the fallback is the loaded model, nothing is read again.
    const int models = man->models->model_loads;
    man->anim.current_animation = -1;
    man->start_animation(1);
    EXPECT_EQ(man->models->model_loads, models);
}

TEST_F(DemoBattle, FlashBoneShowsOnItsFramesOnlyAndSurrenderHidesTheWeapon)
{
    man->anim_weapon_class = 0;
    man->stance = 1;
    ASSERT_EQ(man->start_animation(203), 10);  // crouched rifle fire: event frame 4, 3 flash frames
    kit::Hierarchy* h = man->models->hierarchy(man->model_index & 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(man->models->weapon_node, 12);
    for (int frame = 0; frame < 10; ++frame)
    {
        SCOPED_TRACE(frame);
        man->anim.frame_counter = frame;
        kit::HierarchyUpdateMatrices(h);
        const std::uint32_t k = kit::RandomState();
        const bool fired = man->anim.update_weapon_bones(h, *man);
        const bool shown = frame >= 4 && frame <= 6;
        EXPECT_EQ(fired, frame == 4);
        const float s = AxisLength(kit::HierarchyGetMatrix(h, 13)->right);
        if (shown)
        {
            EXPECT_GE(s, 0.74f);
            EXPECT_LE(s, 1.25f);
            EXPECT_NE(kit::RandomState(), k);
        }
        else
        {
            EXPECT_FLOAT_EQ(s, 0.0f);
            EXPECT_EQ(kit::RandomState(), k);  // no draw outside the flash frames
        }
        EXPECT_GT(AxisLength(kit::HierarchyGetMatrix(h, 12)->right), 0.5f);
    }
    // Posing the event frame, however often, spends nothing: shots belong to the tick.
    const weapon_instance* w = get_weapon_instance(man->carried_weapons[man->key_frame_slot()]);
    ASSERT_NE(w, nullptr);
    const int rounds = w->rounds, shots = man->fire.shots_fired;
    const std::uint32_t simDraws = HB_Util::GetRandState();
    for (int i = 0; i < 3; ++i)
    {
        man->anim.frame_counter = 4;
        kit::HierarchyUpdateMatrices(h);
        EXPECT_TRUE(man->anim.update_weapon_bones(h, *man));
    }
    EXPECT_EQ(w->rounds, rounds);
    EXPECT_EQ(man->fire.shots_fired, shots);
    EXPECT_EQ(HB_Util::GetRandState(), simDraws);
    man->surrender_marker = 6;
    kit::HierarchyUpdateMatrices(h);
    man->anim.update_weapon_bones(h, *man);
    EXPECT_FLOAT_EQ(AxisLength(kit::HierarchyGetMatrix(h, 12)->right), 0.0f);
    man->surrender_marker = 0;
}

TEST_F(DemoBattle, SelectionTableByStanceKindAndKeepSets)
{
    struct row
    {
        int weaponClass, stance, current, code, expected;
        bool draws;
    } rows[] = {
        {0, 1, 1, 203, 10, false},    {0, 0, 1, 203, 28, false},  {0, 2, 1, 203, 44, false},
        {0, 1, 69, 204, 69, false},   {0, 0, 90, 204, 90, false}, {0, 1, 10, 204, -1, true},
        {0, 1, 17, 208, 17, false},   {0, 1, 3, 208, -1, true},   {0, 2, 2, 19, 2, false},
        {0, 0, 1, 2, -1, true},       {0, 1, 1, 3, 3, false},     {0, 0, 1, 20, 26, false},
        {0, 2, 1, 6, 47, false},      {0, 0, 1, 48, 32, false},   {0, 1, 1, 11, 11, false},
        {0, 1, 1, 197, 29, false},    {0, 1, 1, 198, 13, false},  {0, 2, 1, 199, 113, false},
        {0, 1, 112, 199, 112, false}, {0, 0, 1, 202, 27, false},  {0, 2, 100, 202, 100, false},
        {0, 0, 1, 205, 63, false},    {0, 1, 1, 205, 60, false},  {0, 2, 46, 211, 46, false},
        {0, 2, 1, 211, 46, false},    {0, 1, 1, 121, 121, false}, {5, 1, 1, 121, 1, false},
        {0, 1, 1, 150, 150, false},   {5, 1, 1, 203, 10, false},  {0, 2, 1, 24, 18, false},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "code " << r.code << " stance " << r.stance << " current " << r.current);
        if (r.draws) HB_Util::srand(7);
        man->anim_weapon_class = r.weaponClass;
        man->stance = r.stance;
        man->anim.current_code = r.current;
        man->action = 1;
        const std::uint32_t before = HB_Util::GetRandState();
        const int n = man->anim.select(*man, r.code) - man->animation_base();
        if (r.expected >= 0)
        {
            EXPECT_EQ(n, r.expected);
        }
        EXPECT_EQ(HB_Util::GetRandState() != before, r.draws);
    }
    // A random wound crouching and still is one of 67-74; prone walks are 25, 142 or 143.
    man->anim_weapon_class = 0;
    man->stance = 1;
    man->anim.current_code = 10;
    for (int i = 0; i < 20; ++i)
    {
        const int n = man->anim.select(*man, 204);
        EXPECT_TRUE(n >= 67 && n <= 74) << n;
    }
    man->stance = 0;
    man->anim.current_code = 1;
    for (int i = 0; i < 20; ++i)
    {
        const int n = man->anim.select(*man, 2);
        EXPECT_TRUE(n == 25 || n == 142 || n == 143) << n;
    }
}

// The random rows of the table: which pose each draw of rand gives.
TEST_F(DemoBattle, RandomPosesFollowTheDrawAndStanceChangesTheirPrevious)
{
    struct row
    {
        int code, stance, action;
        int (*pose)(int draw);
    } rows[] = {
        {208, 0, 1, [](int d) { return d % 6 == 0 ? 22 : 132 + d % 6; }},
        {208, 1, 1, [](int d) { return d % 6 == 0 ? 1 : (d % 6 == 1 ? 17 : 122 + d % 6); }},
        {208, 2, 1, [](int d) { return d % 6 == 0 ? 41 : 127 + d % 6; }},
        {204, 0, 1, [](int d) { return 87 + d % 10; }},
        {204, 1, 21, [](int d) { return (d & 1) ? 76 : 75; }},
        {204, 1, 1, [](int d) { return 67 + (d & 7); }},
        {204, 2, 1, [](int d) { return 77 + d % 10; }},
        {209, 1, 1,
         [](int d) {
             return std::array<int, 4>{36, 37, 38, 66}[static_cast<std::size_t>(d & 3)];
         }},
        {211, 0, 1, [](int d) { return (d & 1) ? 39 : 35; }},
        {211, 1, 1, [](int d) { return (d & 1) ? 13 : 12; }},
        {2, 0, 21,
         [](int d) {
             return std::array<int, 3>{25, 142, 143}[static_cast<std::size_t>(d % 3)];
         }},
        {2, 1, 21,
         [](int d) {
             return std::array<int, 3>{2, 138, 139}[static_cast<std::size_t>(d % 3)];
         }},
        {2, 2, 21,
         [](int d) {
             return std::array<int, 3>{19, 140, 141}[static_cast<std::size_t>(d % 3)];
         }},
    };
    man->anim_weapon_class = 0;
    man->anim.current_code = 150;  // in no keep set
    for (const row& r : rows)
        for (std::uint32_t seed = 1; seed <= 12; ++seed)
        {
            SCOPED_TRACE(testing::Message()
                         << "code " << r.code << " stance " << r.stance << " seed " << seed);
            man->stance = r.stance;
            man->action = r.action;
            HB_Util::srand(seed);
            const int d = HB_Util::rand();
            HB_Util::srand(seed);
            EXPECT_EQ(man->anim.select(*man, r.code) - man->animation_base(), r.pose(d));
        }
    man->action = 1;
    // A change of stance: prone drops, from prone rises, else crouches or stands.
    const struct
    {
        int stance, previous, expected;
    } changes[] = {{0, 1, 21}, {0, 2, 21}, {1, 0, 23}, {1, 2, 42}, {2, 0, 23}, {2, 1, 40}};
    for (const auto& c : changes)
    {
        man->stance = c.stance;
        man->anim.previous_stance = c.previous;
        EXPECT_EQ(man->anim.select(*man, 210) - man->animation_base(), c.expected) << c.stance << c.previous;
    }
}

TEST_F(DemoBattle, InsertedRequestsAndTurnsBySide)
{
    man->anim_weapon_class = 0;
    struct row
    {
        int insert, stance;
        bool left;
        int code, expected;
    } rows[] = {{55, 1, false, 206, 53}, {54, 2, false, 206, 54}, {56, 0, false, 206, 58},
                {56, 1, false, 206, 56}, {57, 0, false, 206, 59}, {-1, 0, true, 207, 31},
                {-1, 0, false, 207, 30}, {-1, 1, true, 207, 4},   {-1, 2, false, 207, 50}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.expected);
        man->anim.insert_request = r.insert;
        man->stance = r.stance;
        man->anim.turn_left = r.left;
        EXPECT_EQ(man->anim.select(*man, r.code), r.expected);
    }
}

TEST(ModelsManifest, GamePathsInHashOrderAndTheDataCheckSeesAChangedAnimation)
{
    hbtest::TempWorkDir dir;
    std::filesystem::create_directories(dir.Path() / "models" / "Rifle");
    std::ofstream(dir.Path() / "models" / "Rifle" / "002.anm") << "walk";
    std::ofstream(dir.Path() / "models" / "22001.dff") << "model";
    const std::vector<std::string> files = models_manifest_files(dir.Path());
    ASSERT_EQ(files, (std::vector<std::string>{"models\\22001.dff", "models\\Rifle\\002.anm"}));
    const std::uint64_t before = HB_Net::DataManifestHash(files);
    std::ofstream(dir.Path() / "models" / "Rifle" / "002.anm") << "walk faster";
    EXPECT_NE(HB_Net::DataManifestHash(files), before);
}

TEST_F(DemoBattle, AUnitWithNoLoadableModelShowsNoBoxAndStillPlays)
{
    for (const char* f : {"unit_dff/1001.dff", "unit_dff/12001.dff", "22001.dff"})
        std::filesystem::remove(dir.Path() / "b" / "models" / f);
    clear_model_file_cache();
    man->release_models();
    man->anim.current_animation = -1;
    for (int i = 0; i < 3; ++i)
    {
        man->anim.current_animation = -1;
        EXPECT_EQ(man->start_animation(203), man->animation_base() + fire_code_for_stance(man->stance));
    }
    EXPECT_EQ(man->current_wrapper(), nullptr);
    EXPECT_GT(man->anim.length, 0.0f);
    EXPECT_TRUE(battle->Boxes().empty()) << battle->Boxes().front();
}

TEST_F(DemoBattle, ALoopingChainInTheDataEndsAndLoadsTheRowReached)
{
    auto& rows = animation_data_base->records;
    const anim_record a = rows[7], b = rows[8];
    struct restore
    {
        anim_record& ra;
        anim_record& rb;
        anim_record a, b;
        ~restore() { ra = a, rb = b; }
    } guard{rows[7], rows[8], a, b};
    rows[7].word[anim_record::kChain] = 8;
    rows[8].word[anim_record::kChain] = 7;
    man->anim_weapon_class = 0;
    man->prepare_animation(7);
    EXPECT_NE(man->current_wrapper(), nullptr);
    EXPECT_EQ(man->models->loaded_animation, 7);
}

TEST_F(DemoBattle, AnimationEndsQueueTheNextActionAndStartTheFollowUp)
{
    struct row
    {
        int rel, action, queued, current;  // queued: -1 none; current: the animation after (2: a walk)
    } rows[] = {
        {3, 1, 1, 1},     // a walk's end rests, its follow-up the standing rest
        {6, 16, 1, -1},   // reload, then aim (the queue stores aims as rests)
        {9, 12, 1, -1},   // into aim, then rest-aim (stored as a rest too)
        {56, 21, 21, 2},  // out of a trench walking on
        {70, 21, 21, 2},  // wounded while moving walks on
        {70, 22, 21, 2},  // ... while running
        {70, 20, 21, 2},  // ... while crawling
        {70, 1, 1, -1},   // wounded standing rests
        {5, 21, -1, -1},  // a turn before a move has no follow-up
    };
    man->anim_weapon_class = 0;
    man->stance = 1;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.rel);
        man->clear_actions();
        man->action = r.action;
        man->anim.override_active = false;
        man->anim.current_code = r.rel;
        man->anim.current_animation = man->animation_base() + r.rel;
        man->prepare_animation(man->anim.current_animation);
        man->animation_ended();
        if (r.queued >= 0)
        {
            EXPECT_GE(man->actions.find(r.queued), 0);
        }
        else
        {
            EXPECT_EQ(man->actions.filled(), 0);
        }
        const int now = man->anim.current_animation - man->animation_base();
        if (r.current == 2)
        {
            EXPECT_TRUE(now == 2 || now == 138 || now == 139) << now;
        }
        else if (r.current >= 0)
        {
            EXPECT_EQ(now, r.current);
        }
    }
    // A death ends the animation's playback while the unit is dying.
    man->action = 26;
    man->anim.current_animation = man->animation_base() + 12;
    man->animation_ended();
    EXPECT_FLOAT_EQ(man->anim.animation_speed, 0.0f);
}

TEST_F(DemoBattle, TurnMountSetsTheTurretOrAMountBearing)
{
    soldier* tank = nullptr;
    for (soldier* s = current_scenario->first_soldier; s && !tank; s = s->list_next[6])
        if (s->kind == SOLDIER_VEHICLE && s->get_vehicle()) tank = s;
    ASSERT_NE(tank, nullptr);
    vehicle& v = *tank->get_vehicle();
    const world_point p = tank->position;
    const float h = tank->heading;
    // Forward is (sin h, 0, -cos h); a quarter turn right is the forward of h + pi/2.
    const world_point side{p.x + 50.0f * std::sin(h + 1.5707963f), p.y,
                           p.z - 50.0f * std::cos(h + 1.5707963f)};
    const world_point ahead{p.x + 50.0f * std::sin(h + 0.005f), p.y, p.z - 50.0f * std::cos(h + 0.005f)};
    v.turret_target = 0.0f;
    tank->turn_mount(ahead, 4);  // within a degree: nothing
    EXPECT_FLOAT_EQ(v.turret_target, 0.0f);
    // Just past a degree the turret turns.
    const world_point slightly{p.x + 50.0f * std::sin(h + 0.0262f), p.y, p.z - 50.0f * std::cos(h + 0.0262f)};
    tank->turn_mount(slightly, 4);
    EXPECT_NEAR(std::remainder(v.turret_target - (h + 0.0262f), 6.2831853f), 0.0f, 1e-3f);
    v.turret_target = 0.0f;
    tank->turn_mount(side, 4);
    EXPECT_NEAR(std::remainder(v.turret_target - (h + 1.5707963f), 6.2831853f), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v.turret_aim[0].x, side.x);
    EXPECT_FLOAT_EQ(v.turret_aim[1].z, side.z);
    tank->turn_mount(side, 2);
    EXPECT_FLOAT_EQ(v.mount_parts[2].desired_bearing, v.turret_target);
    v.mount_parts[1].desired_bearing = 0.0f;
    v.status[vehicle::kAbandoned] = 1;
    tank->turn_mount(side, 1);
    EXPECT_FLOAT_EQ(v.mount_parts[1].desired_bearing, 0.0f);
    v.status[vehicle::kAbandoned] = 0;
}
