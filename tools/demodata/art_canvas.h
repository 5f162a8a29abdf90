#pragma once
// Drawing for the demo data's pictures: an RGB canvas with fills, frames,
// lines and discs, and text set with FreeType from the free DejaVu fonts that
// Debian ships (fonts-dejavu-core, fonts-dejavu-extra).
//
// Errors: the typesetter finds its font files on first use; when one is
// missing, Ok() is false, Error() names the file and drawing sets no text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace demodata::art
{

struct Rgb
{
    int r = 0, g = 0, b = 0;
};

struct Rect
{
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// An RGB picture, top row first. Every write outside it is dropped.
class Canvas
{
public:
    Canvas(int width, int height, Rgb fill = {});
    int Width() const { return w_; }
    int Height() const { return h_; }
    const std::vector<std::uint8_t>& Pixels() const { return rgb_; }

    Rgb Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
        const std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * w_ + x) * 3];
        return {p[0], p[1], p[2]};
    }
    void Put(int x, int y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * w_ + x) * 3];
        p[0] = Clamp(c.r);
        p[1] = Clamp(c.g);
        p[2] = Clamp(c.b);
    }
    // Mixes `c` over the pixel by `alpha` (0-255).
    void Blend(int x, int y, Rgb c, int alpha);
    void Fill(const Rect& r, Rgb c);
    void FillBlend(const Rect& r, Rgb c, int alpha);
    // A frame `thickness` pixels wide inside the rectangle.
    void Frame(const Rect& r, Rgb c, int thickness = 1);
    // Top and left in `light`, bottom and right in `dark`: a raised (or, swapped, sunk) edge.
    void Bevel(const Rect& r, Rgb light, Rgb dark, int thickness = 1);
    void Line(int x0, int y0, int x1, int y1, Rgb c, int width = 1);
    void Disc(int cx, int cy, int radius, Rgb c);
    void Ring(int cx, int cy, int radius, int width, Rgb c);
    // A filled convex polygon given by its corners.
    void Polygon(const std::vector<std::pair<int, int>>& points, Rgb c);
    // Grain of the given strength (0-255), the same for the same seed.
    void Grain(const Rect& r, int strength, std::uint32_t seed);
    // Copies `other` with its top left at (x, y).
    void Paste(const Canvas& other, int x, int y);

    // The picture as a 24-bit BMP file.
    std::vector<std::uint8_t> Bmp() const;

private:
    static std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
    int w_, h_;
    std::vector<std::uint8_t> rgb_;
};

enum class Face
{
    Serif,      // DejaVu Serif Condensed: body text
    SerifBold,  // DejaVu Serif Condensed Bold
    Sans,       // DejaVu Sans Condensed
    SansBold,   // DejaVu Sans Condensed Bold: labels, captions
    Heading,    // DejaVu Sans Bold, set in capitals: titles (see Stencil below)
    Mono,       // DejaVu Sans Mono: numbers on dials
};

enum class Align
{
    Left,
    Centre,
    Right
};

// One glyph as FreeType renders it: coverage 0-255, `left` and `top` from the
// pen position on the baseline (top positive upwards), `advance` in pixels.
struct Glyph
{
    int width = 0, height = 0, left = 0, top = 0, advance = 0;
    std::vector<std::uint8_t> coverage;
};

struct TextStyle
{
    Face face = Face::SansBold;
    int pixels = 14;  // the font's pixel size (em)
    Rgb colour{};
    Align align = Align::Left;
    // Cuts the bridges of a stencil through every closed counter of the letters.
    bool stencil = false;
};

// Line metrics of a face at a size: the ink of the printable ASCII glyphs
// reaches `ascent` pixels above the baseline and `descent` below it.
struct LineMetrics
{
    int ascent = 0, descent = 0;
};

class Typesetter
{
public:
    static Typesetter& Get();
    bool Ok();
    const std::string& Error() const { return error_; }

    bool Render(Face face, int pixels, unsigned char c, Glyph& out);
    int Width(std::string_view text, Face face, int pixels);
    LineMetrics Metrics(Face face, int pixels);
    // Draws one line with its baseline at y; x is its left end, centre or
    // right end by the alignment. Returns the width drawn.
    int Draw(Canvas& canvas, std::string_view text, int x, int baseline, const TextStyle& style);
    // The largest size, not above `style.pixels`, at which the text fits `width`.
    int Fit(std::string_view text, int width, const TextStyle& style);
    // Draws text broken at blanks into lines no wider than `width`, `lineHeight`
    // apart, the first baseline at `baseline`. Returns the number of lines.
    int DrawWrapped(Canvas& canvas, std::string_view text, int x, int baseline, int width, int lineHeight,
                    const TextStyle& style);
    // Hears the ink box (in the canvas) and the text of every line drawn from
    // now on; returns the observer it replaces. For tests of the layouts.
    std::function<void(const Rect&, std::string_view)> SetObserver(
        std::function<void(const Rect&, std::string_view)> observer);
    ~Typesetter();

private:
    std::function<void(const Rect&, std::string_view)> observer_;
    Typesetter();
    void* LoadFace(art::Face face);
    void* library_ = nullptr;
    void* faces_[6] = {};
    bool tried_ = false;
    std::string error_;
};

// Text with its middle (of the capitals) on `y`: what labels beside gadgets want.
void Label(Canvas& c, std::string_view text, int x, int midY, const TextStyle& style);

// The folders searched for the DejaVu files (Debian's first).
std::vector<std::filesystem::path> FontFolders();

}  // namespace demodata::art
