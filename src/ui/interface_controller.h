#pragma once
// The screen stack: input to the top screen alone, updates from the top down
// and drawing from the bottom up, both stopping at the first opaque screen.
// The stack does not own the screens (they live for the whole run); a screen
// may be on it more than once.
//
// Screens change the stack from their own input, update and event handlers.
// An update pass remembers the node below before each screen's Update and
// goes on only when that node is still linked afterwards, so a screen whose
// Update pops every screen ends the pass safely. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/game_window.h"
#include "view/registry.h"
#include "view/render_list.h"

struct ScreenStackNode
{
    GameWindowClass* screen = nullptr;
    std::unique_ptr<ScreenStackNode> next;  // the node below
    std::uint64_t id = 0;                   // never reused: tells a live node from a freed one
};

class InterfaceControllerClass;

class InterfaceControllerUpdate : public Updateable
{
public:
    explicit InterfaceControllerUpdate(InterfaceControllerClass& owner)
        : Updateable(0, "InterfaceController"), owner_(owner)
    {
    }
    void Update(float dt) override;

private:
    InterfaceControllerClass& owner_;
};

class InterfaceControllerClass final : public Renderable
{
public:
    InterfaceControllerClass();
    ~InterfaceControllerClass();

    // The controller made last (null when none).
    static InterfaceControllerClass* Current();

    // Draws the screens over the whole frame, lifting the device's clip rectangle.
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
    // The part of the frame (width x height) that the screens Render draws
    // leave showing once their opaque covers are cut off, as far as that part
    // stays one rectangle: whatever is drawn outside it before Render is hidden.
    // The whole frame while the controller is not drawn.
    HB_Util::Rect UncoveredPart(int width, int height) const;
    void Update(float dt);
    // The top screen's answer; false when the stack is empty.
    bool HandleInput(float dt);

    void PushScreen(GameWindowClass* screen, std::int32_t argument);
    GameWindowClass* PopScreen();
    void PopScreenIfTop(GameWindowClass* screen);
    // Unlinks every node of the screen wherever it lies and unloads it (unless
    // keep-loaded). The pop-ups use it to leave the stack even when a callback
    // pushed a screen over them.
    void RemoveScreen(GameWindowClass* screen);
    bool IsOnStack(const GameWindowClass* screen) const;
    // Loads the shared fade picture and pushes the first screen (when set).
    void Start();
    // Shut-down only: pops every screen, then releases the fade picture.
    void PopAllScreens();

    GameWindowClass* TopScreen() const { return topScreen; }
    int Depth() const;

    // The screen Start pushes (the intro video screen, once it exists).
    static void SetFirstScreen(GameWindowClass* screen);

private:
    bool IsLinked(std::uint64_t id) const;
    // The screens Render draws, top first: down to the first opaque one.
    std::vector<GameWindowClass*> DrawnScreens() const;

    std::unique_ptr<ScreenStackNode> topNode;
    GameWindowClass* topScreen = nullptr;
    std::uint64_t nextId_ = 1;
    InterfaceControllerUpdate update_;
};

// The folder the logo, intro and result videos are read from.
void SetVideoFolder(const std::string& folder);
const std::string& GetVideoFolder();
