// The orders menu over the battle screen, driven through the scripted harness.
#include <gtest/gtest.h>

#include <tuple>

#include "Net/net_manager.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/orders_menu.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"

namespace
{
constexpr std::uint8_t kP = 25, kV = 47, kN = 49, kM = 50;

// The harness works in the directory that dir owns, so dir is declared first and outlives it.
// TearDown ends the battle explicitly before either member is destroyed.
class OrdersMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        harness = std::make_unique<hbtest::ScriptedBattle>(dir.Path());
        ASSERT_TRUE(harness->ok());
        ASSERT_NE(harness->Selected(), nullptr);
        // The menu object is reached through a global accessor and is not part of the harness, so
        // it has to be pointed at the group of this battle for each test.
        TheOrdersMenu().unit = harness->Selected();
    }
    void TearDown() override { harness.reset(); }
    // A failed ASSERT in here leaves this helper but not the calling test, which then goes on with
    // its own checks.
    void Open()
    {
        harness->Stack().PushScreen(&TheOrdersMenu(), 0);
        harness->Run(1);
        ASSERT_EQ(harness->Stack().TopScreen(), &TheOrdersMenu());
    }
    bool MenuOpen() { return harness->Stack().TopScreen() == &TheOrdersMenu(); }

    hbtest::TempWorkDir dir;
    std::unique_ptr<hbtest::ScriptedBattle> harness;
};

TEST_F(OrdersMenuTest, KeysStartTheirModesNotTheRowsByPosition)
{
    for (auto [key, mode] : {std::pair<std::uint8_t, int>{kN, ORDER_MODE_FIRE}, {kV, ORDER_MODE_DEFEND}})
    {
        // Clears the mode left by the previous pass, so that each key has to set its own.
        harness->Orders().Cancel();
        Open();
        harness->Press(key);
        harness->Run(1);
        EXPECT_EQ(harness->Orders().mode, mode);
        EXPECT_FALSE(MenuOpen());
    }
    // M is the deploy row's key: nothing outside deployment.
    harness->Orders().Cancel();
    Open();
    harness->Press(kM);
    harness->Run(1);
    EXPECT_FALSE(harness->Orders().IsActive());
    EXPECT_TRUE(MenuOpen());
}

TEST_F(OrdersMenuTest, TheBoxEndsAboveTheDeployRowOutsideDeployment)
{
    // Outside deployment the box covers x 50 to 160 and y 50 to 234, with both edges inside.
    // Deployment moves the bottom edge down by 27 to 261, which makes room for the deploy row.
    Open();
    EXPECT_FALSE(DeploymentPhaseShown);
    // Edges belong to the box.
    for (auto [x, y, inside] : {std::tuple{50, 50, true},
                                {160, 50, true},
                                {160, 234, true},
                                {50, 234, true},
                                {100, 234, true},
                                {49, 100, false},
                                {161, 100, false},
                                {100, 49, false},
                                {100, 235, false},
                                {100, 240, false}})
        EXPECT_EQ(TheOrdersMenu().IsInsideBox(x, y), inside) << x << "," << y;
    // Gadget 6 is the deploy row, which stays in the menu and is merely hidden.
    ASSERT_NE(TheOrdersMenu().GetGadget(6), nullptr);
    EXPECT_TRUE(TheOrdersMenu().GetGadget(6)->hidden);
    // A click at (100, 240) goes to the battle screen and picks nothing there.
    harness->Click(100, 240);
    EXPECT_TRUE(MenuOpen());
    EXPECT_FALSE(harness->Orders().IsActive());
    // In deployment the same click lands on the deploy row.
    HB_Net::GetNetManager()->currentPhase = HB_Net::kPhaseDeployment;
    // The menu takes over the new phase during a tick, so the flag, the box and the row are
    // checked after one has run.
    harness->Run(1);
    EXPECT_TRUE(DeploymentPhaseShown);
    EXPECT_TRUE(TheOrdersMenu().IsInsideBox(100, 240));
    EXPECT_TRUE(TheOrdersMenu().IsInsideBox(160, 261));
    EXPECT_FALSE(TheOrdersMenu().IsInsideBox(100, 262));
    EXPECT_FALSE(TheOrdersMenu().GetGadget(6)->hidden);
    harness->MouseTo(100, 150);  // the row comes under a moving mouse
    harness->Run(1);
    harness->Click(100, 240);
    EXPECT_EQ(harness->Orders().mode, ORDER_MODE_DEPLOY);
    EXPECT_FALSE(MenuOpen());
    HB_Net::GetNetManager()->currentPhase = HB_Net::kPhaseBattle;
}

TEST_F(OrdersMenuTest, WhilePausedOnlyPAndAHeldRightButtonCloses)
{
    Open();
    harness->Press(kP);
    // The pause does not have to hold on the very next tick, so both changes get 25 ticks before
    // they are asserted.
    harness->Run(25);
    ASSERT_TRUE(HB_Net::GetNetManager()->paused);
    harness->Press(kN);
    harness->Run(1);
    // This point is well inside the box, so an unpaused menu would have taken the click as a
    // choice of a row.
    harness->Click(100, 99);
    EXPECT_FALSE(harness->Orders().IsActive());
    EXPECT_TRUE(MenuOpen());
    harness->Press(kP);
    harness->Run(25);
    ASSERT_FALSE(HB_Net::GetNetManager()->paused);
    // The right button stays down through a whole tick, because the menu reacts to the held state
    // and a press and release between ticks could go unseen.
    harness->ButtonDown(1);
    harness->Run(1);
    harness->ButtonUp(1);
    EXPECT_FALSE(MenuOpen());
}

TEST_F(OrdersMenuTest, OutsideTheBoxTheBattleScreenTakesTheClick)
{
    full_group* squad = get_group(harness->Screen().rowGroup[0]);
    ASSERT_NE(squad, nullptr);
    ASSERT_NE(squad->first_soldier, nullptr);
    std::int32_t x, y;
    hbtest::ScriptedBattle::PixelOf({squad->first_soldier->position.x, 0, squad->first_soldier->position.z},
                                    x, y);
    // Both conditions guard the meaning of the click: below the HUD edge or inside the box it
    // would land on something other than the battlefield.
    ASSERT_LT(y, kBattleScreenHudTop);
    ASSERT_FALSE(TheOrdersMenu().IsInsideBox(x, y));
    Open();
    // The selection is emptied first, so that finding the squad selected afterwards can come from
    // the click alone.
    harness->Screen().selectedRow = -1;
    harness->Screen().selectedGroup = nullptr;
    // The menu stays open and the battle screen picks the man under the click.
    harness->Click(x, y);
    EXPECT_EQ(harness->Screen().selectedGroup, squad);
}

}  // namespace
