#include "support/scripted_battle.h"

#include <cmath>

#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "app/input.h"
#include "app/input_controller.h"
#include "battle_ui/basic_training_screen.h"
#include "battle_ui/battle_flow_sink.h"
#include "battle_ui/battle_popups.h"
#include "battle_ui/debriefing_screen.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_arrows.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/order_events.h"
#include "battle_ui/order_graphics.h"
#include "battle_ui/orders_menu.h"
#include "battle_ui/task_force_screen.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "platform/gfx/device.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "ui/draw2d.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"
#include "ui/texture.h"
#include "util/options.h"
#include "view/screen_sounds.h"

namespace hbtest
{
namespace
{
// The battle screen's share of the turn engine's screen calls.
class BattleScreenSink : public AudioScreenSink
{
public:
    void StartFadeIn() override
    {
        if (TheInGameScreen().loaded) TheInGameScreen().StartFadeIn();
    }
};
BattleScreenSink sink;
HB_Net::ScreenSink* previousSink = nullptr;

void TopDownRay(std::int32_t x, std::int32_t y, kit::V3& s, kit::V3& e)
{
    const float gx = static_cast<float>(x) * ScriptedBattle::kMetresPerPixel;
    const float gz = static_cast<float>(y) * ScriptedBattle::kMetresPerPixel;
    s = {gx, 200.0f, gz};
    e = {gx, -200.0f, gz};
}

void Hits(const kit::V3& s, const kit::V3&, int mask, std::vector<OrderPickHit>& hits)
{
    hits.clear();
    if (mask & 8)
        for (soldier* man : soldier_slots)
        {
            if (!man) continue;
            const float dx = man->position.x - s.x, dz = man->position.z - s.z;
            if (dx * dx + dz * dz <= 9.0f) hits.push_back({{man->position.x, 1.0f, man->position.z}, man});
        }
    if (mask & 1) hits.push_back({{s.x, 0.0f, s.z}, nullptr});
}

std::int32_t LocalSide()
{
    return SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0;
}
}  // namespace

ScriptedBattle::ScriptedBattle(const std::filesystem::path& folder, std::uint32_t seed, bool frames)
{
    if (frames) EnableFrames();
    battle_ = std::make_unique<demodata::HeadlessBattle>(folder / "battle", seed);
    WireOrders();
    previousSink = HB_Net::SetScreenSink(&sink);
    if (!battle_->ok()) return;
    if (device_ && !demodata::WriteDemoInterface(std::filesystem::current_path())) return;
    stack_ = std::make_unique<InterfaceControllerClass>();
    if (device_) GameWindowClass::LoadFadeBitmap();
    stack_->PushScreen(&TheInGameScreen(), 0);
    for (int i = 0; i < 60 && TheInGameScreen().IsFading(); ++i) Tick();
    ok_ = TheInGameScreen().loaded && !TheInGameScreen().IsFading();
}

ScriptedBattle::ScriptedBattle(const std::filesystem::path& folder, FromFrontEnd from, std::uint32_t seed,
                               bool frames)
    : frontEnd_(true)
{
    if (frames) EnableFrames();
    battle_ = std::make_unique<demodata::HeadlessBattle>(folder / "battle", seed, from.scenario, false);
    WireOrders();
    previousSink = HB_Net::SetScreenSink(&TheBattleFlowScreenSink());
    BattleScreenLinks& links = GetBattleScreenLinks();
    auto push = [this](GameWindowClass* screen)
    {
        if (stack_) stack_->PushScreen(screen, 0);
    };
    links.pushSurrenderPopUp = [push] { push(&TheSurrenderPopUpScreen()); };
    links.pushBriefing = [push] { push(&TheInGameBriefingScreen()); };
    links.pushDebriefing = [push] { push(&TheDebriefingScreen()); };
    links.pushMultiplayer = [push] { push(&TheMainMenuScreen()); };
    TaskForceLinks tf;
    tf.startBattle = [this](const std::string& name)
    {
        ++builds_;
        const bool built = build_ ? build_(name) : start_battle(name);
        if (built && keepCoverMap_) battle_->KeepCoverMap();
        return built;
    };
    tf.backTarget = [](int, bool) -> GameWindowClass* { return &TheGameScreen(); };
    SetTaskForceLinks(tf);
    SetTaskForceScreen(&TheTaskForceScreen());
    if (!current_options) return;
    current_options->SetGameKind(from.gameKind);
    if (device_ && !demodata::WriteDemoInterface(std::filesystem::current_path())) return;
    stack_ = std::make_unique<InterfaceControllerClass>();
    if (device_) GameWindowClass::LoadFadeBitmap();
    GameWindowClass& first =
        from.basicTraining ? static_cast<GameWindowClass&>(TheBasicTrainingScreen()) : TheGameScreen();
    stack_->PushScreen(&first, 0);
    for (int i = 0; i < 60 && first.IsFading(); ++i) Tick();
    ok_ = first.loaded && !first.IsFading();
}

void ScriptedBattle::WireOrders()
{
    arrows_ = std::make_unique<ArrowGraphicsClass>();
    graphics_ = std::make_unique<OrderGraphicsManager>(*arrows_);
    orders_ = std::make_unique<OrderControllerClass>(*graphics_);
    records_ = std::make_unique<InputClass>();
    picking_ = std::make_unique<InputControllerClass>(*records_);

    OrderControllerLinks links;
    LinkOrdersToTurnEngine(links);
    links.mousePosition = [this](std::int32_t& x, std::int32_t& y)
    {
        x = mouseX_;
        y = mouseY_;
    };
    links.buttonWentDown = [this](int b) { return b >= 0 && b < 2 && buttonWent_[b]; };
    links.keyHeld = [this](int k) { return held_.count(static_cast<std::uint8_t>(k)) != 0; };
    links.keyWentDown = [this](int k) { return wentDown_.count(static_cast<std::uint8_t>(k)) != 0; };
    links.pixelRay = [](std::int32_t x, std::int32_t y, kit::V3& s, kit::V3& e)
    {
        TopDownRay(x, y, s, e);
        return true;
    };
    links.findAgainstLine = &Hits;
    links.orderLevel = [] { return current_scenario ? current_scenario->selection_level : 2; };
    links.playerSide = [](std::int32_t p)
    { return SAI::current_player_manager ? SAI::current_player_manager->GetPlayerSide(p) : 0; };
    links.inOwnTerritory = [](const kit::V3& p) { return SAI::MapManager().IsInOwnTerritory(p.x, p.y, p.z); };
    links.onBattleScreen = [] { return CurrentScreenId == 12; };
    links.modelPosition = [](const soldier& s) { return kit::V3{s.position.x, s.position.y, s.position.z}; };
    links.selectedSoldier = [this]() -> const soldier* { return picking_->selectedSoldier; };
    links.playSpeech = [this](std::int32_t spoken, std::int32_t)
    { sounds_.push_back("speech:" + std::to_string(spoken)); };
    orders_->SetLinks(links);

    BattlePickLinks pick;
    pick.paused = [] { return HB_Net::GetNetManager() && HB_Net::GetNetManager()->paused; };
    pick.screenId = [] { return CurrentScreenId; };
    pick.leftPresses = [this] { return leftPresses_; };
    pick.mousePosition = [this](std::int32_t& x, std::int32_t& y)
    {
        x = mouseX_;
        y = mouseY_;
    };
    pick.pixelRay = [](std::int32_t x, std::int32_t y, kit::V3& s, kit::V3& e)
    {
        TopDownRay(x, y, s, e);
        return true;
    };
    pick.findAgainstLine = &Hits;
    pick.localSide = &LocalSide;
    pick.selectSoldier = [](std::int32_t slot) { TheInGameScreen().SelectSoldier(slot); };
    pick.selectionChanged = [](soldier* s) { TheOrdersMenu().unit = s; };
    picking_->SetPickLinks(pick);

    BattleScreenLinks screen;
    screen.orders = orders_.get();
    screen.selectedSoldier = [this] { return picking_->selectedSoldier; };
    screen.setSelectedSoldier = [this](soldier* s) { picking_->SetSelectedSoldier(s); };
    screen.sound = [this](const char* kind, const std::string& file)
    { sounds_.push_back(std::string(kind) + ":" + file); };
    SetBattleScreenLinks(screen);
}

ScriptedBattle::~ScriptedBattle()
{
    if (stack_) stack_->PopAllScreens();
    stack_.reset();
    GameWindowClass::FreeFadeBitmap();
    SetBattleScreenLinks({});
    if (frontEnd_)
    {
        SetTaskForceLinks({});
        SetTaskForceScreen(nullptr);
    }
    SetScreenInput(ScreenInputRecord{});
    HB_Net::SetScreenSink(previousSink);
    picking_.reset();
    records_.reset();
    orders_.reset();
    graphics_.reset();
    arrows_.reset();
    if (deviceSet_)
    {
        HB_Util::Texture::ResetLoader();
        HB_UI::SetInterfaceDevice(previousDevice_);
    }
    battle_.reset();
}

InGameScreen& ScriptedBattle::Screen()
{
    return TheInGameScreen();
}

soldier* ScriptedBattle::Selected() const
{
    return picking_->selectedSoldier;
}

void ScriptedBattle::KeyDown(std::uint8_t code)
{
    if (held_.insert(code).second) wentDown_.insert(code);
}

void ScriptedBattle::KeyUp(std::uint8_t code)
{
    held_.erase(code);
}

void ScriptedBattle::Press(std::uint8_t code)
{
    KeyDown(code);
    releaseNext_.insert(code);
}

void ScriptedBattle::Type(const std::string& text)
{
    // Each letter's key goes down this tick, as the keyboard would report it.
    static const char* const kRows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const std::uint8_t kFirst[3] = {16, 30, 44};
    for (char c : text)
    {
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (int r = 0; r < 3; ++r)
            for (const char* k = kRows[r]; *k; ++k)
                if (*k == lower) wentDown_.insert(static_cast<std::uint8_t>(kFirst[r] + (k - kRows[r])));
        if (c == ' ') wentDown_.insert(0x39);
    }
    typed_ += text;
}

void ScriptedBattle::MouseTo(std::int32_t x, std::int32_t y)
{
    mouseX_ = x;
    mouseY_ = y;
}

void ScriptedBattle::ButtonDown(int button)
{
    if (button < 0 || button > 1) return;
    if (!buttons_[button]) buttonWent_[button] = true;
    buttons_[button] = true;
}

void ScriptedBattle::ButtonUp(int button)
{
    if (button >= 0 && button <= 1) buttons_[button] = false;
}

void ScriptedBattle::Click(std::int32_t x, std::int32_t y, int button)
{
    MouseTo(x, y);
    Run(1);  // the screens see the mouse arrive before the press
    ButtonDown(button);
    Run(1);
    ButtonUp(button);
    Run(1);
}

void ScriptedBattle::Run(int ticks)
{
    for (int i = 0; i < ticks; ++i) Tick();
}

void ScriptedBattle::PixelOf(const kit::V3& ground, std::int32_t& x, std::int32_t& y)
{
    x = static_cast<std::int32_t>(std::lround(ground.x / kMetresPerPixel));
    y = static_cast<std::int32_t>(std::lround(ground.z / kMetresPerPixel));
}

void ScriptedBattle::Tick()
{
    ScreenInputRecord r;
    r.mouseX = mouseX_;
    r.mouseY = mouseY_;
    r.buttonDown[0] = buttons_[0];
    r.buttonDown[1] = buttons_[1];
    for (std::uint8_t k : held_) r.held[k] = true;
    for (std::uint8_t k : wentDown_) r.wentDown[k] = 1;
    r.typed = typed_;
    SetScreenInput(r);
    leftPresses_ = buttonWent_[0] ? 1 : 0;
    if (stack_) picking_->Update(kTick);
    if (stack_) stack_->Update(kTick);
    if (battle_ && (battle_->ok() || frontEnd_)) battle_->Tick();
    wentDown_.clear();
    typed_.clear();
    buttonWent_[0] = buttonWent_[1] = false;
    for (std::uint8_t k : releaseNext_) held_.erase(k);
    releaseNext_.clear();
}

gfx::Device* ScriptedBattle::SharedDevice()
{
    // One device for the whole test program, as the interface's caches outlive a harness.
    static gfx::Device* shared = gfx::Device::Create(gfx::DeviceOptions{}).release();
    return shared;
}

bool ScriptedBattle::EnableFrames()
{
    if (device_) return true;
    gfx::Device* shared = SharedDevice();
    if (!shared) return false;
    device_ = shared;
    device_->ResetStates();
    HB_Util::Texture::ResetLoader();
    previousDevice_ = HB_UI::SetInterfaceDevice(device_);
    deviceSet_ = true;
    return true;
}

bool ScriptedBattle::ReadFrame(gfx::Image& out)
{
    if (!device_ || !stack_) return false;
    device_->BeginScene();
    device_->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF204020);
    arrows_->Render();
    stack_->Render();
    device_->EndScene();
    return device_->ReadBack(out);
}

}  // namespace hbtest
