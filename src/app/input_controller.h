#pragma once
// The in-battle input controller (-5000) and the mouse cursor (update 0,
// drawn 10001). The battlefield picking comes with its own work.

#include <cstdint>
#include <functional>
#include <vector>

#include "battle_ui/battle_pick.h"
#include "view/registry.h"
#include "view/render_list.h"
#include "view/tiled_bitmap.h"

class InputClass;
class DirectInputClass;
class TextureManager;

class soldier;

// What the battlefield picking reads and calls; start-up fills it from the
// turn engine, the devices, the battle camera and the battle screen. An empty
// link reads as "no" / 0 / does nothing.
struct BattlePickLinks
{
    std::function<bool()> paused;
    std::function<std::int32_t()> screenId;
    // Left-button presses among this tick's events.
    std::function<std::int32_t()> leftPresses;
    std::function<void(std::int32_t& x, std::int32_t& y)> mousePosition;
    std::function<bool(std::int32_t x, std::int32_t y, kit::V3& start, kit::V3& end)> pixelRay;
    std::function<void(const kit::V3& start, const kit::V3& end, int mask, std::vector<OrderPickHit>& hits)>
        findAgainstLine;
    std::function<std::int32_t()> localSide;
    // The battle screen's selection of a soldier slot.
    std::function<void(std::int32_t slot)> selectSoldier;
    // Told of every change of the selected soldier (the orders menu's unit).
    std::function<void(soldier* selected)> selectionChanged;
};

// Hands the tick's input to the screen stack (its top screen); when no screen
// used it and the game runs, a left click on an own soldier's model in the
// battle screen selects him.
class InputControllerClass final : public Updateable
{
public:
    explicit InputControllerClass(InputClass& input, const DirectInputClass* direct = nullptr)
        : Updateable(-5000, "InputController"), input_(input), direct_(direct)
    {
    }
    void Update(float dt) override;

    void SetPickLinks(BattlePickLinks links) { links_ = std::move(links); }
    BattlePickLinks& PickLinks() { return links_; }
    // Stores the selection (null: none); with a soldier the first of the
    // battle's three selection entries that is in use becomes -1.
    void SetSelectedSoldier(soldier* selected);
    // The selected soldier while he is still the battle's man of his slot:
    // null once the battle has let him go, before the view hears of it.
    soldier* GetSelectedSoldier() const;
    // The battlefield pick of one tick (screens 12 and 10); always false.
    bool PickUnit(float dt);
    void SelectPicked(soldier* picked);

    // As set; GetSelectedSoldier checks it against the battle's slots.
    soldier* selectedSoldier = nullptr;

private:
    std::int32_t selectedSlot = -1;
    InputClass& input_;
    const DirectInputClass* direct_;
    BattlePickLinks links_;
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
class MouseCursorClass final : public Renderable
{
public:
    // Hides the system's pointer while it lives: the sprite stands in for it.
    explicit MouseCursorClass(TextureManager* textures = nullptr);
    ~MouseCursorClass();
    MouseCursorClass(const MouseCursorClass&) = delete;
    MouseCursorClass& operator=(const MouseCursorClass&) = delete;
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
