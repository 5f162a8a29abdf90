#pragma once
// The base of every screen: gadgets by index, 16 background slots, a black
// fade overlay shared by all screens, the keyboard focus and the screen flags
// the stack reads. Screens are long-lived objects; the stack pushes and pops
// them (Load on the first push, Unload on a pop unless keepLoaded).
//
// Per tick, for the top screen: HandleInput (the mouse and keys go to the
// gadgets), then Update (gadgets, then the fade), then Render (background,
// gadgets, fade). Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/bitmap.h"
#include "ui/gadgets/gadget.h"

inline constexpr std::uint32_t SCREEN_FLAG_POPUP = 0x1;
inline constexpr std::uint32_t SCREEN_FLAG_OPAQUE = 0x8;
inline constexpr std::uint32_t SCREEN_FLAG_SHOW_CURSOR = 0x10;

// Screen buttons: no screen makes one; kept for the highlight slot.
class GameButtonClass;
struct ScreenInputRecord;

class GameWindowClass
{
public:
    explicit GameWindowClass(bool keepLoaded);
    virtual ~GameWindowClass();
    GameWindowClass(const GameWindowClass&) = delete;
    GameWindowClass& operator=(const GameWindowClass&) = delete;

    // True when the screen used the input (nothing below the stack sees it).
    virtual bool HandleInput(float dt);
    virtual void Render();
    // A screen rectangle (right, bottom exclusive) that Render covers with
    // opaque pixels of its own, hiding whatever was drawn there before it.
    // False (the default) when the screen promises no such rectangle.
    virtual bool OpaqueCover(HB_Util::Rect& out) const;
    virtual void Update(float dt);
    // The base shows or hides the software cursor; it does not set `loaded`.
    virtual void Load();
    virtual void Unload();
    virtual void Activate();
    virtual void SetFocusGadget(HB_UI::Gadget* gadget);
    virtual void SetActiveButton(GameButtonClass* button);

    HB_UI::Gadget* GetGadget(int index) const;
    HB_UI::Gadget* AddGadget(HB_UI::Gadget* gadget);
    // Grows the vector to index + 1 when needed; gaps stay empty and are skipped.
    HB_UI::Gadget* SetGadget(HB_UI::Gadget* gadget, int index);
    int GadgetCount() const { return static_cast<int>(gadgets.size()); }
    // Index 0..15; an empty name empties the slot.
    void SetBackground(int index, const std::string& file, std::uint32_t bitmapFlags);
    HB_Util::Bitmap* GetBackground(int index) const;
    void SelectBackground(int index);
    // The rectangle the selected background covers when Render draws it
    // (see Bitmap::OpaqueRect); for screens whose Render draws it first thing.
    bool BackgroundCover(HB_Util::Rect& out) const;
    // A length of 0 or less ends the fade at once (as a fade of 1 ms).
    void StartFade(bool toBlack, float seconds);
    bool IsFading() const { return fading || fadeAlpha > 0; }
    void RenderFade();

    static void LoadFadeBitmap();
    static void FreeFadeBitmap();
    static HB_Util::Bitmap* FadeBitmap() { return fadeBitmap.Get(); }

    std::int32_t pushArgument = 0;
    bool keepLoaded;
    std::uint32_t flags = 0;
    bool loaded = false;
    bool fadeToBlack = false;
    bool fading = false;
    float fadeRemaining = 0;
    float fadeLength = 0;
    float fadeAlpha = 0;
    GameButtonClass* activeButton = nullptr;
    HB_Util::RefPtr<HB_UI::Gadget> focusGadget;
    std::array<HB_Util::RefPtr<HB_Util::Bitmap>, 16> backgrounds;
    std::int32_t backgroundIndex = 0;
    bool firstMouseMove = true;
    bool firstUpdate = true;
    std::int32_t lastMouseX = 0, lastMouseY = 0;
    bool leftButtonDown = false, rightButtonDown = false;
    std::vector<HB_Util::RefPtr<HB_UI::Gadget>> gadgets;

protected:
    // The tick's typed text for the gadget with the keyboard focus: by default
    // all of it, once any key went down. A screen that hands some keys out in
    // their typed order itself keeps them from here.
    virtual void PassTypedText(const ScreenInputRecord& in);

private:
    void UnloadBase();
    // Hands one button's presses and releases of the tick to the gadgets.
    void ReplayButton(const ScreenInputRecord& in, int button, bool& down,
                      const std::vector<HB_Util::RefPtr<HB_UI::Gadget>>& list);
    static HB_Util::RefPtr<HB_Util::Bitmap> fadeBitmap;
};
