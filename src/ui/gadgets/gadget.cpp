/*
 * Turns mouse events into hover, press and click flags, and those flags into the picture index
 * that Render draws. A press counts only while hover is set and a release only while hover and the
 * press both hold, so the pointer position has to arrive before the button events. Click flags
 * stay up until ClearClicks or a disable, and Update must run before that to see them. Button
 * derives its state afresh on each Update, while Switch carries its state from one to the next.
 */
#include "ui/gadgets/gadget.h"

#include "view/audio/audio_layer.h"

namespace HB_UI
{

const HB_Util::ClassDescriptor Gadget::ClassInfo{&HB_Util::Object::ClassInfo, "Gadget"};
const HB_Util::ClassDescriptor Button::ClassInfo{&Gadget::ClassInfo, "Button"};
const HB_Util::ClassDescriptor Switch::ClassInfo{&Gadget::ClassInfo, "Switch"};

namespace
{
int PlayThroughAudioLayer(const std::string& file)
{
    return play_2d_sound(file);
}
GadgetSoundPlayer soundPlayer = &PlayThroughAudioLayer;
}  // namespace

GadgetSoundPlayer SetGadgetSoundPlayer(GadgetSoundPlayer player)
{
    GadgetSoundPlayer old = soundPlayer;
    // Null puts the audio layer's player back, so PlaySound can call the pointer without a check.
    soundPlayer = player ? player : &PlayThroughAudioLayer;
    return old;
}

void Gadget::PlaySound(const std::string& file) const
{
    if (!silent && !file.empty()) soundPlayer(file);
}

HB_Util::Bitmap* Gadget::GetStateImage(int index) const
{
    if (index < 0 || index >= StateCount()) return nullptr;
    return images[static_cast<std::size_t>(index)].Get();
}

void Gadget::Render()
{
    if (hidden) return;
    if (HB_Util::Bitmap* image = GetStateImage(state)) image->Draw(0);
}

void Gadget::OnMouseMove(std::int32_t x, std::int32_t y)
{
    if (!enabled) return;
    const bool was = hover;
    hover = Inside(x, y);
    hoverStale = false;
    // The sound plays on entry only, not on each move within the rectangle.
    if (hover && !was) PlaySound(hoverSound);
}

void Gadget::RefreshHover(std::int32_t x, std::int32_t y)
{
    if (!enabled) return;
    hover = Inside(x, y);
    hoverStale = false;
}

void Gadget::OnLeftDown()
{
    if (enabled && hover) pressed = true;
}

void Gadget::OnLeftUp()
{
    if (!enabled) return;
    if (hover && pressed) clicked = true;
    // The press ends wherever the release happens, so dragging off, releasing outside and coming
    // back makes no click.
    pressed = false;
    if (clicked) PlaySound(clickSound);
}

void Gadget::OnRightDown()
{
    if (enabled && hover) rightPressed = true;
}

void Gadget::OnRightUp()
{
    if (!enabled) return;
    if (hover && rightPressed) rightClicked = true;
    rightPressed = false;
    if (rightClicked) PlaySound(rightClickSound);
}

void Gadget::SetRect(const Rect& rect)
{
    drawRect = hitRect = rect;
    for (auto& image : images)
        if (image)
        {
            image->DestRect = rect;
            image->TilesDirty = true;
        }
}

void Gadget::SetStateImage(int index, const std::string& file, std::uint32_t bitmapFlags)
{
    if (index < 0) return;
    // Slots between the old end and index stay null, and Render draws nothing for them.
    if (index >= StateCount()) images.resize(static_cast<std::size_t>(index) + 1);
    auto& slot = images[static_cast<std::size_t>(index)];
    if (file.empty())
    {
        slot = nullptr;
        return;
    }
    slot = new HB_Util::Bitmap(file, bitmapFlags);
    slot->DestRect = drawRect;
    slot->TilesDirty = true;
}

void Gadget::SetStateCount(int count)
{
    images.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
}

void Gadget::SetEnabled(bool on)
{
    if (on)
    {
        // Hover was cleared by the disable and moves were ignored since, so it must be worked out
        // again. Enabling an already enabled gadget leaves hover alone.
        if (!enabled) hoverStale = true;
        enabled = true;
        return;
    }
    if (!enabled) return;
    // Dropping the press as well means a button held across a disable and enable cannot complete a
    // click on release.
    enabled = hover = pressed = rightPressed = clicked = rightClicked = false;
}

void Button::Update(float)
{
    if (stateLocked) return;
    if (!enabled)
        state = BUTTON_STATE_DISABLED;
    else if (hover && pressed)
        state = BUTTON_STATE_PRESSED;
    else if (hover && GetStateImage(BUTTON_STATE_HOVER))
        state = BUTTON_STATE_HOVER;
    else
        state = BUTTON_STATE_NORMAL;
}

void Switch::Update(float)
{
    if (stateLocked) return;
    if (!enabled)
    {
        if (state == SWITCH_STATE_OFF)
            state = SWITCH_STATE_DISABLED_OFF;
        else if (state == SWITCH_STATE_ON)
            state = SWITCH_STATE_DISABLED_ON;
        return;
    }
    // Undo the disabled mapping (2 to 0, 3 to 1) before looking at the click, since the toggle
    // below knows only states 0 and 1.
    if (state == SWITCH_STATE_DISABLED_OFF)
        state = SWITCH_STATE_OFF;
    else if (state == SWITCH_STATE_DISABLED_ON)
        state = SWITCH_STATE_ON;
    if (clicked)
        state = state == SWITCH_STATE_OFF  ? SWITCH_STATE_ON
                : state == SWITCH_STATE_ON ? SWITCH_STATE_OFF
                                           : state;
}

}  // namespace HB_UI
