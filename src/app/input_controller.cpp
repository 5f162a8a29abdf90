#include "app/input_controller.h"

#include "app/input.h"
#include "env/texture_manager.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"

void InputControllerClass::Update(float dt)
{
    ScreenInputRecord record;
    if (direct_)
    {
        direct_->GetMousePosition(record.mouseX, record.mouseY);
        record.buttonDown[0] = direct_->IsMouseButtonDown(0);
        record.buttonDown[1] = direct_->IsMouseButtonDown(1);
        for (std::size_t i = 0; i < record.held.size(); ++i)
            record.held[i] = (direct_->keyState[i] & 0x80) != 0;
    }
    if (const KeyboardState* keyboard = input_.Keyboard())
    {
        for (std::size_t i = 0; i < keyboard->keys.size(); ++i)
            record.wentDown[i] = keyboard->keys[i].wentDown;
        record.typed = keyboard->GetTypedText();
    }
    SetScreenInput(record);
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->HandleInput(dt);
}

void MouseCursorUpdate::Update(float)
{
    cursor_.Tick();
}

MouseCursorClass::MouseCursorClass(TextureManager* textures)
    : Renderable(10001, "MouseCursorClass"), bitmap_(textures), update_(*this)
{
    bitmap_.Load("bayonet_cursor.bmp", TextureFlags::ColourKey);
}

void MouseCursorClass::Tick()
{
    const ScreenInputRecord& input = CurrentScreenInput();
    bitmap_.SetScreenRect({static_cast<float>(input.mouseX), static_cast<float>(input.mouseY), 22, 44});
}

void MouseCursorClass::Render()
{
    drawn_ = 0;
    if (IsSoftwareCursorHidden() || !bitmap_.IsLoaded()) return;
    bitmap_.Draw(0);
    drawn_ = 1;
}
