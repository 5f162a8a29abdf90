#pragma once
// The widgets of every screen: a plain gadget (pictures by state, a click
// area), a push button and a two-state switch. A click is a left press and a
// release both inside the hit rectangle (edges inside). Screens read `clicked`
// after their input pass; Update turns the flags into the picture state.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/bitmap.h"
#include "util/object.h"

namespace HB_UI
{

using HB_Util::Rect;

class Gadget : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    Gadget() = default;
    ~Gadget() override = default;

    virtual void OnFocusGained() { focused = true; }
    virtual void OnFocusLost() { focused = false; }
    virtual void Render();
    virtual void Update(float) {}
    virtual void OnMouseMove(std::int32_t x, std::int32_t y);
    virtual void OnLeftDown();
    virtual void OnLeftUp();
    virtual void OnRightDown();
    virtual void OnRightUp();
    virtual void OnTextInput(const std::string&) {}

    void SetRect(const Rect& rect);
    void SetHitRect(const Rect& rect) { hitRect = rect; }
    // A negative index does nothing; an empty name empties the slot.
    void SetStateImage(int index, const std::string& file, std::uint32_t bitmapFlags);
    void SetStateCount(int count);
    void SetEnabled(bool on);
    // A gadget enabled since the pointer last moved does not know whether it lies
    // under the pointer: the screen's next input pass tells it (RefreshHover).
    bool HoverStale() const { return hoverStale; }
    // Hover from where the pointer stands, without the hover sound (the pointer did not come to it).
    void RefreshHover(std::int32_t x, std::int32_t y);
    void SetHidden(bool on) { hidden = on; }
    void SetSilent(bool on) { silent = on; }
    void SetState(std::int32_t index) { state = index; }
    void SetHoverSound(const std::string& file) { hoverSound = file; }
    void SetClickSound(const std::string& file) { clickSound = file; }
    void SetRightClickSound(const std::string& file) { rightClickSound = file; }
    void ClearClicks() { clicked = rightClicked = false; }
    HB_Util::Bitmap* GetStateImage(int index) const;
    int StateCount() const { return static_cast<int>(images.size()); }

    Rect drawRect;
    Rect hitRect;
    std::int32_t state = -1;
    bool stateLocked = false;
    bool enabled = true;
    bool hidden = false;
    bool silent = false;
    bool focused = false;
    bool hover = false;
    bool pressed = false;
    bool rightPressed = false;
    bool clicked = false;
    bool rightClicked = false;
    std::vector<HB_Util::RefPtr<HB_Util::Bitmap>> images;
    std::string hoverSound, clickSound, rightClickSound;

protected:
    void PlaySound(const std::string& file) const;
    bool Inside(std::int32_t x, std::int32_t y) const
    {
        return x >= hitRect.left && x <= hitRect.right && y >= hitRect.top && y <= hitRect.bottom;
    }

private:
    bool hoverStale = false;
};

enum ButtonState : std::int32_t
{
    BUTTON_STATE_NORMAL = 0,
    BUTTON_STATE_PRESSED = 1,
    BUTTON_STATE_HOVER = 2,
    BUTTON_STATE_DISABLED = 3
};

class Button : public Gadget
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    Button() { SetStateCount(4); }
    void Update(float dt) override;
};

enum SwitchState : std::int32_t
{
    SWITCH_STATE_OFF = 0,
    SWITCH_STATE_ON = 1,
    SWITCH_STATE_DISABLED_OFF = 2,
    SWITCH_STATE_DISABLED_ON = 3
};

class Switch : public Gadget
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    Switch()
    {
        SetStateCount(4);
        state = SWITCH_STATE_OFF;
    }
    // A click of the last input pass toggles the switch unless stateLocked.
    void Update(float dt) override;
};

// The sound player the gadgets use (the audio layer's 2D sound); tests replace
// it and get the previous one back.
using GadgetSoundPlayer = int (*)(const std::string& file);
GadgetSoundPlayer SetGadgetSoundPlayer(GadgetSoundPlayer player);

}  // namespace HB_UI
