// The gadgets' pictures and the battle's small pictures.
#include <algorithm>
#include <cmath>
#include <string>

#include "demodata/interface_art_parts.h"

namespace demodata::style
{
namespace
{
// The dark strip at a soldier slot's left edge that holds its morale and
// health lights; the screen writes the slot's texts from 9 pixels in.
constexpr int kSlotLightWidth = 7;

art::Typesetter& Type()
{
    return art::Typesetter::Get();
}

void Note(Canvas& c, std::string_view text, int x, int baseline, Rgb colour, Align align, int pixels)
{
    art::TextStyle s = Caption(pixels, colour, align);
    Type().Draw(c, text, x, baseline, s);
}

void Plate(Canvas& c, const Rect& r, Rgb fill)
{
    c.Fill(r, fill);
    c.Bevel(r, {std::min(255, fill.r + 40), std::min(255, fill.g + 40), std::min(255, fill.b + 40)},
            {fill.r / 2, fill.g / 2, fill.b / 2}, 2);
}

void Star(Canvas& c, int cx, int cy, int radius, Rgb colour)
{
    // Five triangles from the centre to each point.
    for (int k = 0; k < 5; ++k)
    {
        const double a = -3.14159265 / 2 + k * 2 * 3.14159265 / 5;
        const double l = a - 3.14159265 / 5, r = a + 3.14159265 / 5;
        const double inner = radius * 0.4;
        c.Polygon({{cx + static_cast<int>(std::lround(radius * std::cos(a))),
                    cy + static_cast<int>(std::lround(radius * std::sin(a)))},
                   {cx + static_cast<int>(std::lround(inner * std::cos(r))),
                    cy + static_cast<int>(std::lround(inner * std::sin(r)))},
                   {cx, cy},
                   {cx + static_cast<int>(std::lround(inner * std::cos(l))),
                    cy + static_cast<int>(std::lround(inner * std::sin(l)))}},
                  colour);
    }
}

void Cross(Canvas& c, int cx, int cy, int radius, Rgb fill, Rgb edge)
{
    const int t = std::max(2, radius / 3);
    c.Fill({cx - radius, cy - t - 1, cx + radius + 1, cy + t + 2}, edge);
    c.Fill({cx - t - 1, cy - radius, cx + t + 2, cy + radius + 1}, edge);
    c.Fill({cx - radius + 1, cy - t, cx + radius, cy + t + 1}, fill);
    c.Fill({cx - t, cy - radius + 1, cx + t + 1, cy + radius}, fill);
}
}  // namespace

void GameKindPlate(Canvas& c, const Rect& r, int lit)
{
    // The zones the screen tells apart: 473-608, 609-744, 745-882 (from the gadget's left).
    const int edges[4] = {0, 136, 272, r.Width()};
    const char* words[3] = {"BATTLE", "OPERATION", "CAMPAIGN"};
    const char* notes[3] = {"one fight", "battles in a row", "operations in a row"};
    for (int i = 0; i < 3; ++i)
    {
        const Rect z{r.left + edges[i], r.top, r.left + edges[i + 1] - 1, r.bottom};
        Plate(c, z, i == lit ? kKhaki : kOliveDark);
        const Rgb ink = i == lit ? kInk : kCreamDim;
        CentredWords(c, {z.left + 4, z.top + 6, z.right - 4, z.top + 34}, words[i], Heading(20, ink));
        Note(c, notes[i], (z.left + z.right) / 2, z.bottom - 10, ink, Align::Centre, 11);
        if (i == lit) c.Frame(z, kRed, 2);
    }
}

void DialFace(Canvas& c, const Rect& r, std::string_view number, std::string_view word)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int radius = std::min(r.Width(), r.Height()) / 2 - 2;
    c.Disc(cx, cy, radius, kBrassDark);
    c.Disc(cx, cy, radius - 3, kKhakiLight);
    for (int k = 0; k < 12; ++k)
    {
        const double a = k * 3.14159265 / 6;
        c.Line(cx + static_cast<int>(std::cos(a) * (radius - 6)),
               cy + static_cast<int>(std::sin(a) * (radius - 6)),
               cx + static_cast<int>(std::cos(a) * (radius - 10)),
               cy + static_cast<int>(std::sin(a) * (radius - 10)), kInk, 2);
    }
    art::TextStyle big = Heading(radius * 2 / 3, kInk, Align::Centre);
    big.stencil = false;
    big.pixels = Type().Fit(number, radius * 3 / 2, big);
    art::Label(c, number, cx, cy - radius / 6, big);
    Note(c, word, cx, cy + radius / 2, kRed, Align::Centre, std::max(9, radius / 4));
}

void TwoWaySwitch(Canvas& c, const Rect& r, std::string_view left, std::string_view right, int lit)
{
    Plate(c, r, kOliveDark);
    const int mid = (r.left + r.right) / 2;
    const Rect a{r.left + 4, r.top + 4, mid - 2, r.bottom - 4},
        b{mid + 2, r.top + 4, r.right - 4, r.bottom - 4};
    c.Fill(a, lit == 0 ? kAmber : kOliveLight);
    c.Fill(b, lit == 1 ? kAmber : kOliveLight);
    CentredWords(c, a, left, Caption(13, lit == 0 ? kInk : kCreamDim));
    CentredWords(c, b, right, Caption(13, lit == 1 ? kInk : kCreamDim));
}

void RealismGauge(Canvas& c, int percent, const Rect& r)
{
    const int w = r.Width(), h = r.Height();
    Plate(c, r, kOliveDark);
    // A whole round dial: the scale over its upper half, the figure in its lower half.
    const int radius = std::min(w, h) / 2 - 6, cx = r.left + w / 2, cy = r.top + h / 2 + 4;
    c.Disc(cx, cy, radius + 2, kInk);
    c.Disc(cx, cy, radius, kKhakiLight);
    for (int k = 0; k <= 4; ++k)
    {
        const double a = 3.14159265 * (1.0 - k / 4.0);
        c.Line(cx + static_cast<int>(std::cos(a) * (radius - 4)),
               cy - static_cast<int>(std::sin(a) * (radius - 4)),
               cx + static_cast<int>(std::cos(a) * (radius - 10)),
               cy - static_cast<int>(std::sin(a) * (radius - 10)), kInk, 2);
    }
    const double a = 3.14159265 * (1.0 - percent / 100.0);
    c.Line(cx, cy, cx + static_cast<int>(std::cos(a) * (radius - 8)),
           cy - static_cast<int>(std::sin(a) * (radius - 8)), kRed, 3);
    c.Disc(cx, cy, 5, kInk);
    art::TextStyle s = Heading(22, kInk, Align::Centre);
    s.stencil = false;
    art::Label(c, std::to_string(percent) + "%", cx, cy + radius / 2, s);
}

void RealismGauge(Canvas& c, int percent)
{
    RealismGauge(c, percent, {0, 0, c.Width(), c.Height()});
}

void RankPlaque(Canvas& c, std::string_view word, int chevrons, bool german)
{
    const int w = c.Width(), h = c.Height();
    Plate(c, {0, 0, w, h}, german ? kGermanGrey : kOliveLight);
    for (int k = 0; k < chevrons; ++k)
    {
        const int y = 10 + k * 8, cx = w / 2;
        c.Line(cx - 16, y + 8, cx, y, kAmber, 3);
        c.Line(cx, y, cx + 16, y + 8, kAmber, 3);
    }
    CentredWords(c, {3, h - 24, w - 3, h - 4}, word, Caption(14, kCream));
}

void SpeedGauge(Canvas& c, int speed)
{
    const int w = c.Width(), h = c.Height();
    Plate(c, {0, 0, w, h}, kOliveDark);
    const char* words[3] = {"SLOW", "NORMAL", "FAST"};
    for (int i = 0; i < 3; ++i)
    {
        const Rect bar{8 + i * (w - 16) / 3, 12, 8 + (i + 1) * (w - 16) / 3 - 3, 34};
        c.Fill(bar, i <= speed ? kAmber : kOliveLight);
    }
    CentredWords(c, {4, 40, w - 4, h - 6}, words[std::clamp(speed, 0, 2)], Heading(18, kCream));
}

void SidePlate(Canvas& c, int side)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, {0, 0, 0});
    const Rect r{4, 4, w - 4, h - 4};
    Plate(c, r, side == 0 ? kUsBlue : kGermanGrey);
    if (side == 0)
    {
        c.Disc(w / 2, 62, 32, kCream);
        Star(c, w / 2, 62, 28, kUsBlue);
    }
    else
        Cross(c, w / 2, 62, 30, kInk, kCream);
    CentredWords(c, {8, 104, w - 8, 132}, side == 0 ? "ALLIED" : "AXIS", Heading(22, kCream));
    Note(c, side == 0 ? "US Army" : "Wehrmacht", w / 2, 150, kCreamDim, Align::Centre, 12);
}

void HostJoinSwitch(Canvas& c, int join)
{
    const int w = c.Width(), h = c.Height();
    Plate(c, {0, 0, w, h}, kOliveDark);
    c.Fill({12, 12, w - 12, h - 40}, kNight);
    // The lever leans towards the chosen side.
    const int cx = w / 2, base = h - 48;
    c.Disc(cx, base, 12, kSteel);
    c.Line(cx, base, join ? cx + 22 : cx - 22, 22, kSteel, 6);
    c.Disc(join ? cx + 22 : cx - 22, 22, 8, kRedLit);
    CentredWords(c, {4, h - 34, w - 4, h - 8}, join ? "JOIN" : "HOST", Heading(22, kAmber));
}

void NationBadge(Canvas& c, bool german)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kKhaki);
    if (german)
        Cross(c, w / 2, h / 2, std::min(w, h) / 2 - 3, kInk, kCream);
    else
    {
        c.Disc(w / 2, h / 2, std::min(w, h) / 2 - 2, kUsBlue);
        Star(c, w / 2, h / 2, std::min(w, h) / 2 - 4, kCream);
    }
}

void UnitBadge(Canvas& c, int index)
{
    const char* words[7] = {"ARMY", "AIRBORNE", "RANGERS", "HEER", "OST", "SS", "FALLSCH."};
    const Rgb fills[7] = {kUsBlue,        {120, 40, 40}, {40, 90, 60}, kGermanGrey,
                          {110, 100, 70}, {40, 40, 44},  {70, 90, 120}};
    const int w = c.Width(), h = c.Height();
    Plate(c, {0, 0, w, h}, fills[std::clamp(index, 0, 6)]);
    CentredWords(c, {3, 3, w - 3, h - 3}, words[std::clamp(index, 0, 6)], Caption(16, kCream));
}

void MedalPicture(Canvas& c, int side, int i, bool large)
{
    // i: 0 wound medal, 1 to 5 the awards from the lowest.
    static const char* us[6] = {"PURPLE HEART", "ARMY COMMENDATION",           "BRONZE STAR",
                                "SILVER STAR",  "DISTINGUISHED SERVICE CROSS", "MEDAL OF HONOR"};
    static const char* ge[6] = {"WOUND BADGE",          "IRON CROSS 2ND CLASS",
                                "IRON CROSS 1ST CLASS", "INFANTRY ASSAULT BADGE",
                                "GERMAN CROSS",         "KNIGHT'S CROSS"};
    static const Rgb ribbons[2][6] = {
        {{110, 40, 130}, {40, 120, 60}, {160, 40, 40}, {50, 80, 170}, {40, 60, 150}, {70, 130, 200}},
        {{60, 60, 60}, {170, 40, 40}, {40, 40, 40}, {90, 100, 80}, {150, 120, 40}, {30, 30, 30}}};
    static const Rgb metals[6] = {{190, 150, 70},  {150, 160, 150}, {180, 120, 60},
                                  {200, 200, 210}, {190, 150, 70},  {220, 190, 90}};
    const int w = c.Width(), h = c.Height();
    const int s = std::clamp(side, 0, 1), k = std::clamp(i, 0, 5);
    c.Fill({0, 0, w, h}, large ? kKhaki : kOliveDark);
    const Rgb ribbon = ribbons[s][k], metal = metals[k];
    if (!large)
    {
        // A ribbon bar above a small medal.
        c.Fill({1, 1, w - 1, 9}, ribbon);
        c.Fill({w / 2 - 1, 1, w / 2 + 1, 9}, kCream);
        if (s == 1 && k > 0)
            Cross(c, w / 2, 18, 6, {20, 20, 20}, metal);
        else
        {
            c.Disc(w / 2, 18, 6, metal);
            if (k >= 2) Star(c, w / 2, 18, 5, kInk);
        }
        return;
    }
    c.Frame({0, 0, w, h}, kInk, 2);
    // The number left to give is written black at the card's left (145, 101 on screen).
    c.Fill({4, 42, 28, 66}, kKhakiLight);
    c.Frame({4, 42, 28, 66}, kInk, 1);
    Note(c, "LEFT", 16, 38, kInk, Align::Centre, 9);
    const int cx = w / 2 + 14;
    c.Fill({cx - 14, 6, cx + 14, 40}, ribbon);
    c.Fill({cx - 3, 6, cx + 3, 40}, kCream);
    c.Line(cx, 40, cx, 48, metal, 3);
    if (s == 1 && k > 0)
        Cross(c, cx, 76, 28, {24, 24, 24}, metal);
    else
    {
        c.Disc(cx, 76, 28, metal);
        c.Ring(cx, 76, 28, 3, {metal.r / 2, metal.g / 2, metal.b / 2});
        if (k >= 1) Star(c, cx, 76, 20, k == 3 ? kCream : kInk);
        if (k == 0) c.Disc(cx, 76, 12, ribbon);
    }
    art::TextStyle t = Caption(12, kInk, Align::Centre);
    const char* name = s == 0 ? us[k] : ge[k];
    t.pixels = Type().Fit(name, w - 8, t);
    Type().Draw(c, name, w / 2, h - 12, t);
    if (k == 0) Note(c, "given to the wounded", w / 2, h - 26, kRed, Align::Centre, 9);
}

void RankPicture(Canvas& c, int army, int rank)
{
    // 17 x 26: chevrons for the men, bars for the officers; German ranks on grey.
    const int w = c.Width(), h = c.Height();
    const bool german = army != 0;
    c.Fill({0, 0, w, h}, german ? kGermanGrey : kOliveLight);
    c.Frame({0, 0, w, h}, kInk, 1);
    const Rgb mark = german ? kCream : kAmber;
    if (rank <= 4)
    {
        const int chevrons = std::clamp(rank, 0, 3) + (rank == 0 ? 1 : 0);
        for (int k = 0; k < chevrons; ++k)
        {
            const int y = 4 + k * 5;
            c.Line(2, y + 4, w / 2, y, mark, 2);
            c.Line(w / 2, y, w - 3, y + 4, mark, 2);
        }
        if (rank == 4) c.Fill({3, h - 7, w - 3, h - 4}, mark);  // the rocker
        if (rank == 0) c.Fill({3, 4, w - 3, 9}, german ? kGermanGrey : kOliveLight);
        if (rank == 0) c.Disc(w / 2, 8, 2, mark);
    }
    else
    {
        const int bars = rank - 4;  // 1 to 3
        for (int k = 0; k < bars; ++k)
            c.Fill({3, 4 + k * 7, w - 3, 8 + k * 7}, rank == 5 && !german ? kBrass : kCream);
    }
    if (army == 2) c.Fill({w - 5, h - 5, w - 2, h - 2}, {20, 20, 20});
    if (army == 3) c.Fill({w - 5, h - 5, w - 2, h - 2}, {70, 90, 140});
}

void WeaponPicture(Canvas& c, int weaponClass, std::string_view name, int gun)
{
    // A side view in a 116 x 18 strip (drawn larger pictures scale the same way).
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kKhakiLight);
    const Rgb steel{50, 52, 50}, wood{120, 80, 40};
    const int y = h / 2;
    const int kind = weaponClass % 10;
    const bool grenade = weaponClass >= 1000;
    if (gun == 1)
    {
        // A tank's gun: a long barrel with its muzzle brake out of a heavy mantlet, the turret's
        // front behind it, so it never reads as a rifle.
        const Rgb armour{78, 84, 70};
        c.Fill({4, y - 2, w - 40, y + 2}, steel);       // barrel
        c.Fill({4, y - 4, 12, y + 4}, steel);           // muzzle brake
        c.Fill({w - 50, y - 3, w - 38, y + 3}, steel);  // recoil sleeve
        c.Fill({w - 40, 2, w - 28, h - 2}, armour);     // mantlet
        c.Frame({w - 40, 2, w - 28, h - 2}, steel, 1);
        c.Polygon({{w - 28, 1}, {w - 2, 3}, {w - 2, h - 2}, {w - 28, h - 1}}, armour);  // turret front
        c.Line(w - 28, 1, w - 28, h - 1, steel, 1);
    }
    else if (gun == 2)
    {
        // A towed gun: barrel and muzzle brake over its shield, a spoked wheel and the split trail.
        const Rgb shield{88, 94, 70};
        c.Fill({4, y - 4, 48, y - 1}, steel);                             // barrel
        c.Fill({4, y - 5, 10, y}, steel);                                 // muzzle brake
        c.Fill({48, y - 5, 70, y}, steel);                                // cradle and breech
        c.Polygon({{52, 1}, {60, 1}, {62, h - 5}, {50, h - 5}}, shield);  // shield
        c.Disc(60, h - 5, 4, steel);                                      // wheel
        c.Disc(60, h - 5, 1, kKhakiLight);
        c.Line(64, y + 2, w - 6, h - 2, steel, 2);  // trail legs
        c.Line(64, y, w - 12, h - 4, steel, 1);
        c.Fill({w - 8, h - 4, w - 3, h - 1}, steel);  // spade
    }
    else if (grenade)
    {
        // A row of grenades.
        for (int k = 0; k < 3; ++k)
        {
            const int x = 14 + k * 22;
            if (weaponClass >= 12000)
            {
                c.Fill({x - 2, y - 1, x + 12, y + 2}, wood);
                c.Fill({x + 10, y - 4, x + 18, y + 5}, steel);
            }
            else
            {
                c.Disc(x + 6, y + 1, 6, {70, 90, 50});
                c.Fill({x + 4, y - 8, x + 9, y - 4}, steel);
            }
        }
    }
    else
    {
        const int len = std::min(w - 30, 60 + kind * 5);
        c.Fill({8, y - 2, 8 + len, y + 1}, steel);                 // barrel
        c.Fill({8 + len - 34, y - 3, 8 + len - 4, y + 3}, steel);  // receiver
        c.Polygon({{8 + len - 4, y - 1}, {8 + len + 18, y - 2}, {8 + len + 20, y + 5}, {8 + len, y + 4}},
                  wood);
        if (kind % 3 == 1) c.Fill({8 + len - 22, y + 3, 8 + len - 18, y + 8}, steel);  // a magazine
        if (kind % 3 == 2)
        {
            c.Line(14, y + 1, 10, y + 7, steel, 1);  // a bipod
            c.Line(16, y + 1, 20, y + 7, steel, 1);
        }
    }
    (void)name;  // the screens write the weapon's name beside its picture
}

void GroupIcon(Canvas& c, int side, int icon, int state, std::string_view kind)
{
    // 44 x 29; states: 0 in action, 1 in action and selected, 2 out of action, 3 out of action and selected.
    const int w = c.Width(), h = c.Height();
    const bool out = state >= 2, selected = state == 1 || state == 3;
    Rgb fill = side == 0 ? kUsBlue : kGermanGrey;
    if (out) fill = {110, 60, 50};
    c.Fill({0, 0, w, h}, fill);
    c.Frame({0, 0, w, h}, selected ? kAmber : kInk, selected ? 3 : 1);
    // A map symbol by the icon number (the data bases give each kind of group its own):
    // 1 rifle squad, 2 full squad, 3 machine guns, 4 tanks, 5 anti-tank gun; others by kind.
    if (icon < 1 || icon > 5) icon = kind == "armor" ? 4 : kind == "gun" ? 5 : 1;
    const Rect box{9, 4, w - 9, h - 12};
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    c.Frame(box, kCream, 1);
    const char* words[6] = {"", "RIFLES", "SQUAD", "MG", "TANKS", "AT GUN"};
    switch (icon)
    {
        case 4:  // armour: the track's oval
            c.Ring(cx, cy, 4, 1, kCream);
            c.Fill({cx - 7, cy - 4, cx + 8, cy - 3}, kCream);
            c.Fill({cx - 7, cy + 4, cx + 8, cy + 5}, kCream);
            break;
        case 5:  // anti-tank gun: the inverted V over a barrel
            c.Line(box.left, box.bottom - 1, cx, box.top, kCream, 1);
            c.Line(cx, box.top, box.right - 1, box.bottom - 1, kCream, 1);
            c.Fill({cx, box.top - 3, cx + 1, box.top + 1}, kCream);
            break;
        default:  // infantry: the crossed box
            c.Line(box.left, box.top, box.right - 1, box.bottom - 1, kCream, 1);
            c.Line(box.left, box.bottom - 1, box.right - 1, box.top, kCream, 1);
            if (icon == 2)  // a full squad: two dots above the box
            {
                c.Fill({cx - 4, box.top - 3, cx - 2, box.top - 1}, kCream);
                c.Fill({cx + 2, box.top - 3, cx + 4, box.top - 1}, kCream);
            }
            if (icon == 3) c.Disc(cx, cy, 2, kAmber);  // machine guns: the gun's dot
            break;
    }
    Note(c, words[icon], w / 2, h - 2, kCream, Align::Centre, 9);
    if (out) c.Line(2, h - 3, w - 3, 2, kRedLit, 2);
}

void Thumbnail(Canvas& c, int side, std::string_view name, std::string_view kind)
{
    // 148 x 113: the group's men (or its vehicle) in silhouette over its name.
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, {150, 170, 190});
    c.Fill({0, h / 2, w, h}, {110, 130, 70});
    c.Grain({0, 0, w, h}, 5, static_cast<std::uint32_t>(side * 7 + static_cast<int>(name.size())));
    const Rgb body = side == 0 ? Rgb{80, 86, 52} : Rgb{86, 92, 90};
    if (kind == "armor")
    {
        c.Fill({24, 56, 124, 80}, body);
        c.Fill({50, 42, 96, 58}, body);
        c.Fill({92, 48, 140, 52}, body);
        for (int k = 0; k < 6; ++k) c.Disc(32 + k * 17, 82, 7, {40, 40, 40});
    }
    else if (kind == "gun")
    {
        c.Polygon({{40, 78}, {110, 48}, {114, 52}, {46, 84}}, body);
        c.Fill({58, 56, 74, 80}, body);
        c.Disc(62, 84, 10, {40, 40, 40});
    }
    else
    {
        for (int k = 0; k < 4; ++k)
        {
            const int x = 26 + k * 30, y = 40 + (k % 2) * 6;
            c.Disc(x, y, 6, body);                        // helmet
            c.Fill({x - 5, y + 5, x + 6, y + 28}, body);  // body
            c.Fill({x - 4, y + 28, x - 1, y + 42}, body);
            c.Fill({x + 2, y + 28, x + 5, y + 42}, body);
            c.Line(x + 6, y + 12, x + 16, y + 2, {40, 30, 20}, 2);  // rifle
        }
    }
    c.Fill({0, h - 20, w, h}, kOliveDark);
    art::TextStyle t = Caption(12, kCream, Align::Centre);
    t.pixels = Type().Fit(name, w - 6, t);
    Type().Draw(c, name, w / 2, h - 6, t);
}

void ResultPlate(Canvas& c, int side, int level)
{
    static const char* words[5] = {"MAJOR DEFEAT", "MINOR DEFEAT", "DRAW", "MINOR VICTORY", "MAJOR VICTORY"};
    static const Rgb tints[5] = {{110, 40, 30}, {140, 80, 40}, {120, 110, 80}, {80, 110, 60}, {60, 120, 60}};
    const int w = c.Width(), h = c.Height();
    const int l = std::clamp(level, 0, 4);
    c.Fill({0, 0, w, h}, tints[l]);
    c.Grain({0, 0, w, h}, 6, static_cast<std::uint32_t>(side * 5 + l));
    c.Frame({0, 0, w, h}, kInk, 3);
    // The side's emblem, and a flag up or down by the result.
    const int cx = w / 2;
    if (side == 0)
    {
        c.Disc(cx, h / 2 - 10, 46, kCream);
        Star(c, cx, h / 2 - 10, 42, kUsBlue);
    }
    else
    {
        c.Disc(cx, h / 2 - 10, 46, kCream);
        Cross(c, cx, h / 2 - 10, 38, kInk, kCream);
    }
    art::TextStyle t = Heading(28, kCream, Align::Centre);
    t.pixels = Type().Fit(words[l], w - 20, t);
    art::Label(c, words[l], cx, h - 24, t);
}

void HudButton(Canvas& c, std::string_view words, Rgb lamp)
{
    const int w = c.Width(), h = c.Height();
    Plate(c, {0, 0, w, h}, kKhaki);
    c.Fill({4, 4, 10, h - 4}, lamp);
    CentredWords(c, {11, 2, w - 2, h - 2}, words, Caption(11, kInk));
}

void OrderIcon(Canvas& c, int order)
{
    // 27 x 18 symbols: 1 assault, 2 march, 3 caution, 4 defend, 5 fire, 6 smoke.
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kKhakiLight);
    c.Frame({0, 0, w, h}, kInk, 1);
    const int y = h / 2;
    switch (order)
    {
        case 1:
            c.Polygon({{4, 3}, {w - 4, y}, {4, h - 3}}, kRed);
            break;
        case 2:
            c.Polygon({{4, y - 2},
                       {w - 9, y - 2},
                       {w - 9, 3},
                       {w - 3, y},
                       {w - 9, h - 3},
                       {w - 9, y + 2},
                       {4, y + 2}},
                      kInk);
            break;
        case 3:
            for (int k = 0; k < 3; ++k) c.Fill({4 + k * 7, y - 1, 8 + k * 7, y + 2}, kInk);
            c.Polygon({{w - 6, 4}, {w - 2, y}, {w - 6, h - 4}}, kInk);
            break;
        case 4:
            c.Frame({6, 3, w - 6, h - 3}, kInk, 2);
            c.Fill({6, 3, w - 6, 6}, kInk);
            break;
        case 5:
            c.Ring(w / 2, y, 6, 2, kRed);
            c.Fill({w / 2 - 1, 1, w / 2 + 1, h - 1}, kRed);
            c.Fill({w / 2 - 9, y - 1, w / 2 + 9, y + 1}, kRed);
            break;
        default:
            c.Disc(w / 2 - 4, y, 5, {150, 150, 150});
            c.Disc(w / 2 + 4, y - 1, 6, {180, 180, 180});
            break;
    }
}

void StatusLight(Canvas& c, Rgb colour)
{
    c.Fill({0, 0, c.Width(), c.Height()}, colour);
    c.Fill({1, 1, c.Width() - 1, 2},
           {std::min(255, colour.r + 60), std::min(255, colour.g + 60), std::min(255, colour.b + 60)});
}

void MoraleBar(Canvas& c, Rgb colour, int level)
{
    // 10 x 17: filled from the bottom by the level (7 best, 0 broken). The
    // right columns are the slot card's own, so the name beside it stands apart.
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kKhaki);
    c.Fill({0, 0, kSlotLightWidth, h}, kOliveDark);
    const int fill = std::max(2, (h - 2) * level / 7);
    c.Fill({1, h - 1 - fill, kSlotLightWidth - 1, h - 1}, colour);
}

void HealthMark(Canvas& c, Rgb colour)
{
    // As wide as the morale light above it, clear of the weapon's name.
    const int w = c.Width(), h = c.Height(), mid = kSlotLightWidth / 2;
    c.Fill({0, 0, w, h}, kKhaki);
    c.Fill({0, 0, kSlotLightWidth, h}, kOliveDark);
    c.Fill({mid - 1, 3, mid + 2, h - 3}, colour);
    c.Fill({1, h / 2 - 1, kSlotLightWidth - 1, h / 2 + 2}, colour);
}

void GrenadeIcon(Canvas& c, bool german, bool smoke)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kKhakiLight);
    if (smoke)
    {
        c.Fill({3, 6, w - 3, h - 2}, {200, 200, 200});
        c.Fill({4, 2, w - 4, 6}, {90, 90, 90});
    }
    else if (german)
    {
        c.Fill({w / 2 - 1, 6, w / 2 + 2, h - 1}, {120, 80, 40});
        c.Fill({2, 1, w - 2, 7}, {60, 64, 60});
    }
    else
    {
        c.Disc(w / 2, h / 2 + 2, w / 2 - 1, {70, 90, 50});
        c.Fill({w / 2 - 2, 1, w / 2 + 2, 5}, {60, 60, 60});
    }
}

void PanzerfaustIcon(Canvas& c)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kKhakiLight);
    c.Line(1, h - 3, w - 6, 4, {80, 84, 60}, 2);
    c.Disc(w - 5, 4, 3, {70, 70, 60});
}

void AmmoTag(Canvas& c, std::string_view letters)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kInk);
    CentredWords(c, {0, 0, w, h}, letters, Caption(8, kAmber));
}

void Dot(Canvas& c, Rgb colour)
{
    c.Fill({0, 0, c.Width(), c.Height()}, colour);
}

void SelectionFrame(Canvas& c)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, {0, 0, 0});
    c.Frame({0, 0, w, h}, kRedLit, 2);
}

void CameraArrow(Canvas& c)
{
    // A wedge on black pointing along the picture's diagonal: the camera's view on the jump map.
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, {0, 0, 0});
    c.Polygon({{w - 1, 0}, {w - 1, h / 2 + 2}, {w / 2 - 2, 0}}, kAmber);
    c.Line(w - 2, 1, 2, h - 2, kAmber, 2);
}

void VictoryMarker(Canvas& c, Rgb colour, bool major)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, kNight);
    c.Fill({1, 1, w - 1, h - 1}, colour);
    Star(c, w / 2, h / 2, major ? h / 2 : h / 3, kCream);
}

void VictoryTool(Canvas& c, Rgb colour)
{
    const int w = c.Width(), h = c.Height();
    c.Fill({0, 0, w, h}, colour);
    c.Frame({0, 0, w, h}, kAmber, 2);
    // Pure black is the key colour: the button's own label shows through.
    c.Fill({5, 5, w - 5, h - 5}, Rgb{0, 0, 0});
}

void HudBand(Canvas& c)
{
    // 1024 x 215 at (0, 553), colour-keyed: nothing here is pure black.
    const int w = c.Width();
    c.Fill({0, 0, w, 215}, kOlive);
    c.Grain({0, 0, w, 215}, 4, 50);
    c.Fill({0, 0, w, 2}, kKhakiDark);
    // The order distance and the group's name over the slots.
    c.Fill({312, 3, 712, 33}, kKhaki);
    c.Frame({312, 3, 712, 33}, kInk, 1);
    // Soldier slots: two rows of six cards.
    const int xs[6] = {12, 178, 345, 512, 679, 846};
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 2; ++row)
        {
            const int x = xs[col], y = (row ? 625 : 589) - 553;
            c.Fill({x, y, x + 166, y + 36}, kKhaki);
            c.Frame({x, y, x + 166, y + 36}, kKhakiDark, 1);
            c.Fill({x, y, x + kSlotLightWidth, y + 34}, kOliveDark);
        }
    // The group row: symbol, lights and icon recess for each of the twenty places.
    for (int p = 0; p < 20; ++p)
    {
        const int x = 15 + 50 * p;
        c.Fill({x + 8, 664 - 553, x + 35, 682 - 553}, kOliveDark);
        c.Fill({x, 685 - 553, x + 44, 691 - 553}, kOliveDark);
        c.Fill({x - 1, 693 - 553, x + 45, 724 - 553}, kOliveDark);
        c.Fill({x, 726 - 553, x + 44, 732 - 553}, kOliveDark);
    }
    // The bottom strip: surrender, clock, weather and the group's task; briefing, start and support.
    c.Fill({0, 734 - 553, w, 215}, kOliveDark);
    const auto button = [&](int left, std::string_view words, bool grey)
    {
        const Rect r{left, 734 - 553, left + 50, 768 - 553};
        c.Fill(r, grey ? Rgb{120, 118, 104} : kKhaki);
        c.Bevel(r, kKhakiLight, kInk, 2);
        CentredWords(c, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, words,
                     Caption(11, grey ? Rgb{80, 78, 70} : kInk));
    };
    button(12, "GIVE UP", false);
    c.Fill({70, 737 - 553, 236, 765 - 553}, kKhaki);
    // On the baselines of the clock and the weather the screen writes at y 742.
    Note(c, "TIME", 74, 751 - 553, kRed, Align::Left, 10);
    c.Fill({250, 737 - 553, 440, 765 - 553}, kKhaki);
    Note(c, "SKY", 254, 751 - 553, kRed, Align::Left, 10);
    c.Fill({444, 737 - 553, 722, 765 - 553}, kKhaki);
    button(728, "BRIEFING", false);
    // Start at rest, as its switch's off picture shows it: the band under the
    // switch reads as the panel, never as a blank plate.
    button(786, "START", false);
    // "ARTILLERY" would shrink to a few pixels in a 50-pixel button.
    button(844, "ARTY", true);
    button(902, "AIR", true);
    button(960, "NAVAL", true);
}

}  // namespace demodata::style
