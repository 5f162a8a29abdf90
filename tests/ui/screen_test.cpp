/*
 * Drives buttons, switches, text fields, fades and the screen stack with made-up input and checks
 * what they report. A test stores an input record with SetScreenInput, HandleInput turns it into
 * hover, press, click and focus on the gadgets, and Update then derives the states to be drawn.
 * Some tests call HandleInput alone to look at a gadget between those two steps. The stack tests
 * use screens that write their calls into a shared log, so the order of input, update, render,
 * load and unload can be compared as a list.
 */
#include "ui/interface_controller.h"

#include <cmath>

#include "ui/gadgets/text_edit.h"
#include "ui_fixture.h"

namespace
{
using HB_UI::Button;
using HB_UI::Gadget;
using HB_UI::Switch;
using HB_Util::Rect;
using uitest::Mouse;

class GadgetTest : public uitest::UiTest
{
protected:
    // One input pass over a screen holding the gadgets.
    void Pass(GameWindowClass& screen, const ScreenInputRecord& in)
    {
        // The record must be in place before HandleInput reads it; Update comes last because
        // button and switch states follow from the input pass.
        SetScreenInput(in);
        screen.HandleInput(0.05f);
        screen.Update(0.05f);
    }
};

TEST_F(GadgetTest, ClickNeedsPressAndReleaseInsideAndPlaysItsSounds)
{
    struct Step
    {
        int x, y;
        bool left;
        // left is the button at the moment of the poll; the two counts report presses and releases
        // that a poll alone would miss.
        int presses = 0, releases = 0;  // of the left button since the last poll
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        bool clicked;
        std::vector<std::string> sounds;
    };
    // The button covers 10 to 20 with both edges included. A press must begin inside, but the
    // pointer may leave and return while it is held, and each entry plays the hover sound again.
    // In the case with a second press, the third step carries one release and one press: the
    // release completes the first click, the press starts another, and the last step completes
    // that, hence two click sounds.
    const std::vector<Case> cases = {
        {"inside, inside",
         {{15, 15, false}, {15, 15, true}, {15, 15, false}},
         true,
         {"highbeep.wav", "ClickD.wav"}},
        {"inside, out", {{15, 15, false}, {15, 15, true}, {50, 50, false}}, false, {"highbeep.wav"}},
        {"out and back",
         {{15, 15, true}, {50, 50, true}, {15, 15, true}, {15, 15, false}},
         true,
         {"highbeep.wav", "highbeep.wav", "ClickD.wav"}},
        {"outside, in", {{50, 50, true}, {15, 15, true}, {15, 15, false}}, false, {"highbeep.wav"}},
        {"edges are inside",
         {{20, 20, false}, {20, 20, true}, {20, 20, false}},
         true,
         {"highbeep.wav", "ClickD.wav"}},
        {"press and release between passes", {{15, 15, false}, {15, 15, false}}, false, {"highbeep.wav"}},
        {"a click between two polls",
         {{15, 15, false}, {15, 15, false, 1, 1}},
         true,
         {"highbeep.wav", "ClickD.wav"}},
        {"released and pressed again between two polls",
         {{15, 15, false}, {15, 15, true, 1, 0}, {15, 15, true, 1, 1}, {15, 15, false, 0, 1}},
         true,
         {"highbeep.wav", "ClickD.wav", "ClickD.wav"}},
        {"a click between two polls outside", {{50, 50, false}, {50, 50, false, 1, 1}}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        uitest::PlayedSounds().clear();
        GameWindowClass screen(false);
        auto* b = new Button();
        b->SetRect(Rect{10, 10, 20, 20});
        b->SetHoverSound("highbeep.wav");
        b->SetClickSound("ClickD.wav");
        screen.SetGadget(b, 0);
        screen.Activate();
        bool clicked = false;
        for (const Step& s : c.steps)
        {
            ScreenInputRecord in = Mouse(s.x, s.y, s.left);
            in.buttonPresses[0] = s.presses;
            in.buttonReleases[0] = s.releases;
            SetScreenInput(in);
            screen.HandleInput(0.05f);
            // A click is reported by the pass in which it happens, so it is collected over all
            // steps.
            clicked = clicked || b->clicked;
        }
        EXPECT_EQ(clicked, c.clicked);
        // Each case ends with the left button up, so no press may remain, even when the release
        // came outside.
        EXPECT_FALSE(b->pressed);
        // The list is compared in full and in order; it is the only check that tells two clicks
        // from one.
        EXPECT_EQ(uitest::PlayedSounds(), c.sounds);
    }
}

TEST_F(GadgetTest, ButtonAndSwitchStates)
{
    GameWindowClass screen(false);
    auto* b = new Button();
    b->SetRect(Rect{0, 0, 10, 10});
    auto* s = new Switch();
    s->SetRect(Rect{20, 0, 30, 10});
    screen.SetGadget(b, 0);
    screen.SetGadget(s, 1);
    screen.Activate();
    Pass(screen, Mouse(5, 5));
    EXPECT_EQ(b->state, HB_UI::BUTTON_STATE_NORMAL);  // no hover picture: normal
    Pass(screen, Mouse(5, 5, true));
    EXPECT_EQ(b->state, HB_UI::BUTTON_STATE_PRESSED);
    // Disabled in the middle of a press: the release that follows is not to bring the button out
    // of the disabled state, and enabling it starts again from normal.
    b->SetEnabled(false);
    Pass(screen, Mouse(5, 5, false));
    EXPECT_EQ(b->state, HB_UI::BUTTON_STATE_DISABLED);
    b->SetEnabled(true);
    Pass(screen, Mouse(5, 5, false));
    EXPECT_EQ(b->state, HB_UI::BUTTON_STATE_NORMAL);  // no hover picture: normal

    // A switch toggles in the update after its click.
    SetScreenInput(Mouse(25, 5));
    // The input passes run without Update here, so the test can see the click while the switch is
    // still off.
    screen.HandleInput(0.05f);
    SetScreenInput(Mouse(25, 5, true));
    screen.HandleInput(0.05f);
    SetScreenInput(Mouse(25, 5, false));
    screen.HandleInput(0.05f);
    EXPECT_TRUE(s->clicked);
    EXPECT_EQ(s->state, HB_UI::SWITCH_STATE_OFF);
    screen.Update(0.05f);
    EXPECT_EQ(s->state, HB_UI::SWITCH_STATE_ON);
    // Disabling keeps the position: a switch that is on goes to the disabled form of on, not to
    // off.
    s->SetEnabled(false);
    screen.Update(0.05f);
    EXPECT_EQ(s->state, HB_UI::SWITCH_STATE_DISABLED_ON);
    s->SetEnabled(true);
    // Locked before any update could follow the enabling, so the state still reads disabled-on,
    // and the click below is reported without toggling it.
    s->stateLocked = true;
    // x is 26 instead of 25 so that the pointer has moved since the last pass; without a move the
    // switch would not regain its hover.
    Pass(screen, Mouse(26, 5));  // hover was cleared with the disabling
    Pass(screen, Mouse(25, 5, true));
    Pass(screen, Mouse(25, 5, false));
    EXPECT_TRUE(s->clicked);
    EXPECT_EQ(s->state, HB_UI::SWITCH_STATE_DISABLED_ON);  // locked: left alone
    // A switch is a gadget but no kind of button, so code that looks for buttons by class passes
    // it by.
    EXPECT_TRUE(s->IsKindOf(Gadget::ClassInfo));
    EXPECT_FALSE(s->IsKindOf(Button::ClassInfo));
}

// A screen that arrives under the pointer with its button still disabled (a
// lobby's Proceed until the other player is there): enabled later, the button
// takes a click where the pointer stands, without a hover sound.
TEST_F(GadgetTest, AButtonEnabledUnderAStillPointerTakesTheClick)
{
    for (const bool underPointer : {true, false})
    {
        SCOPED_TRACE(underPointer ? "under the pointer" : "beside it");
        uitest::PlayedSounds().clear();
        GameWindowClass screen(false);
        auto* b = new Button();
        b->SetRect(Rect{900, 650, 990, 740});
        b->SetHoverSound("highbeep.wav");
        b->SetClickSound("ClickD.wav");
        b->SetEnabled(false);
        screen.SetGadget(b, 0);
        screen.Activate();
        // 950 lies within the button's 900 to 990 and 800 to the left of it; y is within its
        // height in both runs.
        const int x = underPointer ? 950 : 800, y = 700;
        Pass(screen, Mouse(x, y));
        // The first pass after activation sends a move even for a still mouse, the second does
        // not. The button is thus still disabled when the only move arrives.
        Pass(screen, Mouse(x, y));
        b->SetEnabled(true);
        int clicks = 0;
        // Two clicks, because the second shows that the button goes on taking them with the
        // pointer never moving.
        for (int i = 0; i < 2; ++i)
        {
            SetScreenInput(Mouse(x, y, true));
            screen.HandleInput(0.05f);
            SetScreenInput(Mouse(x, y, false));
            screen.HandleInput(0.05f);
            clicks += b->clicked ? 1 : 0;
        }
        EXPECT_EQ(clicks, underPointer ? 2 : 0);
        // No hover sound is expected, even in the run where the clicks count.
        const std::vector<std::string> sounds =
            underPointer ? std::vector<std::string>{"ClickD.wav", "ClickD.wav"} : std::vector<std::string>{};
        EXPECT_EQ(uitest::PlayedSounds(), sounds);
    }
}

TEST_F(GadgetTest, InputPassMovesTheFocusAndSkipsGaps)
{
    GameWindowClass screen(false);
    auto* field = new HB_UI::TextEdit();
    field->SetRect(Rect{0, 0, 100, 20});
    auto* over = new Button();
    over->SetRect(Rect{50, 0, 60, 20});
    screen.SetGadget(field, 0);
    screen.SetGadget(over, 3);  // 1 and 2 stay empty
    // The count is the highest index used plus one, gaps included.
    ASSERT_EQ(screen.GadgetCount(), 4);
    // Indices outside the list give nothing.
    EXPECT_EQ(screen.GetGadget(1), nullptr);
    EXPECT_EQ(screen.GetGadget(4), nullptr);
    EXPECT_EQ(screen.GetGadget(-1), nullptr);
    screen.Activate();
    // x = 55 lies in both rectangles, so both gadgets get the press and the release: the upper one
    // does not keep the click from the lower.
    Pass(screen, Mouse(55, 10));
    EXPECT_TRUE(field->hover);  // the first pass sends a move though the mouse is where it was
    Pass(screen, Mouse(55, 10, true));
    Pass(screen, Mouse(55, 10, false));
    EXPECT_TRUE(field->clicked);
    EXPECT_TRUE(over->clicked);
    EXPECT_EQ(screen.focusGadget.Get(), over);  // the higher index takes the focus
    // Here only the field is hit, so the focus goes back from index 3 to index 0.
    Pass(screen, Mouse(10, 10, true));
    Pass(screen, Mouse(10, 10, false));
    EXPECT_EQ(screen.focusGadget.Get(), field);
    EXPECT_TRUE(field->focused);
    Pass(screen, Mouse(500, 500, true));
    Pass(screen, Mouse(500, 500, false));
    EXPECT_EQ(screen.focusGadget.Get(), field);  // a click on nothing keeps the focus
    screen.Render();                             // empty entries are skipped when drawing too
}

TEST_F(GadgetTest, FadeAlphaPerTickAndTheCursor)
{
    GameWindowClass screen(false);
    screen.flags = SCREEN_FLAG_SHOW_CURSOR;
    screen.Activate();
    screen.StartFade(true, 0.4f);
    EXPECT_TRUE(IsSoftwareCursorHidden());
    // Each update sets the alpha from the time before its own step: the first gives 0, the second
    // 0.067 / 0.4 = 0.1675. The seventh would give 0.402 / 0.4 = 1.005 and is held at 1.
    const float expected[] = {0.0f, 0.1675f, 0.335f, 0.5025f, 0.67f, 0.8375f, 1.0f, 1.0f};
    for (int i = 0; i < 8; ++i)
    {
        screen.Update(0.067f);
        EXPECT_NEAR(screen.fadeAlpha, expected[i], 1e-4) << "update " << i + 1;
        // A finished fade to black still counts as fading, so the screen stays black until another
        // fade is started.
        EXPECT_TRUE(screen.IsFading());
    }
    EXPECT_TRUE(IsSoftwareCursorHidden());  // to black: stays hidden
    screen.StartFade(false, 0.1f);
    screen.Update(0.067f);
    EXPECT_TRUE(IsSoftwareCursorHidden());
    // Two steps make 0.134 s, past the fade's 0.1 s, so this one ends it and the cursor returns.
    screen.Update(0.067f);
    EXPECT_FALSE(IsSoftwareCursorHidden());
    EXPECT_EQ(screen.fadeAlpha, 0.0f);
    EXPECT_FALSE(screen.IsFading());

    // A fade of no length ends at once instead of dividing by zero.
    screen.StartFade(true, 0.0f);
    screen.Update(0.05f);
    EXPECT_EQ(screen.fadeAlpha, 1.0f);
    // A negative length with a step of 0 is only required to give a number; no particular alpha is
    // promised.
    screen.StartFade(true, -1.0f);
    screen.Update(0.0f);
    EXPECT_FALSE(std::isnan(screen.fadeAlpha));
}

// A screen that logs its calls, with flags and an optional action in Update.
struct LogScreen : GameWindowClass
{
    LogScreen(std::string n, std::uint32_t f, bool keep, std::vector<std::string>& log)
        : GameWindowClass(keep), name(std::move(n)), log_(log)
    {
        flags = f;
    }
    ~LogScreen() override
    {
        // The qualified call releases a screen that is still loaded through the base class, so
        // destroying it adds no entry to the log.
        if (loaded) GameWindowClass::Unload();
    }
    bool HandleInput(float) override
    {
        log_.push_back("input " + name);
        // True means that the input was taken, so the screens below get none of it.
        return true;
    }
    void Update(float dt) override
    {
        log_.push_back("update " + name);
        GameWindowClass::Update(dt);
        // Runs last, since the action may pop this very screen. The object survives that because
        // the test owns it, not the stack.
        if (onUpdate) onUpdate();
    }
    void Render() override { log_.push_back("render " + name); }
    void Load() override
    {
        log_.push_back("load " + name);
        // The base Load is not called, so the flag is set by hand; the destructor relies on it.
        loaded = true;
    }
    void Unload() override
    {
        log_.push_back("unload " + name);
        GameWindowClass::Unload();
    }
    void Activate() override
    {
        log_.push_back("activate " + name);
        GameWindowClass::Activate();
    }
    std::string name;
    std::function<void()> onUpdate;

private:
    // Only a reference: the log has to be declared before the screens that write to it.
    std::vector<std::string>& log_;
};

TEST_F(GadgetTest, StackOrderOfUpdateRenderAndInput)
{
    std::vector<std::string> log;
    // The screens outlive the stack, as in the program.
    LogScreen menu("menu", 0x18, false, log), debrief("debrief", 0x18, false, log),
        box("box", 0x11, false, log);
    InterfaceControllerClass stack;
    stack.PushScreen(&menu, 0);
    stack.PushScreen(&debrief, 7);
    stack.PushScreen(&box, 0);
    EXPECT_EQ(debrief.pushArgument, 7);
    // Drops the load and activate entries of the pushes, so that the list below holds just this
    // pass.
    log.clear();
    EXPECT_TRUE(stack.HandleInput(0.05f));
    stack.Update(0.05f);
    stack.Render();
    // Input goes to the top screen, updates run from the top down and drawing from the bottom up.
    // The debriefing covers the menu, which is neither updated nor drawn.
    EXPECT_EQ(log, (std::vector<std::string>{"input box", "update box", "update debrief", "render debrief",
                                             "render box"}));
    // A box popping itself: the screen below is still updated in the same pass.
    log.clear();
    // The box removes its own node in the middle of the pass, so the stack must find the next
    // screen without relying on that node.
    box.onUpdate = [&] { stack.PopScreen(); };
    stack.Update(0.05f);
    EXPECT_EQ(log, (std::vector<std::string>{"update box", "unload box", "update debrief"}));
    EXPECT_EQ(box.pushArgument, 0);
    EXPECT_EQ(stack.TopScreen(), &debrief);

    // Non-opaque screens down to the bottom.
    LogScreen battle("battle", 0x10, false, log), orders("orders", 0x10, true, log);
    InterfaceControllerClass stack2;
    stack2.PushScreen(&battle, 0);
    stack2.PushScreen(&orders, 0);
    log.clear();
    stack2.Update(0.05f);
    stack2.Render();
    EXPECT_EQ(log,
              (std::vector<std::string>{"update orders", "update battle", "render battle", "render orders"}));
    // Keep-loaded: popped and pushed again, activated without a new load.
    log.clear();
    stack2.PopScreen();
    stack2.PushScreen(&orders, 0);
    // No unload was logged by the pop and no load by the push, only the activation.
    EXPECT_EQ(log, (std::vector<std::string>{"activate orders"}));
    EXPECT_TRUE(orders.loaded);
    stack2.PopAllScreens();
    // An empty stack answers with null and false, which lets callers pop in a loop until nothing
    // is left.
    EXPECT_EQ(stack2.PopScreen(), nullptr);
    EXPECT_FALSE(stack2.HandleInput(0.05f));
}

TEST_F(GadgetTest, UpdateThatPopsEveryScreenEndsThePass)
{
    std::vector<std::string> log;
    LogScreen a("a", 0x10, false, log), b("b", 0x10, false, log), c("c", 0x10, false, log);
    InterfaceControllerClass stack;
    stack.PushScreen(&a, 0);
    stack.PushScreen(&b, 0);
    stack.PushScreen(&c, 0);
    c.onUpdate = [&]
    {
        // Pops until null comes back, which removes the nodes the running pass has yet to visit.
        while (stack.PopScreen())
        {
        }
        // Pushed while the pass is still under way: it is loaded afresh, but must wait for the
        // next pass for its update.
        stack.PushScreen(&a, 0);
    };
    log.clear();
    stack.Update(0.05f);
    // Neither b nor a appears with an update: the pass ended with c, although the stack was not
    // empty afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"update c", "unload c", "unload b", "unload a", "load a",
                                             "activate a"}));
    EXPECT_EQ(stack.Depth(), 1);
    // The same screen twice: the first pop unloads it while the other node still names it.
    stack.PushScreen(&a, 0);
    stack.PopScreen();
    // Loading belongs to the screen and not to its place on the stack, so the screen now on top is
    // unloaded. Pushing one screen twice therefore needs care.
    EXPECT_FALSE(a.loaded);
    EXPECT_EQ(stack.TopScreen(), &a);
}

}  // namespace
