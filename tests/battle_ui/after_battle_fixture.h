#pragma once
// The demo battle played to its end with no window, and the after-battle
// screens on a screen stack of their own, driven tick by tick with scripted
// mouse and key records. Every hook and global it changes is put back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "Net/net_manager.h"
#include "battle_ui/battle_flow_sink.h"
#include "battle_ui/debriefing_screen.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/guards.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/draw2d.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/texture.h"
#include "util/options.h"

namespace abtest
{

inline ScreenInputRecord Mouse(int x, int y, bool left = false)
{
    ScreenInputRecord r;
    r.mouseX = x;
    r.mouseY = y;
    r.buttonDown[0] = left;
    return r;
}

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AfterBattle : public testing::Test
{
protected:
    static constexpr float kTick = 0.067f;

    void SetUp() override
    {
        battle = std::make_unique<demodata::HeadlessBattle>(dir.Path() / "ab", 11);
        ASSERT_TRUE(battle->ok());
        ASSERT_NE(SAI::current_player_manager, nullptr);
        ASSERT_NE(HB_Net::GetNetManager(), nullptr);
    }
    void TearDown() override
    {
        interfaceDeviceGuard.reset();
        stack.PopAllScreens();
        TheDebriefingScreen().connectionLost = false;
        if (current_scenario) end_battle();
        battle.reset();
    }

    // The shared drawing device, drawing the demo interface's pictures until
    // the test ends; null where there is no device (the test skips) or the
    // pictures could not be written (the test has failed).
    gfx::Device* DemoInterfaceDevice()
    {
        gfx::Device* device = hbtest::ScriptedBattle::SharedDevice();
        if (!device) return nullptr;
        if (!demodata::WriteDemoInterface(std::filesystem::current_path()))
        {
            ADD_FAILURE() << "the demo interface could not be written";
            return nullptr;
        }
        HB_Util::Texture::ResetLoader();
        interfaceDeviceGuard.emplace(
            [old = HB_UI::SetInterfaceDevice(device)]
            {
                HB_UI::SetInterfaceDevice(old);
                HB_Util::Texture::ResetLoader();
            });
        return device;
    }

    SAI::CPlayerManager& Roster() { return *SAI::current_player_manager; }
    HB_Net::NetManager& Engine() { return *HB_Net::GetNetManager(); }

    // A battle of the demo operation (links of every level to "River Line 2").
    bool StartOperation(const std::string& name, bool fromSave)
    {
        if (current_scenario) end_battle();
        current_options->SetGameKind(1);
        current_options->campaign_folder = "River Line\\";
        current_options->save_name = "default";
        current_options->scenario_name = name;
        current_options->saved_game = fromSave;
        if (fromSave)
        {
            if (Roster().LoadPlayers(std::string(current_options->GetSavePath())) != 2) return false;
        }
        else
        {
            Roster().ClearPlayers();
            Roster().CreateDefaultPlayers();
            Roster().LoadForces(current_options->GetScenarioFolder() + name + ".scn");
        }
        Roster().SetupVsComputer();
        if (!start_battle(name)) return false;
        current_scenario->start();
        return true;
    }

    // Ends the running battle with side 1 beaten and one man of side 0 fallen.
    void FinishBattle()
    {
        for (int i = 0; i < 20; ++i) battle->Tick();
        for (int i = 0; i < current_scenario->soldier_count; ++i)
        {
            soldier* s = get_soldier(i);
            if (s && s->side == 0 && s->is_man() && s->slot != 0)
            {
                s->condition = 4;
                break;
            }
        }
        current_scenario->defeated_side = 1;
        current_scenario->finish();
        Roster().EndBattle();
    }

    // One pass of the main loop after the battle: input, screens, one turn.
    void Tick(const ScreenInputRecord& in = {})
    {
        SetScreenInput(in);
        stack.HandleInput(kTick);
        stack.Update(kTick);
        Engine().Tick();
    }
    void Run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) Tick();
    }
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y));
    }
    // Ticks until the top screen is `screen`; false after `limit` ticks.
    bool RunUntilTop(GameWindowClass* screen, int limit = 200)
    {
        for (int i = 0; i < limit && stack.TopScreen() != screen; ++i) Tick();
        return stack.TopScreen() == screen;
    }
    template <class T>
    int Queued(int phase)
    {
        int n = 0;
        const HB_Net::EventQueue& q = Engine().eventQueues[static_cast<std::size_t>(phase)];
        for (int i = 0; i < q.GetCount(); ++i)
            if (dynamic_cast<T*>(q.At(i))) ++n;
        return n;
    }

    hbtest::TempWorkDir dir;
    std::unique_ptr<demodata::HeadlessBattle> battle;
    InterfaceControllerClass stack;
    // The program's sink: the turn engine's barriers reach the screens.
    hbtest::OnExit sinkGuard{[old = HB_Net::SetScreenSink(&TheBattleFlowScreenSink())]
                             { HB_Net::SetScreenSink(old); }};
    hbtest::OnExit inputGuard{[] { SetScreenInput(ScreenInputRecord{}); }};
    hbtest::OnExit screenIdGuard{[old = CurrentScreenId] { CurrentScreenId = old; }};
    std::optional<hbtest::OnExit> interfaceDeviceGuard;
    hbtest::OnExit optionsGuard{[old = current_options ? *current_options : AIOptionsC{}]
                                {
                                    if (current_options) *current_options = old;
                                }};
};

}  // namespace abtest
