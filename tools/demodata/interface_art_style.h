#pragma once
// The one look of the demo data's screens: a field manual of 1944, olive drab
// boards, khaki paper panels where the game writes its black texts, cream
// stencil headings, brass-rimmed red buttons. Helpers that draw the shared
// parts at the rectangles the screens lay out.

#include <string_view>

#include "demodata/art_canvas.h"

namespace demodata::style
{
using art::Align;
using art::Canvas;
using art::Face;
using art::Rect;
using art::Rgb;

inline constexpr Rgb kOlive{78, 86, 48}, kOliveDark{50, 56, 32}, kOliveLight{112, 120, 72};
inline constexpr Rgb kKhaki{214, 200, 158}, kKhakiDark{168, 150, 108}, kKhakiLight{232, 222, 190};
inline constexpr Rgb kInk{36, 30, 20}, kCream{238, 228, 196}, kCreamDim{196, 188, 160};
inline constexpr Rgb kRed{150, 32, 24}, kRedDark{84, 22, 16}, kRedLit{236, 58, 36};
inline constexpr Rgb kBrass{186, 156, 80}, kBrassDark{112, 90, 40}, kSteel{124, 128, 122};
inline constexpr Rgb kSteelDark{70, 72, 68}, kAmber{250, 190, 60}, kGreenLit{120, 220, 90};
inline constexpr Rgb kNight{22, 26, 18};  // the dark of panels that hold white text; never pure black
inline constexpr Rgb kUsBlue{58, 74, 120}, kGermanGrey{92, 98, 100};

art::TextStyle Heading(int pixels, Rgb colour = kCream, Align align = Align::Left);
art::TextStyle Caption(int pixels, Rgb colour = kCream, Align align = Align::Left);
art::TextStyle Body(int pixels, Rgb colour = kInk, Align align = Align::Left);

// A whole-screen olive board with its grain, rivets and a double rule.
void Board(Canvas& c, std::uint32_t seed);
// The screen's title in stencil letters on a darker band, top left.
void Title(Canvas& c, std::string_view title, std::string_view subtitle = {});
// A khaki paper panel (the game writes black text on it) with a dark rule.
void Paper(Canvas& c, const Rect& r, std::uint32_t seed = 1);
// A dark panel for white or coloured text.
void Slate(Canvas& c, const Rect& r);
// A caption in small capitals above a rectangle (on the board).
void CaptionAbove(Canvas& c, const Rect& r, std::string_view text, Rgb colour = kCream);
// Words fitted into a rectangle, centred both ways, shrunk to fit.
void CentredWords(Canvas& c, const Rect& r, std::string_view text, const art::TextStyle& style);

// A round red push button as it rests (unlit) in its brass bezel, and lit.
void RedButton(Canvas& c, const Rect& r, bool lit);
// The cable socket of the big "back" (A) and "go on" (B) plugs, resting, with the label beside it.
void CableSocket(Canvas& c, const Rect& r, std::string_view label, bool labelLeft);
// The plug itself, drawn on black for the colour key: lit (hovered) or grey (disabled).
void CablePlug(Canvas& c, bool lit, bool big);
// An indicator slot (unlit) and the lamp that shows in it when on.
void LampSlot(Canvas& c, const Rect& r);
void Lamp(Canvas& c, const Rect& r);
// Arrow push buttons: resting on the board, or pressed (the gadget's picture).
void ArrowButton(Canvas& c, const Rect& r, bool up, bool pressed);
void PlusMinusButton(Canvas& c, const Rect& r, bool plus, bool pressed);
// A flat push button with words (OK, Cancel, Finish ...): resting or pressed.
void WordButton(Canvas& c, const Rect& r, std::string_view words, bool pressed);

}  // namespace demodata::style
