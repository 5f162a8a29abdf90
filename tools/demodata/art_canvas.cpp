/*
 * Draws shapes, noise and text into a canvas of 8-bit RGB pixels, stored row by row from the top.
 * Rectangles exclude their right and bottom edges; Fill, FillBlend, Grain and Paste cut their area
 * to the canvas, while the round shapes and Polygon go pixel by pixel through Blend or Put. Text
 * comes from one shared Typesetter, which opens font faces on first use and has FreeType turn
 * characters into coverage maps. Its Draw blends these over what is already there, so backgrounds
 * have to be painted first.
 */
#include "demodata/art_canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <deque>

#include "demodata/demo_models.h"

namespace demodata::art
{

Canvas::Canvas(int width, int height, Rgb fill)
    : w_(std::max(0, width)), h_(std::max(0, height)), rgb_(static_cast<std::size_t>(w_) * h_ * 3)
{
    Fill({0, 0, w_, h_}, fill);
}

// Mixes c over the pixel already there, rounding down: 100 over 0 at alpha 128 gives 12800 / 255 =
// 50. Alphas at or beyond either end are settled first, so neither weight can be negative.
void Canvas::Blend(int x, int y, Rgb c, int alpha)
{
    if (alpha <= 0) return;
    if (alpha >= 255) return Put(x, y, c);
    const Rgb o = Get(x, y);
    Put(x, y,
        {(c.r * alpha + o.r * (255 - alpha)) / 255, (c.g * alpha + o.g * (255 - alpha)) / 255,
         (c.b * alpha + o.b * (255 - alpha)) / 255});
}

void Canvas::Fill(const Rect& r, Rgb c)
{
    const int x0 = std::max(0, r.left), x1 = std::min(w_, r.right);
    // Without this, a rectangle wholly to the right would start its pointer beyond the row, and on
    // the last row beyond the buffer.
    if (x0 >= x1) return;
    const std::uint8_t px[3] = {Clamp(c.r), Clamp(c.g), Clamp(c.b)};
    for (int y = std::max(0, r.top); y < std::min(h_, r.bottom); ++y)
    {
        std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * w_ + x0) * 3];
        for (int x = x0; x < x1; ++x, p += 3)
        {
            p[0] = px[0];
            p[1] = px[1];
            p[2] = px[2];
        }
    }
}

void Canvas::FillBlend(const Rect& r, Rgb c, int alpha)
{
    for (int y = std::max(0, r.top); y < std::min(h_, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(w_, r.right); ++x) Blend(x, y, c, alpha);
}

void Canvas::Frame(const Rect& r, Rgb c, int thickness)
{
    for (int t = 0; t < thickness; ++t)
    {
        Fill({r.left + t, r.top + t, r.right - t, r.top + t + 1}, c);
        Fill({r.left + t, r.bottom - t - 1, r.right - t, r.bottom - t}, c);
        Fill({r.left + t, r.top + t, r.left + t + 1, r.bottom - t}, c);
        Fill({r.right - t - 1, r.top + t, r.right - t, r.bottom - t}, c);
    }
}

// Draws one-pixel rings from the edge inwards. Dark goes on after light, so the bottom left corner
// ends dark; the right edge starts one row lower, which leaves the top right corner light.
void Canvas::Bevel(const Rect& r, Rgb light, Rgb dark, int thickness)
{
    for (int t = 0; t < thickness; ++t)
    {
        Fill({r.left + t, r.top + t, r.right - t, r.top + t + 1}, light);
        Fill({r.left + t, r.top + t, r.left + t + 1, r.bottom - t}, light);
        Fill({r.left + t, r.bottom - t - 1, r.right - t, r.bottom - t}, dark);
        Fill({r.right - t - 1, r.top + t + 1, r.right - t, r.bottom - t}, dark);
    }
}

// Stamps a square at each step along the longer axis, both ends included: from (0,0) to (4,2) the
// rows are 0, 0, 1, 1, 2. An even width leans up and left: 2 covers x - 1 and x.
void Canvas::Line(int x0, int y0, int x1, int y1, Rgb c, int width)
{
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const int half = width / 2;
    for (int i = 0; i <= steps; ++i)
    {
        const int x = steps ? x0 + (x1 - x0) * i / steps : x0;
        const int y = steps ? y0 + (y1 - y0) * i / steps : y0;
        Fill({x - half, y - half, x - half + width, y - half + width}, c);
    }
}

void Canvas::Disc(int cx, int cy, int radius, Rgb c)
{
    // Edge pixels get a share by how much of them lies inside (4 x 4 samples).
    for (int y = cy - radius - 1; y <= cy + radius + 1; ++y)
        for (int x = cx - radius - 1; x <= cx + radius + 1; ++x)
        {
            int in = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                {
                    const float dx =
                        static_cast<float>(x - cx) + (static_cast<float>(sx) + 0.5f) / 4.0f - 0.5f;
                    const float dy =
                        static_cast<float>(y - cy) + (static_cast<float>(sy) + 0.5f) / 4.0f - 0.5f;
                    if (dx * dx + dy * dy <= static_cast<float>(radius * radius)) ++in;
                }
            // All 16 samples give 255, a full pixel. With radius 10, the pixel at cx + 10 on the
            // centre row has 8 samples inside and gets 127.
            Blend(x, y, c, in * 255 / 16);
        }
}

void Canvas::Ring(int cx, int cy, int radius, int width, Rgb c)
{
    for (int y = cy - radius - 1; y <= cy + radius + 1; ++y)
        for (int x = cx - radius - 1; x <= cx + radius + 1; ++x)
        {
            int in = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                {
                    const float dx =
                        static_cast<float>(x - cx) + (static_cast<float>(sx) + 0.5f) / 4.0f - 0.5f;
                    const float dy =
                        static_cast<float>(y - cy) + (static_cast<float>(sy) + 0.5f) / 4.0f - 0.5f;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    if (d <= static_cast<float>(radius) && d >= static_cast<float>(radius - width)) ++in;
                }
            Blend(x, y, c, in * 255 / 16);
        }
}

// Fills each row from its leftmost to its rightmost crossing, so the side notches of a concave
// shape are filled too.
void Canvas::Polygon(const std::vector<std::pair<int, int>>& points, Rgb c)
{
    if (points.size() < 3) return;
    int top = points[0].second, bottom = top;
    for (const auto& p : points)
    {
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    for (int y = top; y <= bottom; ++y)
    {
        // Crossings of the row's centre with every edge; a convex shape has two.
        float lo = 1e9f, hi = -1e9f;
        const float fy = static_cast<float>(y) + 0.5f;
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            const float ay = static_cast<float>(a.second), by = static_cast<float>(b.second);
            // Rows are tested at y + 0.5 and corners are whole numbers, so no row passes through a
            // corner. Level edges drop out here, which keeps by - ay below from being zero.
            if ((fy < ay) == (fy < by)) continue;
            const float t = (fy - ay) / (by - ay);
            const float x = static_cast<float>(a.first) + t * static_cast<float>(b.first - a.first);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo > hi) continue;
        // Takes the pixels whose centres lie between the crossings: 2.3 to 6.7 gives 2 to 6.
        // Shapes sharing an edge neither overlap nor leave a gap.
        for (int x = static_cast<int>(std::floor(lo + 0.5f)); x < static_cast<int>(std::floor(hi + 0.5f));
             ++x)
            Put(x, y, c);
    }
}

void Canvas::Grain(const Rect& r, int strength, std::uint32_t seed)
{
    std::uint32_t s = seed * 2654435761u + 1u;
    for (int y = std::max(0, r.top); y < std::min(h_, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(w_, r.right); ++x)
        {
            s = s * 1664525u + 1013904223u;
            // Strength 3 gives 0 to 6, less 3: -3 to 3. The top byte is used because the low bits
            // of such a generator repeat after few steps; with its 256 values, strengths above 127
            // do not reach their upper end.
            const int d =
                static_cast<int>((s >> 24) % static_cast<std::uint32_t>(2 * strength + 1)) - strength;
            const Rgb o = Get(x, y);
            Put(x, y, {o.r + d, o.g + d, o.b + d});
        }
}

void Canvas::Paste(const Canvas& other, int x, int y)
{
    const int x0 = std::max(0, x), x1 = std::min(w_, x + other.w_);
    if (x0 >= x1) return;
    // x0 - x is the first source column that shows: with x = -5 and a source 20 wide, columns 5 to
    // 19 land on 0 to 14 if the canvas has room.
    for (int j = std::max(0, -y); j < other.h_ && y + j < h_; ++j)
        std::copy_n(&other.rgb_[(static_cast<std::size_t>(j) * other.w_ + (x0 - x)) * 3], (x1 - x0) * 3,
                    &rgb_[(static_cast<std::size_t>(y + j) * w_ + x0) * 3]);
}

std::vector<std::uint8_t> Canvas::Bmp() const
{
    return Bmp24(w_, h_, rgb_);
}

// --- text ---

std::vector<std::filesystem::path> FontFolders()
{
    return {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
            "/usr/local/share/fonts"};
}

namespace
{
const char* FaceFile(Face face)
{
    switch (face)
    {
        case Face::Serif:
            return "DejaVuSerifCondensed.ttf";
        case Face::SerifBold:
            return "DejaVuSerifCondensed-Bold.ttf";
        case Face::Sans:
            return "DejaVuSansCondensed.ttf";
        case Face::SansBold:
            return "DejaVuSansCondensed-Bold.ttf";
        case Face::Heading:
            return "DejaVuSans-Bold.ttf";
        case Face::Mono:
            return "DejaVuSansMono-Bold.ttf";
    }
    return "DejaVuSans.ttf";
}

// Opens the bridges of a stencil: every closed counter (background the
// outside cannot reach) gets a gap cut through the ink above and below it.
void CutStencil(Glyph& g, int gap)
{
    // A one-pixel empty border joins all the background around the glyph, so one flood from the
    // corner finds the whole outside. Coordinates below count this border: (x, y) is coverage (x -
    // 1, y - 1).
    const int w = g.width + 2, h = g.height + 2;
    if (g.width <= 0 || g.height <= 0) return;
    auto ink = [&](int x, int y)
    {
        if (x < 1 || y < 1 || x > g.width || y > g.height) return false;
        return g.coverage[static_cast<std::size_t>(y - 1) * g.width + (x - 1)] >= 110;
    };
    std::vector<int> region(static_cast<std::size_t>(w) * h, -1);
    // Spreads to four neighbours only, so an area does not leak between two ink pixels touching at
    // a corner. Pixels are marked when queued, so none is queued twice; box ends as the area's
    // bounds.
    auto flood = [&](int sx, int sy, int id, Rect& box)
    {
        std::deque<std::pair<int, int>> q{{sx, sy}};
        region[static_cast<std::size_t>(sy) * w + sx] = id;
        box = {sx, sy, sx + 1, sy + 1};
        while (!q.empty())
        {
            auto [x, y] = q.front();
            q.pop_front();
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
            const int nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
            for (int k = 0; k < 4; ++k)
            {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                int& r = region[static_cast<std::size_t>(ny[k]) * w + nx[k]];
                if (r != -1 || ink(nx[k], ny[k])) continue;
                r = id;
                q.push_back({nx[k], ny[k]});
            }
        }
    };
    Rect outsideBox;
    flood(0, 0, 0, outsideBox);
    int next = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (region[static_cast<std::size_t>(y) * w + x] != -1 || ink(x, y)) continue;
            Rect box;
            flood(x, y, next++, box);
            if (box.Width() * box.Height() < 3) continue;  // a speck, not a counter
            const int cx = (box.left + box.right) / 2 - gap / 2;
            auto clear = [&](int px, int py)
            {
                if (px >= 1 && py >= 1 && px <= g.width && py <= g.height)
                    g.coverage[static_cast<std::size_t>(py - 1) * g.width + (px - 1)] = 0;
            };
            // Up from the counter until the outside, then down likewise.
            for (int dir : {-1, 1})
            {
                int py = dir < 0 ? box.top - 1 : box.bottom;
                while (py >= 0 && py < h)
                {
                    // A row is open when none of the gap's pixels is ink; the border row is, which
                    // ends the walk at the latest. In an 8 the lower counter's way up ends at the
                    // upper counter, whose own cut leads on outside.
                    bool open = true;
                    for (int k = 0; k < gap; ++k) open = open && !ink(cx + k, py);
                    if (open) break;
                    for (int k = 0; k < gap; ++k) clear(cx + k, py);
                    py += dir;
                }
            }
        }
}
}  // namespace

Typesetter& Typesetter::Get()
{
    static Typesetter t;
    return t;
}

Typesetter::Typesetter() = default;

// Faces go before the library: FT_Done_FreeType also frees the faces still open, and releasing one
// after it would touch freed memory.
Typesetter::~Typesetter()
{
    for (void*& f : faces_)
        if (f) FT_Done_Face(static_cast<FT_Face>(f));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Opens a face once and keeps it until the destructor, so callers must not release it. A failure
// sets error_ and returns null but is not remembered: the next call searches again.
void* Typesetter::LoadFace(art::Face face)
{
    const int i = static_cast<int>(face);
    if (faces_[i]) return faces_[i];
    if (!library_)
    {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
        {
            error_ = "FreeType did not start";
            return nullptr;
        }
        library_ = lib;
    }
    for (const auto& folder : FontFolders())
    {
        const std::filesystem::path file = folder / FaceFile(face);
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) continue;
        FT_Face f = nullptr;
        if (FT_New_Face(static_cast<FT_Library>(library_), file.c_str(), 0, &f) == 0)
        {
            faces_[i] = f;
            return f;
        }
    }
    error_ = std::string("font file ") + FaceFile(face) +
             " not found (Debian packages fonts-dejavu-core and fonts-dejavu-extra)";
    return nullptr;
}

// Tries to load the faces on the first call only; later calls just look at what is there. The 6
// has to match the Face values that FaceFile lists.
bool Typesetter::Ok()
{
    if (!tried_)
    {
        tried_ = true;
        for (int i = 0; i < 6; ++i) LoadFace(static_cast<art::Face>(i));
    }
    for (void* f : faces_)
        if (!f) return false;
    return true;
}

// Takes one byte as one character code, so a multi-byte UTF-8 character comes out as several
// glyphs. On failure out keeps what it held.
bool Typesetter::Render(art::Face face, int pixels, unsigned char c, Glyph& out)
{
    auto* f = static_cast<FT_Face>(LoadFace(face));
    if (!f || pixels <= 0) return false;
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
    if (FT_Load_Char(f, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
    const FT_GlyphSlot slot = f->glyph;
    out.width = static_cast<int>(slot->bitmap.width);
    out.height = static_cast<int>(slot->bitmap.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    // The advance is in 1/64 pixel and adding 32 rounds to the nearest: 480, or 7.5 pixels, gives
    // 512 >> 6 = 8.
    out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    // Copied because the next load reuses the slot. Rows are pitch bytes apart, which can be more
    // than the width.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[static_cast<std::size_t>(y) * out.width + x] =
                slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    return true;
}

// Adds the rounded advances without kerning, just as Draw moves x, so both agree to the pixel.
// Heading text has to go through AsDrawn first, as Draw sets it in capitals.
int Typesetter::Width(std::string_view text, art::Face face, int pixels)
{
    int w = 0;
    Glyph g;
    for (char ch : text)
        if (Render(face, pixels, static_cast<unsigned char>(ch), g)) w += g.advance;
    return w;
}

// Takes the extremes of the 94 visible ASCII characters, rendered anew on each call. A glyph 12
// high with its top 9 above the baseline reaches 3 below it.
LineMetrics Typesetter::Metrics(art::Face face, int pixels)
{
    LineMetrics m;
    Glyph g;
    for (int c = 33; c < 127; ++c)
        if (Render(face, pixels, static_cast<unsigned char>(c), g))
        {
            m.ascent = std::max(m.ascent, g.top);
            m.descent = std::max(m.descent, g.height - g.top);
        }
    return m;
}

namespace
{
// Headings are set in capitals, so they are measured in capitals too.
std::string AsDrawn(std::string_view text, art::Face face)
{
    std::string s(text);
    if (face == art::Face::Heading)
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}
}  // namespace

int Typesetter::Draw(Canvas& canvas, std::string_view text, int x, int baseline, const TextStyle& style)
{
    const std::string s = AsDrawn(text, style.face);
    const int width = Width(s, style.face, style.pixels);
    if (style.align == Align::Centre) x -= width / 2;
    if (style.align == Align::Right) x -= width;
    Glyph g;
    // Starts inside out so that the first inked glyph sets left and right; text without ink leaves
    // it so, and the observer is not called. Top and bottom start at the baseline, so the box
    // reaches it even for a quotation mark.
    Rect ink{x + width, baseline, x, baseline};
    for (char ch : s)
    {
        if (!Render(style.face, style.pixels, static_cast<unsigned char>(ch), g)) continue;
        if (g.width > 0 && g.height > 0)
        {
            ink.left = std::min(ink.left, x + g.left);
            ink.right = std::max(ink.right, x + g.left + g.width);
            ink.top = std::min(ink.top, baseline - g.top);
            ink.bottom = std::max(ink.bottom, baseline - g.top + g.height);
        }
        // The gap is a twelfth of the size and at least one pixel: 48 gives 4. The ink box above
        // is taken from the uncut glyph.
        if (style.stencil) CutStencil(g, std::max(1, style.pixels / 12));
        for (int j = 0; j < g.height; ++j)
            for (int i = 0; i < g.width; ++i)
                canvas.Blend(x + g.left + i, baseline - g.top + j, style.colour,
                             g.coverage[static_cast<std::size_t>(j) * g.width + i]);
        x += g.advance;
    }
    if (observer_ && ink.right > ink.left) observer_(ink, s);
    return width;
}

// Returns the observer it replaces, so a caller can put that one back afterwards.
std::function<void(const Rect&, std::string_view)> Typesetter::SetObserver(
    std::function<void(const Rect&, std::string_view)> observer)
{
    std::swap(observer, observer_);
    return observer;
}

// Steps down one pixel at a time and stops at 6 even if the text is still too wide; a style
// already at 6 or below is returned as it is.
int Typesetter::Fit(std::string_view text, int width, const TextStyle& style)
{
    const std::string s = AsDrawn(text, style.face);
    int px = style.pixels;
    while (px > 6 && Width(s, style.face, px) > width) --px;
    return px;
}

int Typesetter::DrawWrapped(Canvas& canvas, std::string_view text, int x, int baseline, int width,
                            int lineHeight, const TextStyle& style)
{
    int lines = 0;
    std::string line;
    std::size_t i = 0;
    auto flush = [&]
    {
        if (line.empty()) return;
        Draw(canvas, line, x, baseline + lines * lineHeight, style);
        ++lines;
        line.clear();
    };
    while (i < text.size())
    {
        std::size_t j = text.find(' ', i);
        if (j == std::string_view::npos) j = text.size();
        const std::string word(text.substr(i, j - i));
        const std::string candidate = line.empty() ? word : line + " " + word;
        // A word too wide by itself is not broken: with line empty nothing is flushed, and the
        // word gets a line of its own that runs past width.
        if (!line.empty() && Width(AsDrawn(candidate, style.face), style.face, style.pixels) > width) flush();
        line = line.empty() ? word : line + " " + word;
        i = j + 1;
    }
    flush();
    return lines;
}

// Centres the capitals on midY: with an H 14 high the baseline is midY + 7. If H does not render,
// seven tenths of the size stand in for its height.
void Label(Canvas& c, std::string_view text, int x, int midY, const TextStyle& style)
{
    Typesetter& t = Typesetter::Get();
    Glyph g;
    int capHeight = style.pixels * 7 / 10;
    if (t.Render(style.face, style.pixels, 'H', g)) capHeight = g.top;
    t.Draw(c, text, x, midY + capHeight / 2, style);
}

}  // namespace demodata::art
