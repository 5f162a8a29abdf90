/*
 * Gathers the tick's input into one record for the screens and, when no screen takes it, turns a
 * left click in the world into a soldier selection. Update publishes the record first, then offers
 * the input to the interface stack, and only then casts a ray through the clicked pixel. The world
 * and the turn engine are reached through optional links, so a missing link disables its step
 * instead of failing. The software cursor follows the same published record.
 */
#include "app/input_controller.h"

#include <cmath>

#include "app/input.h"
#include "platform/sys/window/window.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "view/texture_manager.h"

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
    // Presses and releases come from the per-frame counts, not the held state, so a click shorter
    // than a tick still reaches the screens.
    if (const MouseState* mouse = input_.Mouse())
        for (std::size_t b = 0; b < record.buttonPresses.size(); ++b)
        {
            record.buttonPresses[b] = mouse->buttons[b].presses;
            record.buttonReleases[b] = mouse->buttons[b].releases;
        }
    if (const KeyboardState* keyboard = input_.Keyboard())
    {
        for (std::size_t i = 0; i < keyboard->keys.size(); ++i)
            record.wentDown[i] = keyboard->keys[i].wentDown;
        record.typed = keyboard->GetTypedText();
    }
    // Without any device the screens keep the record a script set.
    if (direct_ || input_.Keyboard()) SetScreenInput(record);
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    // Interface screens come first: input they consume never reaches the world, so clicking a
    // button does not also select the soldier behind it.
    if (stack && stack->HandleInput(dt)) return;
    if (links_.paused && links_.paused()) return;
    // Without the link the id is -1, which matches neither screen below, so nothing is picked.
    const std::int32_t screen = links_.screenId ? links_.screenId() : -1;
    if (screen == 12 || screen == 10) PickUnit(dt);
}

// Compares the stored pointer with the slot table and never dereferences it. A soldier who was
// removed, or whose slot now holds another, gives null, so callers should use this rather than the
// raw field.
soldier* InputControllerClass::GetSelectedSoldier() const
{
    if (!selectedSoldier || selectedSlot < 0 ||
        static_cast<std::size_t>(selectedSlot) >= soldier_slots.size() ||
        soldier_slots[static_cast<std::size_t>(selectedSlot)] != selectedSoldier)
        return nullptr;
    return selectedSoldier;
}

void InputControllerClass::SetSelectedSoldier(soldier* selected)
{
    selectedSoldier = selected;
    // The slot is copied while the soldier is known to exist, because GetSelectedSoldier must not
    // read it from a pointer that may be stale.
    selectedSlot = selected ? selected->slot : -1;
    if (selected && current_scenario)
    {
        std::int32_t* entries[3] = {&current_scenario->selected_soldier, &current_scenario->selected_team,
                                    &current_scenario->selected_group};
        // Only the first entry that is not -2 is set to -1. With soldier -2, team 5 and group 3,
        // team becomes -1 and group stays 3.
        for (std::int32_t* e : entries)
            if (*e != -2)
            {
                *e = -1;
                break;
            }
    }
    // Also called when the selection is cleared, with null.
    if (links_.selectionChanged) links_.selectionChanged(selected);
}

bool InputControllerClass::PickUnit(float)
{
    if (!links_.leftPresses || links_.leftPresses() == 0) return false;
    std::int32_t x = 0, y = 0;
    if (links_.mousePosition) links_.mousePosition(x, y);
    kit::V3 start, end;
    if (!links_.pixelRay || !links_.pixelRay(x, y, start, end)) return false;
    kit::V3 d{end.x - start.x, end.y - start.y, end.z - start.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negated comparison so that NaN fails too; a zero length would divide by zero
    // below.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    // Stretches the ray to 1000 units along its direction: an offset of (0, 3, 4) has length 5 and
    // becomes (0, 600, 800).
    end = {start.x + d.x / length * 1000.0f, start.y + d.y / length * 1000.0f,
           start.z + d.z / length * 1000.0f};
    if (!links_.findAgainstLine) return false;
    std::vector<OrderPickHit> hits;
    links_.findAgainstLine(start, end, 8, hits);
    // Starts beyond the ray's 1000 units, so a hit on the ray can win. The hits may come in any
    // order, and of two equal distances the first is kept.
    float best = 2000.0f;
    const OrderPickHit* nearest = nullptr;
    for (const OrderPickHit& h : hits)
    {
        const float dx = h.point.x - start.x, dy = h.point.y - start.y, dz = h.point.z - start.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (dist < best)
        {
            best = dist;
            nearest = &h;
        }
    }
    // A tree or a building in front of a man hides him.
    if (nearest && nearest->unit) SelectPicked(nearest->unit);
    return false;
}

void InputControllerClass::SelectPicked(soldier* picked)
{
    // Narrower than Update, which also casts the ray on screen 10: the selection changes on screen
    // 12 only.
    if (!picked || !links_.screenId || links_.screenId() != 12) return;
    if (!links_.leftPresses || links_.leftPresses() == 0) return;
    const std::int32_t side = links_.localSide ? links_.localSide() : 0;
    // Only soldiers of the local side can be selected; a click on another side keeps the current
    // selection.
    if (picked->side != side) return;
    SetSelectedSoldier(picked);
    if (links_.selectSoldier) links_.selectSoldier(picked->slot);
}

void MouseCursorUpdate::Update(float)
{
    cursor_.Tick();
}

MouseCursorClass::MouseCursorClass(TextureManager* textures)
    : Renderable(10001, "MouseCursorClass"), bitmap_(textures), update_(*this)
{
    bitmap_.Load("bayonet_cursor.bmp", TextureFlags::ColourKey);
    // Hidden until a screen that wants a pointer shows it.
    SetSoftwareCursorHidden(true);
    // The system pointer stays hidden for this object's lifetime, and the destructor brings it
    // back.
    sys::ShowSystemCursor(false);
}

MouseCursorClass::~MouseCursorClass()
{
    sys::ShowSystemCursor(true);
}

void MouseCursorClass::Tick()
{
    // Reads the published record, not the device, so a position set by a script moves the pointer
    // as well.
    const ScreenInputRecord& input = CurrentScreenInput();
    bitmap_.SetScreenRect({static_cast<float>(input.mouseX), static_cast<float>(input.mouseY), 22, 44});
}

void MouseCursorClass::Render()
{
    // Cleared first, so the flag is 1 only when the latest call really drew the pointer.
    drawn_ = 0;
    if (IsSoftwareCursorHidden() || !bitmap_.IsLoaded()) return;
    bitmap_.Draw(0);
    drawn_ = 1;
}
