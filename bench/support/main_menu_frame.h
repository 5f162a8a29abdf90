// Steps a started program's screens with Space held (as a player skips the
// logos) until the main menu is on top and past its fade, then draws that
// frame and reads it back. Shared by the in-process and the fresh-process
// start-up benchmarks so both stop at the same frame.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "ui/screens/main_menu.h"

// Empty when the main menu's frame was drawn; `ticks` gets the screen steps.
inline std::string StepToMainMenuAndDraw(int& ticks)
{
    ScreenInputRecord space;
    space.held[UiKey::Space] = true;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    ticks = 0;
    while (stack->TopScreen() != &TheMainMenuScreen() && ticks < 100)
    {
        SetScreenInput(space);
        stack->HandleInput(0.067f);
        stack->Update(0.067f);
        ++ticks;
    }
    SetScreenInput({});
    for (int i = 0; i < 7; ++i) stack->Update(0.067f);  // past the fade in
    gfx::Device* device = kit::GetDevice();
    device->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0);
    stack->Render();
    gfx::Image frame;
    device->ReadBack(frame);
    const std::uint8_t* p = frame.Pixel(300, 700);
    if (stack->TopScreen() != &TheMainMenuScreen() || p[0] + p[1] + p[2] == 0) return "no main-menu frame";
    return {};
}
