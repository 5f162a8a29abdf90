#pragma once
// The scripted-input harness: the demo battle headless, with the battle
// screen on a screen stack, the order controller, the order arrows and the
// input controller's picking. A test queues keys and mouse steps, runs ticks
// of a fixed 67 ms (no window: the input records are filled from the script),
// reads what the battle did, the sounds asked for by name, and, once frames
// are enabled, the drawn frame.
//
// The battlefield is seen from straight above for picking: pixel (x, y) is
// the ground point (x * kMetresPerPixel, 0, y * kMetresPerPixel), and a soldier
// is under the pixel when his position lies within 3 units of that point.
//
// One instance at a time; every hook it installs is put back by its destructor.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/kit/types.h"

namespace demodata
{
class HeadlessBattle;
}
namespace gfx
{
class Device;
}
class ArrowGraphicsClass;
class OrderGraphicsManager;
class OrderControllerClass;
class InterfaceControllerClass;
class InputClass;
class InputControllerClass;
class InGameScreen;
class soldier;

namespace hbtest
{

class ScriptedBattle
{
public:
    static constexpr float kTick = 0.067f;
    static constexpr float kMetresPerPixel = 0.35f;

    // With `frames` a drawing device is made first, so fonts and pictures load.
    explicit ScriptedBattle(const std::filesystem::path& folder, std::uint32_t seed = 7, bool frames = false);
    // The whole road instead: the scenario selection on the stack with the
    // demo scenario chosen, nothing built yet; the task-force screen, the
    // battle screen, its pop-ups and the debriefing wired as in the program.
    // Another game kind and scenario (an operation's or campaign's folder) can
    // be chosen, or basic training's screen put on the stack instead.
    struct FromFrontEnd
    {
        int gameKind = 0;
        std::string scenario = "Crossroads";
        bool basicTraining = false;
    };
    ScriptedBattle(const std::filesystem::path& folder, FromFrontEnd, std::uint32_t seed = 7,
                   bool frames = false);
    ~ScriptedBattle();
    ScriptedBattle(const ScriptedBattle&) = delete;
    ScriptedBattle& operator=(const ScriptedBattle&) = delete;

    // The battle started and the battle screen is loaded and faded in.
    bool ok() const { return ok_; }

    // --- the script: each step applies to the next tick ---
    void KeyDown(std::uint8_t scanCode);
    void KeyUp(std::uint8_t scanCode);
    // Down for one tick, then up.
    void Press(std::uint8_t scanCode);
    // Letters and spaces: their keys go down this tick and the text is typed.
    void Type(const std::string& text);
    void MouseTo(std::int32_t x, std::int32_t y);
    void ButtonDown(int button);
    void ButtonUp(int button);
    // Moves there, then a press and a release of the button over two ticks.
    void Click(std::int32_t x, std::int32_t y, int button = 0);
    void Run(int ticks);
    // The battle the task force's Start builds leaves its cover map filling
    // in, as a world without its ".cov" does in the program: the harness
    // neither finishes nor keeps it for later battles.
    void LeaveCoverMapFilling() { keepCoverMap_ = false; }

    // The pixel above a ground point.
    static void PixelOf(const kit::V3& ground, std::int32_t& x, std::int32_t& y);

    // --- what the test reads ---
    demodata::HeadlessBattle& Battle() { return *battle_; }
    InGameScreen& Screen();
    OrderControllerClass& Orders() { return *orders_; }
    ArrowGraphicsClass& Arrows() { return *arrows_; }
    InterfaceControllerClass& Stack() { return *stack_; }
    soldier* Selected() const;
    // Every sound asked for, as "<kind>:<file>" in order.
    const std::vector<std::string>& Sounds() const { return sounds_; }

    bool FramesEnabled() const { return device_ != nullptr; }
    // The one drawing device of the test program (made on first use; null when none can be made).
    static gfx::Device* SharedDevice();
    // Draws the screen stack and reads the frame back.
    bool ReadFrame(gfx::Image& out);

    // How many times the task-force screen built the battle.
    int BattleBuilds() const { return builds_; }
    // How the task-force screen's build runs (start_battle unless set).
    void BuildBattleWith(std::function<bool(std::string_view)> build) { build_ = std::move(build); }

private:
    void Tick();
    bool EnableFrames();
    void WireOrders();

    std::unique_ptr<demodata::HeadlessBattle> battle_;
    bool keepCoverMap_ = true;
    std::unique_ptr<ArrowGraphicsClass> arrows_;
    std::unique_ptr<OrderGraphicsManager> graphics_;
    std::unique_ptr<OrderControllerClass> orders_;
    std::unique_ptr<InterfaceControllerClass> stack_;
    std::unique_ptr<InputClass> records_;
    std::unique_ptr<InputControllerClass> picking_;
    gfx::Device* device_ = nullptr;  // shared, never deleted
    gfx::Device* previousDevice_ = nullptr;
    bool deviceSet_ = false;

    std::set<std::uint8_t> held_, wentDown_, releaseNext_;
    std::string typed_;
    std::int32_t mouseX_ = 512, mouseY_ = 300;
    bool buttons_[2] = {false, false};
    bool buttonWent_[2] = {false, false};
    std::int32_t leftPresses_ = 0;
    std::vector<std::pair<int, bool>> buttonSteps_;
    std::vector<std::string> sounds_;
    bool ok_ = false;
    bool frontEnd_ = false;
    int builds_ = 0;
    std::function<bool(std::string_view)> build_;
};

}  // namespace hbtest
