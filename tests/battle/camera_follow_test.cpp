// The battle camera's soldier searches over the demo battle: the jump behind
// the next man of the local side and the follow keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/grid_bounds.h"
#include "view/battle_view.h"
#include "view/camera.h"

namespace
{

class CameraFollow : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(battle.ok());
        CameraFollowLinks links;
        links.localSide = [this] { return side; };
        links.selectedSoldier = [this] { return selected; };
        links.selectSoldier = [this](std::int32_t slot) { chosen.push_back(slot); };
        camera.SetFollowLinks(links);
        camera.SetControlSource(
            [this](CameraControlInput& in)
            {
                in = controls;
                return true;
            });
    }

    std::vector<const soldier*> OfSide(int s) const
    {
        std::vector<const soldier*> out;
        for (const soldier* u = current_scenario->first_soldier; u; u = u->list_next[6])
            if (u->side == s) out.push_back(u);
        return out;
    }

    // One tick with the key down, one with it up, through the camera's controls.
    void Press(bool CameraControlInput::*key, bool blocked = false)
    {
        controls = CameraControlInput{};
        controls.keysBlocked = blocked;
        controls.*key = true;
        camera.HandleControls(0.067f);
        controls = CameraControlInput{};
        camera.HandleControls(0.067f);
    }

    CameraControlInput controls;
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle{dir.Path() / "b", 7};
    CameraClass camera;
    int side = 0;
    std::int32_t selected = -1;
    std::vector<std::int32_t> chosen;
};

TEST_F(CameraFollow, JumpGoesBehindTheNextManOfTheLocalSideInListOrder)
{
    side = 1;
    const std::vector<const soldier*> mine = OfSide(1);
    ASSERT_GE(mine.size(), 2u);
    camera.SetFollowing(false);
    camera.JumpToNextSoldier();
    EXPECT_EQ(camera.FollowedSoldier(), mine[0]->slot);
    EXPECT_EQ(camera.FollowedGroup(), mine[0]->group_slot);
    EXPECT_TRUE(camera.IsFollowing());
    float p[3], a[3];
    camera.GetPosition(p);
    camera.GetAngles(a);
    const float dx = p[0] - mine[0]->position.x, dz = p[2] - mine[0]->position.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    EXPECT_GT(distance, 4.0f);
    EXPECT_LT(distance, 15.0f);
    EXPECT_GT(p[1], mine[0]->position.y + 2.0f);
    camera.JumpToNextSoldier();
    EXPECT_EQ(camera.FollowedSoldier(), mine[1]->slot);

    // A side with nobody in the battle leaves the follow state as it was.
    side = 7;
    camera.JumpToNextSoldier();
    EXPECT_EQ(camera.FollowedSoldier(), mine[1]->slot);
}

TEST_F(CameraFollow, FollowKeysActOncePerPress)
{
    // ] with nobody followed: the battle's first soldier.
    Press(&CameraControlInput::nextInGroup);
    const soldier* first = current_scenario->first_soldier;
    ASSERT_EQ(camera.FollowedSoldier(), first->slot);

    // ] again: the next man of his group in link order (held, it acts once).
    const full_group* g = get_group(first->group_slot);
    ASSERT_NE(g, nullptr);
    const soldier* next = first->list_next[5] ? first->list_next[5] : g->first_soldier;
    CameraControlInput held;
    held.nextInGroup = true;
    camera.HandleFollowKeys(held);
    camera.HandleFollowKeys(held);
    EXPECT_EQ(camera.FollowedSoldier(), next->slot);
    camera.HandleFollowKeys(CameraControlInput{});

    // [ goes to a man of another group of the local side and selects him.
    side = first->side;
    Press(&CameraControlInput::nextGroup);
    const soldier* other = get_soldier(camera.FollowedSoldier());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->group_slot, next->group_slot);
    EXPECT_EQ(other->side, side);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], other->slot);

    // Shift+\ follows the selected soldier; nothing acts while the chat is open.
    selected = first->slot;
    Press(&CameraControlInput::followSelected, true);
    EXPECT_EQ(camera.FollowedSoldier(), other->slot);
    Press(&CameraControlInput::followSelected);
    EXPECT_EQ(camera.FollowedSoldier(), first->slot);
    EXPECT_TRUE(camera.IsFollowing());
}

}  // namespace

// The battle's set-up and end tell the view; the view places the battle camera
// over the middle of the world, stops following, and passes the selection, the
// play-time clock and the textures on to the program in the battle's order.
TEST(BattleViewRecords, TheViewActsOnTheSetUpAndTheEnd)
{
    std::vector<std::string> calls;
    BattleViewLinks links;
    links.select = [&calls](std::int32_t slot) { calls.push_back("select " + std::to_string(slot)); };
    links.resetPlayTime = [&calls] { calls.push_back("play time"); };
    links.releaseTextures = [&calls] { calls.push_back("textures"); };
    links.showMessage = [&calls](const char* text) { calls.push_back(text); };
    const BattleViewLinks previous = SetBattleViewLinks(links);
    hbtest::OnExit restore([previous] { SetBattleViewLinks(previous); });
    BattleCamera.SetPosition(1.0f, 2.0f, 3.0f);
    BattleCamera.SetFollowTarget(5, 1);

    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3);
    ASSERT_TRUE(battle.ok());
    float before[3];
    BattleCamera.GetPosition(before);
    EXPECT_FLOAT_EQ(before[0], 1.0f) << "nothing moves before the view plays the records";
    PlayBattlePresentation();
    EXPECT_EQ(calls, (std::vector<std::string>{"select 0", "play time"}));
    float at[3], angles[3];
    BattleCamera.GetPosition(at);
    BattleCamera.GetAngles(angles);
    // The first view looks down on the field's centre from 50 up.
    CameraClass probe;
    probe.SetAngles(angles[0], angles[1], angles[2]);
    probe.Overlook(TerrainGridBounds.worldWidth * 0.5f, 50.0f, TerrainGridBounds.worldDepth * 0.5f);
    float expected[3];
    probe.GetPosition(expected);
    EXPECT_FLOAT_EQ(at[0], expected[0]);
    EXPECT_FLOAT_EQ(at[1], 50.0f);
    EXPECT_FLOAT_EQ(at[2], expected[2]);
    EXPECT_GT(
        std::hypot(at[0] - TerrainGridBounds.worldWidth * 0.5f, at[2] - TerrainGridBounds.worldDepth * 0.5f),
        1.0f)
        << "the camera stands back from the point it overlooks";
    EXPECT_FLOAT_EQ(angles[1], 0.01f);
    EXPECT_EQ(BattleCamera.FollowedSoldier(), -1);

    calls.clear();
    end_battle();
    PlayBattlePresentation();
    EXPECT_EQ(calls, (std::vector<std::string>{"select -1", "textures"}));
}
