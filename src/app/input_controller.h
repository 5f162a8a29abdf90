#pragma once
// The in-battle input controller (-5000) and the mouse cursor (update 0,
// drawn 10001). The battlefield picking comes with its own work.

#include <cstdint>

#include "env/registry.h"
#include "env/tiled_bitmap.h"

class InputClass;
class DirectInputClass;
class TextureManager;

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

class MouseCursorClass;

class MouseCursorUpdate : public Updateable
{
public:
    explicit MouseCursorUpdate(MouseCursorClass& cursor) : Updateable(0, "MouseCursorClass"), cursor_(cursor)
    {
    }
    void Update(float) override;

private:
    MouseCursorClass& cursor_;
};

// The software cursor: "bayonet_cursor.bmp" (black transparent) in 22 x 44
// pixels at the mouse position the input controller handed the screens this
// tick, drawn over everything unless the screens hide it. Without a texture
// manager (or its device) nothing is drawn.
class MouseCursorClass : public Renderable
{
public:
    explicit MouseCursorClass(TextureManager* textures = nullptr);
    void Render() override;
    std::int32_t GetDrawnCount() override { return drawn_; }
    // Places the cursor at the mouse.
    void Tick();
    const TiledBitmap& Bitmap() const { return bitmap_; }

private:
    TiledBitmap bitmap_;
    MouseCursorUpdate update_;
    std::int32_t drawn_ = 0;
};
