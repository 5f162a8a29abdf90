#pragma once
// The text gadget: word-wrapped display in a bitmap font and, while it has the
// focus, an input field with a blinking "|" cursor. Lines are WidestGlyph x
// scale apart. maxLength 0 (the default) takes no typed character.

#include <string>
#include <vector>

#include "ui/font.h"
#include "ui/gadgets/gadget.h"

namespace HB_UI
{

class TextEdit : public Gadget
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    TextEdit()
    {
        SetStateCount(3);
        state = 0;
    }

    void OnFocusGained() override;
    void OnFocusLost() override;
    void Render() override;
    void Update(float dt) override;
    void OnTextInput(const std::string& typed) override;
    virtual void SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    virtual void SetRect(const Rect& rect);

    void SetFont(const std::string& fontName);
    void SetFontScale(float s);
    void SetAlignment(std::int32_t a);
    void SetMaxLength(std::int32_t n);
    void SetColor(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
    void SetAllowedCharacters(const std::string& characters) { allowedCharacters = characters; }
    void SetText(const std::string& newText, bool cursorToEnd);
    const std::string& GetText() const { return text; }
    std::int32_t GetLineCount() const { return static_cast<std::int32_t>(lines.size()); }
    std::int32_t GetVisibleLineCount() const { return visibleLines; }
    std::int32_t GetFirstLine() const { return firstLine; }
    void SetFirstLine(std::int32_t n) { firstLine = n; }
    HB_Util::Font* GetFont() const { return font.Get(); }

    std::string text;
    std::vector<std::string> lines;
    std::vector<std::int32_t> lineEnds;
    std::int32_t alignment = 0;
    std::int32_t maxLength = 0;
    std::int32_t cursor = 0;
    HB_Util::RefPtr<HB_Util::Font> font;
    float scale = 1.0f;
    float blinkTimer = 0;
    bool cursorVisible = false;
    std::int32_t cursorX = 0, cursorY = 0;
    float blinkPeriod = 0.5f;
    std::int32_t visibleLines = 0;
    std::int32_t firstLine = 0;
    std::int32_t red = 255, green = 255, blue = 255, alpha = 255;
    std::string allowedCharacters;

private:
    void WrapText();
    void UpdateCursorPosition();
    void UpdateVisibleLines();
    // The distance between two lines; 0 without a usable font.
    float LineHeight() const;
};

}  // namespace HB_UI
