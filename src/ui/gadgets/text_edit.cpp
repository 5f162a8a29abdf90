/*
 * Keeps a text, its wrapped lines and a cursor given as a byte offset into the unwrapped text.
 * Each edit, from SetText or from OnTextInput, wraps the text again and then turns the cursor
 * offset into a screen position. That order matters because the position is looked up in lines and
 * lineEnds. Font, scale and rectangle setters refresh only the count of visible lines, so they
 * belong before SetText. Render draws from the stored lines and cursor position without computing
 * them again.
 */
#include "ui/gadgets/text_edit.h"

#include <algorithm>
#include <cmath>

#include "ui/screen_input.h"

namespace HB_UI
{

const HB_Util::ClassDescriptor TextEdit::ClassInfo{&Gadget::ClassInfo, "TextEdit"};

float TextEdit::LineHeight() const
{
    if (!font || scale <= 0 || font->WidestGlyph <= 0) return 0;
    return static_cast<float>(font->WidestGlyph) * scale;
}

void TextEdit::UpdateVisibleLines()
{
    // A font without glyphs counts as no font: nothing fits.
    const float h = LineHeight();
    // Top and bottom both count as rows, hence the + 1. With top 0, bottom 99 and a line height of
    // 16, 100 / 16 = 6.25 gives 6 whole lines.
    const auto rows = static_cast<float>(std::max(0, drawRect.bottom - drawRect.top + 1));
    visibleLines = h > 0 ? static_cast<std::int32_t>(std::floor(rows / h)) : 0;
}

void TextEdit::SetFont(const std::string& fontName)
{
    font = HB_Util::Font::Load(fontName);
    UpdateVisibleLines();
}

void TextEdit::SetFontScale(float s)
{
    // Written as a negation so that a NaN is refused along with zero and negative scales.
    if (!(s > 0)) return;
    scale = s;
    UpdateVisibleLines();
}

void TextEdit::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    Gadget::SetRect(Rect{left, top, right, bottom});
    UpdateVisibleLines();
}

void TextEdit::SetRect(const Rect& rect)
{
    Gadget::SetRect(rect);
    UpdateVisibleLines();
}

void TextEdit::SetAlignment(std::int32_t a)
{
    if (a == 0 || a == 1) alignment = a;
}

void TextEdit::SetMaxLength(std::int32_t n)
{
    if (n >= 0) maxLength = n;
}

void TextEdit::SetColor(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

void TextEdit::SetText(const std::string& newText, bool cursorToEnd)
{
    text = newText;
    const auto length = static_cast<std::int32_t>(text.size());
    // A kept cursor is pulled back to the end when the new text is shorter, because OnTextInput
    // uses it as an index into text. maxLength is not applied here; it limits typing only.
    if (cursorToEnd || cursor > length) cursor = length;
    WrapText();
    UpdateCursorPosition();
}

void TextEdit::WrapText()
{
    lines.clear();
    lineEnds.clear();
    if (!font) return;
    const std::int32_t width = drawRect.right - drawRect.left;
    std::string rest = text, line, next;
    // Ends because SplitLine takes at least one character each time.
    while (!rest.empty())
    {
        font->SplitLine(rest, scale, width, line, next);
        rest.swap(next);
        lines.push_back(line);
        // The offset in text just behind what this line used up: with 10 bytes of text and 4 left
        // over, the line ends at 6.
        lineEnds.push_back(static_cast<std::int32_t>(text.size() - rest.size()));
    }
}

void TextEdit::UpdateCursorPosition()
{
    if (!font) return;
    const float h = LineHeight();
    std::size_t i = 0;
    std::int32_t y = drawRect.top;
    std::int32_t offset = cursor;
    while (i < lines.size() && cursor > lineEnds[i])
    {
        // Truncated after each line just as Render does, so that rows and cursor do not drift
        // apart at fractional heights.
        y = static_cast<std::int32_t>(static_cast<float>(y) + h);
        offset = cursor - lineEnds[i];
        ++i;
    }
    // Past the last line (a cursor beyond the wrapped text) stays on the last line.
    if (!lines.empty() && i >= lines.size()) i = lines.size() - 1;
    cursorY = y;
    const std::string empty;
    const std::string& line = lines.empty() ? empty : lines[i];
    if (alignment == 0)
    {
        cursorX = drawRect.left;
        if (offset > 0)
        {
            const std::size_t n = std::min(static_cast<std::size_t>(offset), line.size());
            cursorX +=
                static_cast<std::int32_t>(font->GetTextWidth(std::string_view(line).substr(0, n), scale));
        }
    }
    else
    {
        cursorX = drawRect.right;
        // Right-aligned lines end at the right edge, so the cursor lies left of it by the width of
        // the text behind the cursor.
        if (!lines.empty() && offset >= 0 && static_cast<std::size_t>(offset) < line.size())
            cursorX -=
                static_cast<std::int32_t>(font->GetTextWidth(std::string_view(line).substr(offset), scale));
    }
}

void TextEdit::OnTextInput(const std::string& typed)
{
    if (!focused) return;
    const ScreenInputRecord& in = CurrentScreenInput();
    auto length = [this] { return static_cast<std::int32_t>(text.size()); };
    // Cursor keys and Delete act before the typed characters, which are then inserted at the moved
    // cursor.
    if (in.WentDown(UiKey::Home)) cursor = 0;
    if (in.WentDown(UiKey::End)) cursor = length();
    if (in.WentDown(UiKey::Left) && cursor > 0) --cursor;
    if (in.WentDown(UiKey::Right) && cursor < length()) ++cursor;
    if (in.WentDown(UiKey::Delete) && cursor < length()) text.erase(static_cast<std::size_t>(cursor), 1);
    for (char c : typed)
    {
        // Character 8 is backspace. It comes before the length test so that a full field can still
        // be shortened: "abc" with maxLength 3, the cursor at the end and backspace then "x" typed
        // becomes "abx".
        if (c == 8)
        {
            if (cursor > 0)
            {
                text.erase(static_cast<std::size_t>(cursor) - 1, 1);
                --cursor;
            }
            continue;
        }
        if (c == 10) continue;
        if (length() >= maxLength) continue;
        if (!allowedCharacters.empty() && allowedCharacters.find(c) == std::string::npos) continue;
        text.insert(text.begin() + cursor, c);
        ++cursor;
    }
    WrapText();
    UpdateCursorPosition();
}

void TextEdit::Update(float dt)
{
    if (!stateLocked) state = !enabled ? 2 : focused ? 1 : 0;
    blinkTimer += dt;
    if (blinkTimer >= blinkPeriod)
    {
        cursorVisible = !cursorVisible;
        // Subtracting the period keeps the surplus time: at 0.53 s with a period of 0.5 s the
        // cursor flips and 0.03 s carries over.
        blinkTimer -= blinkPeriod;
    }
}

void TextEdit::OnFocusGained()
{
    // A repeated call while focused must not restart the cursor's visible phase.
    if (!focused)
    {
        cursorVisible = true;
        UpdateCursorPosition();
    }
    focused = true;
}

void TextEdit::OnFocusLost()
{
    if (focused) cursorVisible = false;
    focused = false;
}

void TextEdit::Render()
{
    Gadget::Render();
    if (hidden || !font) return;
    // Fonts are shared by name and hold the colour themselves, so it is set before each drawing;
    // otherwise the last user's colour would show.
    font->red = red;
    font->green = green;
    font->blue = blue;
    font->alpha = alpha;
    const float h = LineHeight();
    if (!text.empty())
    {
        const std::int32_t x = alignment == 1 ? drawRect.right : drawRect.left;
        std::int32_t y = drawRect.top;
        const std::int32_t first = std::max(firstLine, 0);
        // Stops at the rows that fit or at the last line, whichever comes first; a firstLine past
        // the end draws no line.
        for (std::int32_t i = first; i < first + visibleLines && i < GetLineCount(); ++i)
        {
            font->DrawText(lines[static_cast<std::size_t>(i)], x, y, scale, alignment);
            y = static_cast<std::int32_t>(static_cast<float>(y) + h);
        }
    }
    if (focused && cursorVisible) font->DrawText("|", cursorX, cursorY, scale, alignment);
}

}  // namespace HB_UI
