#pragma once
// Bitmap fonts: a picture "<name>.bmp" whose red channel is the glyphs'
// coverage and a glyph list "<name>.txt" of lines "+<c> left top right bottom"
// (right and bottom exclusive). The glyphs share one white texture (an atlas)
// with the coverage as alpha, so the vertex colour tints the text and a string
// goes to the device as quads of one texture, which it draws together. Fonts
// are shared by name. Glyph tables cover all 256 byte values; a byte without
// a glyph is neither drawn nor measured.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/texture.h"
#include "util/object.h"

namespace HB_Util
{

// A text as DrawText is asked to draw it: the box of its glyphs on the
// screen (their tops on `top`, the tallest glyph's height at the scale).
struct DrawnText
{
    std::string font, text;
    float left, top, right, bottom;
};
using TextObserver = std::function<void(const DrawnText&)>;
// Tests watch every text the screens draw through it. Returns the previous
// observer; an empty one stops watching.
TextObserver SetTextObserver(TextObserver observer);

class Font : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    ~Font() override;

    // The font of that name, loaded on first use; null when its picture or its
    // glyph list cannot be found. The caller takes a reference (RefPtr).
    static Font* Load(const std::string& name);

    // Alignment 0 left from x, 1 ending at x, 2 centred on x; glyph tops on y.
    void DrawText(std::string_view text, std::int32_t x, std::int32_t y, float scale, std::int32_t alignment);
    float GetTextWidth(std::string_view text, float scale) const;
    // Takes one line no wider than `width` off the front of `text`: greedy by
    // words, a word too long alone is cut. Always takes at least one character
    // of a non-empty text, so wrapping loops end whatever the width.
    void SplitLine(std::string_view text, float scale, std::int32_t width, std::string& line,
                   std::string& rest) const;
    std::int32_t CountWrappedLines(std::string_view text, float scale, std::int32_t width) const;
    // Lines firstLine .. firstLine + lineCount - 1, spaced by TallestGlyph.
    void DrawWrappedText(std::string_view text, std::int32_t x, std::int32_t y, float scale,
                         std::int32_t width, std::int32_t alignment, std::int32_t lineCount,
                         std::int32_t firstLine);

    // The texture coordinates of a glyph's corners on the font's texture.
    struct GlyphCorners
    {
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };

    bool HasGlyph(unsigned char c) const { return hasGlyph_[c]; }
    std::int32_t GlyphWidth(unsigned char c) const { return glyphWidth_[c]; }
    std::int32_t GlyphHeight(unsigned char c) const { return glyphHeight_[c]; }
    const GlyphCorners& Corners(unsigned char c) const { return corners_[c]; }
    // The font's texture for a glyph it has, else null.
    Texture* GlyphTexture(unsigned char c) const { return hasGlyph_[c] ? atlas_.Get() : nullptr; }

    std::int32_t red = 0, green = 0, blue = 0, alpha = 255;
    std::int32_t WidestGlyph = 0;
    std::int32_t TallestGlyph = 0;

private:
    Font() = default;
    std::array<std::int32_t, 256> glyphWidth_{}, glyphHeight_{};
    std::array<GlyphCorners, 256> corners_{};
    std::array<bool, 256> hasGlyph_{};
    RefPtr<Texture> atlas_;
};

}  // namespace HB_Util
