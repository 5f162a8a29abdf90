#include "demodata/interface_art_style.h"

#include <algorithm>

namespace demodata::style
{
namespace
{
art::Typesetter& Type()
{
    return art::Typesetter::Get();
}

Rgb Mix(Rgb a, Rgb b, int t)  // t of 255 towards b
{
    return {a.r + (b.r - a.r) * t / 255, a.g + (b.g - a.g) * t / 255, a.b + (b.b - a.b) * t / 255};
}
}  // namespace

art::TextStyle Heading(int pixels, Rgb colour, Align align)
{
    art::TextStyle s;
    s.face = Face::Heading;
    s.pixels = pixels;
    s.colour = colour;
    s.align = align;
    s.stencil = true;
    return s;
}

art::TextStyle Caption(int pixels, Rgb colour, Align align)
{
    art::TextStyle s;
    s.face = Face::SansBold;
    s.pixels = pixels;
    s.colour = colour;
    s.align = align;
    return s;
}

art::TextStyle Body(int pixels, Rgb colour, Align align)
{
    art::TextStyle s;
    s.face = Face::Serif;
    s.pixels = pixels;
    s.colour = colour;
    s.align = align;
    return s;
}

void Board(Canvas& c, std::uint32_t seed)
{
    const Rect all{0, 0, c.Width(), c.Height()};
    // A faint light from the top left, then the grain of painted steel.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
        {
            const int t = std::clamp((x + y) * 40 / std::max(1, c.Width() + c.Height()), 0, 40);
            c.Put(x, y, Mix(kOliveLight, kOlive, 215 + t));
        }
    c.Grain(all, 5, seed);
    c.Frame({6, 6, c.Width() - 6, c.Height() - 6}, kOliveDark, 2);
    c.Frame({11, 11, c.Width() - 11, c.Height() - 11}, kKhakiDark, 1);
    for (auto [x, y] :
         {std::pair{20, 20}, {c.Width() - 21, 20}, {20, c.Height() - 21}, {c.Width() - 21, c.Height() - 21}})
    {
        c.Disc(x, y, 5, kOliveDark);
        c.Disc(x - 1, y - 1, 3, kOliveLight);
    }
}

void Title(Canvas& c, std::string_view title, std::string_view subtitle)
{
    c.FillBlend({22, 26, 500, 78}, kOliveDark, 170);
    c.Fill({22, 78, 500, 80}, kKhakiDark);
    const art::TextStyle h = Heading(34, kCream);
    Type().Draw(c, title, 36, 68, h);
    if (!subtitle.empty()) Type().Draw(c, subtitle, 36, 98, Caption(15, kCreamDim));
}

void Paper(Canvas& c, const Rect& r, std::uint32_t seed)
{
    c.Fill({r.left - 4, r.top - 4, r.right + 4, r.bottom + 4}, kOliveDark);
    c.Fill({r.left - 3, r.top - 3, r.right + 3, r.bottom + 3}, kKhakiDark);
    c.Fill(r, kKhaki);
    c.Grain(r, 4, seed);
    c.Frame({r.left - 3, r.top - 3, r.right + 3, r.bottom + 3}, kInk, 1);
}

void Slate(Canvas& c, const Rect& r)
{
    c.Fill({r.left - 3, r.top - 3, r.right + 3, r.bottom + 3}, kKhakiDark);
    c.Fill({r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, kOliveDark);
    c.Fill(r, kNight);
}

void CaptionAbove(Canvas& c, const Rect& r, std::string_view text, Rgb colour)
{
    Type().Draw(c, text, r.left, r.top - 9, Caption(13, colour));
}

void CentredWords(Canvas& c, const Rect& r, std::string_view text, const art::TextStyle& style)
{
    art::TextStyle s = style;
    s.align = Align::Centre;
    s.pixels = Type().Fit(text, r.Width() - 4, s);
    // Shrink further until the capitals fit the height too.
    while (s.pixels > 6 && s.pixels * 3 / 4 > r.Height() - 2) --s.pixels;
    art::Label(c, text, (r.left + r.right) / 2, (r.top + r.bottom) / 2, s);
}

void RedButton(Canvas& c, const Rect& r, bool lit)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int radius = std::min(r.Width(), r.Height()) / 2 - 1;
    c.Disc(cx, cy, radius, kBrassDark);
    c.Disc(cx, cy, radius - 1, kBrass);
    c.Disc(cx, cy, radius - 4, lit ? kRedLit : kRedDark);
    if (lit)
    {
        c.Disc(cx - radius / 4, cy - radius / 4, std::max(2, radius / 3), {255, 150, 120});
        c.Ring(cx, cy, radius - 4, 2, {255, 90, 60});
    }
    else
    {
        c.Disc(cx - radius / 4, cy - radius / 4, std::max(1, radius / 4), {130, 50, 40});
    }
}

void CableSocket(Canvas& c, const Rect& r, std::string_view label, bool labelLeft)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int radius = std::min(r.Width(), r.Height()) / 2 - 2;
    c.Disc(cx + 2, cy + 3, radius, kOliveDark);
    c.Disc(cx, cy, radius, kSteelDark);
    c.Disc(cx, cy, radius - 4, kSteel);
    c.Disc(cx, cy, radius / 2, kSteelDark);
    for (int k = 0; k < 3; ++k) c.Disc(cx - radius / 4 + k * radius / 4, cy, 3, kNight);
    const art::TextStyle s = Heading(22, kCream, labelLeft ? Align::Right : Align::Left);
    art::Label(c, label, labelLeft ? r.left - 10 : r.right + 10, cy, s);
}

void CablePlug(Canvas& c, bool lit, bool big)
{
    const int w = c.Width(), h = c.Height();
    const int cx = w / 2, cy = h / 2, radius = std::min(w, h) / 2 - 2;
    const Rgb rim = lit ? kBrass : Rgb{90, 90, 90};
    const Rgb face = lit ? (big ? Rgb{70, 150, 60} : Rgb{190, 60, 40}) : Rgb{110, 110, 110};
    c.Disc(cx, cy, radius, rim);
    c.Disc(cx, cy, radius - 5, face);
    c.Ring(cx, cy, radius - 5, 2, lit ? Rgb{250, 240, 200} : Rgb{150, 150, 150});
    // An arrow across the plug: forward for B, back for A.
    const int a = radius / 2;
    const Rgb arrow = lit ? kCream : Rgb{160, 160, 160};
    if (big)
        c.Polygon({{cx - a, cy - a / 2},
                   {cx, cy - a / 2},
                   {cx, cy - a},
                   {cx + a, cy},
                   {cx, cy + a},
                   {cx, cy + a / 2},
                   {cx - a, cy + a / 2}},
                  arrow);
    else
        c.Polygon({{cx + a, cy - a / 2},
                   {cx, cy - a / 2},
                   {cx, cy - a},
                   {cx - a, cy},
                   {cx, cy + a},
                   {cx, cy + a / 2},
                   {cx + a, cy + a / 2}},
                  arrow);
}

void LampSlot(Canvas& c, const Rect& r)
{
    c.Fill(r, kOliveDark);
    c.Bevel(r, kNight, kOliveLight);
    c.Fill({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, {64, 58, 40});
}

void Lamp(Canvas& c, const Rect& r)
{
    c.Fill(r, kOliveDark);
    c.Bevel(r, kNight, kOliveLight);
    c.Fill({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, kAmber);
    c.Fill({r.left + 4, r.top + 4, r.right - 4, r.top + 6}, {255, 236, 170});
    // A check mark so the meaning does not hang on colour alone; a wide lamp
    // keeps its middle free for a word.
    const int x = r.Width() > 60 ? r.left + 14 : (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    c.Line(x - 5, y, x - 2, y + 3, kInk, 2);
    c.Line(x - 2, y + 3, x + 5, y - 4, kInk, 2);
}

void ArrowButton(Canvas& c, const Rect& r, bool up, bool pressed)
{
    c.Fill(r, pressed ? kKhakiDark : kKhaki);
    if (pressed)
        c.Bevel(r, kInk, kKhakiLight, 2);
    else
        c.Bevel(r, kKhakiLight, kInk, 2);
    const int cx = (r.left + r.right) / 2 + (pressed ? 1 : 0),
              cy = (r.top + r.bottom) / 2 + (pressed ? 1 : 0);
    const int a = std::max(3, std::min(r.Width(), r.Height()) / 3);
    if (up)
        c.Polygon({{cx, cy - a}, {cx + a, cy + a / 2}, {cx - a, cy + a / 2}}, kInk);
    else
        c.Polygon({{cx - a, cy - a / 2}, {cx + a, cy - a / 2}, {cx, cy + a}}, kInk);
}

void PlusMinusButton(Canvas& c, const Rect& r, bool plus, bool pressed)
{
    c.Fill(r, pressed ? kKhakiDark : kKhaki);
    if (pressed)
        c.Bevel(r, kInk, kKhakiLight, 1);
    else
        c.Bevel(r, kKhakiLight, kInk, 1);
    const int cx = (r.left + r.right) / 2 + (pressed ? 1 : 0),
              cy = (r.top + r.bottom) / 2 + (pressed ? 1 : 0);
    c.Fill({cx - 5, cy - 1, cx + 6, cy + 1}, kInk);
    if (plus) c.Fill({cx - 1, cy - 5, cx + 1, cy + 6}, kInk);
}

void WordButton(Canvas& c, const Rect& r, std::string_view words, bool pressed)
{
    c.Fill(r, pressed ? kKhakiDark : kKhaki);
    if (pressed)
        c.Bevel(r, kInk, kKhakiLight, 2);
    else
        c.Bevel(r, kKhakiLight, kInk, 2);
    const Rect inner{r.left + 3 + (pressed ? 1 : 0), r.top + 2 + (pressed ? 1 : 0), r.right - 3,
                     r.bottom - 2};
    CentredWords(c, inner, words, Caption(std::max(9, r.Height() - 10), kInk));
}

}  // namespace demodata::style
