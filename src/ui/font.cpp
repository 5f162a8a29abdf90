/*
 * Loads bitmap fonts and draws, measures and wraps text with them. Load reads a text list of
 * character boxes, packs the usable boxes into one texture and keeps the font in a shared list, so
 * the same name gives the same font again. GetTextWidth is the common measure: alignment in
 * DrawText and line breaking in SplitLine both rest on it. CountWrappedLines and DrawWrappedText
 * call SplitLine again and again on what is left, so they agree on where lines end.
 */
#include "ui/font.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/sys/file.h"
#include "ui/draw2d.h"

namespace HB_Util
{

const ClassDescriptor Font::ClassInfo{&Object::ClassInfo, "Font"};

namespace
{
// Holds plain pointers and owns nothing; the newest font is at the front.
std::vector<Font*>& Fonts()
{
    static std::vector<Font*> fonts;
    return fonts;
}

// Keeps a box's width and height at 131072 or less, so the subtractions in Load cannot overflow.
constexpr std::int32_t kMaxGlyphCoordinate = 1 << 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Reads a decimal integer at `pos` (after blanks or tabs); false when none.
bool ReadInt(std::string_view s, std::size_t& pos, std::int32_t& out)
{
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    // On failure pos may already have passed blanks or a sign, so a caller must give up on the
    // line, as Load does.
    bool negative = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+'))
    {
        negative = s[pos] == '-';
        ++pos;
    }
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
    std::int64_t v = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])))
    {
        // The cap at 1 << 30 keeps v * 10 far inside 64 bits and lets the result fit 32 bits with
        // either sign. A run of twenty nines gives 1073741824, which Load then rejects as too
        // large.
        v = std::min<std::int64_t>(v * 10 + (s[pos] - '0'), 1 << 30);
        ++pos;
    }
    out = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

TextObserver& Observer()
{
    static TextObserver observer;
    return observer;
}

// Unlike IsBlank this includes line ends. SplitLine treats a newline as any other space between
// words, so it does not force a new line.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

TextObserver SetTextObserver(TextObserver observer)
{
    TextObserver previous = std::move(Observer());
    Observer() = std::move(observer);
    return previous;
}

// Without this, Load would go on comparing names through a pointer to a destroyed font.
Font::~Font()
{
    auto& list = Fonts();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Returns null when the picture is not found or the list cannot be read. If the picture fails
// after that, the font is still returned, without glyphs, and later calls with the same name get
// that same font.
Font* Font::Load(const std::string& name)
{
    for (Font* f : Fonts())
        if (f->GetName() == name) return f;
    std::string path = name + ".bmp";
    if (!Texture::LocateTile(path)) return nullptr;
    std::vector<std::uint8_t> list;
    // Swaps the last three characters, so name.bmp leads to name.txt beside it.
    if (!sys::ReadWholeFile(path.substr(0, path.size() - 3) + "txt", list)) return nullptr;

    // Made only after both early exits, so a failed load leaves nothing in the list.
    auto* font = new Font();
    font->SetName(name);
    Fonts().insert(Fonts().begin(), font);

    // Lines are taken in pieces of at most 254 characters, as the list format allows.
    std::array<TileRect, 256> boxes{};
    std::array<bool, 256> listed{};
    std::size_t start = 0;
    while (start < list.size())
    {
        std::size_t end = start;
        while (end < list.size() && list[end] != '\n' && end - start < 254) ++end;
        std::string_view piece(reinterpret_cast<const char*>(list.data()) + start, end - start);
        // Skips a newline only if the piece ended at one. A line of 600 characters becomes pieces
        // of 254, 254 and 92, each read as a line of its own.
        start = end < list.size() && list[end] == '\n' ? end + 1 : end;
        // A glyph line is a plus sign, the character itself and four numbers. "+A 10 20 18 36"
        // gives A a box 8 wide and 16 high. The character is taken as it stands, so a space or
        // another plus sign can be listed too.
        if (piece.size() < 2 || piece[0] != '+') continue;
        // Unsigned, so that characters above 127 index the tables from 128 to 255 and not below
        // zero.
        const unsigned char c = static_cast<unsigned char>(piece[1]);
        std::size_t pos = 2;
        std::int32_t l = 0, t = 0, r = 0, b = 0;
        if (!ReadInt(piece, pos, l) || !ReadInt(piece, pos, t) || !ReadInt(piece, pos, r) ||
            !ReadInt(piece, pos, b))
            continue;
        // No picture reaches this far; a box beyond it is a broken line, and its
        // width would not fit the glyph tables.
        if (std::max({std::abs(l), std::abs(t), std::abs(r), std::abs(b)}) > kMaxGlyphCoordinate)
        {
            font->glyphWidth_[c] = 0;
            font->glyphHeight_[c] = 0;
            listed[c] = false;
            continue;
        }
        const std::int32_t w = r - l;
        if (w < 0)
        {
            font->glyphWidth_[c] = 0;
            listed[c] = false;
            continue;
        }
        const std::int32_t h = b - t;
        if (h < 0)
        {
            font->glyphHeight_[c] = 0;
            listed[c] = false;
            continue;
        }
        font->glyphWidth_[c] = w;
        font->glyphHeight_[c] = h;
        boxes[c] = TileRect{l, t, r, b};
        // A later line for the same character replaces this box, and a later broken box takes the
        // character off the list again.
        listed[c] = true;
    }

    // Boxes that lie in the picture become the glyphs, all on one texture.
    std::int32_t pictureW = 0, pictureH = 0;
    if (!Texture::GetImageSize(path, pictureW, pictureH)) return font;
    std::vector<TileRect> rects;
    std::vector<unsigned char> owners;
    for (int c = 0; c < 256; ++c)
    {
        const TileRect& r = boxes[static_cast<std::size_t>(c)];
        // The right and bottom edges are exclusive, so a box may end exactly at the picture's
        // width or height. Only the outer edges need testing, as negative sizes were dropped
        // above.
        if (!listed[static_cast<std::size_t>(c)] || r.x0 < 0 || r.y0 < 0 || r.x1 > pictureW ||
            r.y1 > pictureH)
            continue;
        rects.push_back(r);
        // Grows in step with rects: owners[i] tells which character the box placed[i] belongs to.
        owners.push_back(static_cast<unsigned char>(c));
    }
    std::vector<TileRect> placed;
    font->atlas_ = Texture::LoadAtlas(path, rects, placed, TextureFlags::WhiteAlpha | TextureFlags::Mask);
    if (!font->atlas_) return font;
    const float aw = static_cast<float>(font->atlas_->width), ah = static_cast<float>(font->atlas_->height);
    for (std::size_t i = 0; i < owners.size(); ++i)
    {
        const unsigned char c = owners[i];
        const TileRect& p = placed[i];
        font->hasGlyph_[c] = true;
        // Only drawn glyphs space the lines and lists: a box outside the picture draws nothing.
        font->WidestGlyph = std::max(font->WidestGlyph, font->glyphWidth_[c]);
        font->TallestGlyph = std::max(font->TallestGlyph, font->glyphHeight_[c]);
        // Turns atlas pixels into fractions: a glyph placed from x 64 to 72 in an atlas 256 wide
        // gets 0.25 to 0.28125.
        font->corners_[c] = GlyphCorners{static_cast<float>(p.x0) / aw, static_cast<float>(p.y0) / ah,
                                         static_cast<float>(p.x1) / aw, static_cast<float>(p.y1) / ah};
    }
    return font;
}

// Adds whole pixel widths and scales once at the end: widths 8, 8 and 5 at scale 1.5 give 31.5.
// Characters without a glyph add nothing, just as DrawText skips them.
float Font::GetTextWidth(std::string_view text, float scale) const
{
    std::int64_t sum = 0;
    for (char ch : text)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (HasGlyph(c)) sum += glyphWidth_[c];
    }
    return static_cast<float>(sum) * scale;
}

// px is the left edge for alignment 0, the right edge for 1 and the middle for 2. Text 40 wide at
// px 100 covers 100 to 140, 60 to 100 or 80 to 120.
void Font::DrawText(std::string_view text, std::int32_t px, std::int32_t py, float scale,
                    std::int32_t alignment)
{
    if (alignment < 0 || alignment > 2) return;
    // Comes before the device test, so text is reported even when there is no device to draw it.
    if (Observer())
    {
        const float width = GetTextWidth(text, scale);
        const float left = static_cast<float>(px) - (alignment == 1   ? width
                                                     : alignment == 2 ? width * 0.5f
                                                                      : 0.0f);
        Observer()({GetName(), std::string(text), left, static_cast<float>(py), left + width,
                    static_cast<float>(py) + static_cast<float>(TallestGlyph) * scale});
    }
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!device) return;
    using gfx::RenderState;
    using gfx::StageState;
    // True because the colour stage is changed below, unlike in Bitmap::Draw.
    HB_UI::Saved2DStates saved(*device, true);
    device->SetTextureStageState(0, StageState::ColorArg1, gfx::Arg::Diffuse);
    device->SetTextureStageState(0, StageState::ColorArg2, gfx::Arg::Texture);
    device->SetTextureStageState(0, StageState::ColorOp, gfx::TexOp::Modulate);
    device->SetTextureStageState(0, StageState::AlphaArg1, gfx::Arg::Texture);
    device->SetTextureStageState(0, StageState::AlphaArg2, gfx::Arg::Texture);
    device->SetTextureStageState(0, StageState::AlphaOp, gfx::TexOp::SelectArg1);
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    device->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    device->SetTextureStageState(0, StageState::MinFilter, gfx::Filter::Linear);
    device->SetTextureStageState(0, StageState::MagFilter, gfx::Filter::Linear);
    device->SetRenderState(RenderState::ZWriteEnable, 0);
    device->SetRenderState(RenderState::ZEnable, 0);
    device->SetRenderState(RenderState::CullMode, gfx::Cull::None);

    // The masks keep an out-of-range value from spilling into its neighbour: a red of 300 becomes
    // 44.
    const std::uint32_t colour = ((static_cast<std::uint32_t>(alpha) & 0xFF) << 24) |
                                 ((static_cast<std::uint32_t>(red) & 0xFF) << 16) |
                                 ((static_cast<std::uint32_t>(green) & 0xFF) << 8) |
                                 (static_cast<std::uint32_t>(blue) & 0xFF);
    const float y = static_cast<float>(py);
    gfx::Surface* texture = atlas_ ? atlas_->surface.get() : nullptr;
    auto glyph = [&](unsigned char c, float x1, float x2)
    {
        // Each glyph uses its own height, so glyphs line up at the top, not at the bottom.
        const float y2 = y + static_cast<float>(glyphHeight_[c]) * scale;
        const GlyphCorners& k = corners_[c];
        const HB_UI::Vertex2D v[4] = {{x1, y, 0, 2, colour, k.u0, k.v0},
                                      {x2, y, 0, 2, colour, k.u1, k.v0},
                                      {x1, y2, 0, 2, colour, k.u0, k.v1},
                                      {x2, y2, 0, 2, colour, k.u1, k.v1}};
        HB_UI::DrawQuad2D(*device, texture, v);
    };
    if (alignment == 1)
    {
        float x = static_cast<float>(px);
        // Walks backwards from px, so the last glyph ends exactly there. With widths 8 and 5 at px
        // 100, the last covers 95 to 100 and the first 87 to 95.
        for (auto it = text.rbegin(); it != text.rend(); ++it)
        {
            const unsigned char c = static_cast<unsigned char>(*it);
            if (!HasGlyph(c)) continue;
            const float x1 = x - static_cast<float>(glyphWidth_[c]) * scale;
            glyph(c, x1, x);
            x = x1;
        }
        return;
    }
    float x = static_cast<float>(px);
    if (alignment == 2) x -= GetTextWidth(text, scale) * 0.5f;
    for (char ch : text)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!HasGlyph(c)) continue;
        const float x2 = x + static_cast<float>(glyphWidth_[c]) * scale;
        glyph(c, x, x2);
        x = x2;
    }
}

// Puts as many whole words as fit into line and the remainder into rest. With every character 10
// wide and a width of 55, "aa bb cc" grows to "aa bb" (50), fails at 80, and gives "aa bb" and
// "cc". The space at the break is dropped, but leading spaces stay and count towards the width.
void Font::SplitLine(std::string_view text, float scale, std::int32_t width, std::string& line,
                     std::string& rest) const
{
    const float w = static_cast<float>(width);
    auto fits = [&](std::string_view s) { return GetTextWidth(s, scale) <= w; };
    std::string candidate, lastFit;
    std::size_t i = 0, wordStart = 0;
    while (i < text.size())
    {
        // Tests the candidate of the round before, so on a break lastFit and wordStart still
        // belong together: wordStart is where the word that did not fit begins.
        if (!fits(candidate)) break;
        lastFit = candidate;
        std::size_t j = i;
        while (j < text.size() && IsSpace(text[j])) ++j;
        wordStart = j;
        while (j < text.size() && !IsSpace(text[j])) ++j;
        candidate = lastFit;
        candidate.append(text.substr(i, j - i));
        i = j;
    }
    // The candidate that reached the end of the text has not been tested in the loop.
    if (fits(candidate))
    {
        line = candidate;
        rest.clear();
        return;
    }
    if (!lastFit.empty())
    {
        line = lastFit;
        rest = std::string(text.substr(wordStart));
        return;
    }
    // The first word alone is too wide, so it is cut between characters, longest piece first.
    // "abcdef" at 10 each in a width of 35 gives "abc" and "def". The candidate starts where text
    // starts, so n counts in both. The loop stops at 1 because n is unsigned and must not pass
    // below 0.
    for (std::size_t n = candidate.size() > 1 ? candidate.size() - 1 : 0; n >= 1; --n)
    {
        if (fits(std::string_view(candidate).substr(0, n)))
        {
            line = candidate.substr(0, n);
            rest = std::string(text.substr(n));
            return;
        }
    }
    // Not even one character fits: take one anyway, so callers' loops end.
    line = std::string(text.substr(0, 1));
    // The minimum guards empty text, where substr(1) would throw.
    rest = std::string(text.substr(std::min<std::size_t>(1, text.size())));
}

// Ends because SplitLine takes at least one character from text that is not empty. Empty text
// counts as 0 lines.
std::int32_t Font::CountWrappedLines(std::string_view text, float scale, std::int32_t width) const
{
    std::string rest(text), line, next;
    std::int32_t count = 0;
    while (!rest.empty())
    {
        // next must be a separate string: SplitLine still reads rest while it writes its results.
        SplitLine(rest, scale, width, line, next);
        rest.swap(next);
        ++count;
    }
    return count;
}

void Font::DrawWrappedText(std::string_view text, std::int32_t x, std::int32_t y, float scale,
                           std::int32_t width, std::int32_t alignment, std::int32_t lineCount,
                           std::int32_t firstLine)
{
    std::string rest(text), line, next;
    // Lines before firstLine must be split too, since each break depends on the one before. With
    // firstLine 2 and lineCount 3, five lines are split and the last three drawn.
    for (std::int32_t i = 0; !rest.empty() && i < firstLine + lineCount; ++i)
    {
        SplitLine(rest, scale, width, line, next);
        rest.swap(next);
        if (i >= firstLine)
        {
            DrawText(line, x, y, scale, alignment);
            // Moves down only after a drawn line, so line firstLine appears at y itself.
            y += TallestGlyph;
        }
    }
}

}  // namespace HB_Util
