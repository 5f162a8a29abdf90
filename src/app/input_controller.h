#pragma once
// The in-battle input controller (-5000) and the mouse cursor (update 0,
// drawn 10001). Their picking and drawing come with their own work; they join
// the lists now so the start-up order holds.

#include <cstdint>

#include "env/registry.h"

class InputClass;
class DirectInputClass;

// Hands the tick's input to the screen stack (its top screen); the battlefield
// picking comes with its own work.
class InputControllerClass : public Updateable
{
public:
    explicit InputControllerClass(InputClass& input, const DirectInputClass* direct = nullptr)
        : Updateable(-5000, "InputController"), input_(input), direct_(direct)
    {
    }
    void Update(float dt) override;

private:
    InputClass& input_;
    const DirectInputClass* direct_;
};

class MouseCursorUpdate : public Updateable
{
public:
    MouseCursorUpdate() : Updateable(0, "MouseCursorClass") {}
    void Update(float) override {}
};

class MouseCursorClass : public Renderable
{
public:
    MouseCursorClass() : Renderable(10001, "MouseCursorClass") {}
    void Render() override {}
    std::int32_t GetDrawnCount() override { return 0; }

private:
    MouseCursorUpdate update_;
};
