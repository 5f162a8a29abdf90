#pragma once
// The demo data's interface art: every picture the 2D screens load (plain
// labelled boxes, state shown by colour, colour-keyed pictures on black), the
// arrow textures, the cursor, and the two bitmap fonts, drawn from a pixel font
// of our own (5 x 7 cells, ASCII 32-126).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demodata
{

// The 7 rows of a character's 5 x 7 pattern (bit 4 is the left column);
// all zero for characters outside 32..126.
const std::uint8_t* PixelGlyph(unsigned char c);

struct FontStyle
{
    const char* name;  // "Times_AA_14"
    bool bold;
};
// The two fonts: every glyph box is 14 x 14 (the advance is the box width),
// ink is the pattern doubled, in white (coverage in red) on black.
const std::vector<FontStyle>& DemoFonts();
inline constexpr int kGlyphCell = 14;

// Writes menus/Fonts/<name>.bmp and .txt.
bool WriteDemoFont(const std::filesystem::path& root, const FontStyle& style);

struct InterfacePicture
{
    std::string path;  // game path under the root ("menus\\Gizmos\\OK_But1.bmp")
    int width, height;
    bool colourKey;  // drawn on black: black is transparent
    int state;       // 0 dark, 1 light, 2 outlined, 3 grey (disabled)
};
// Every interface picture of the demo data.
const std::vector<InterfacePicture>& DemoInterfacePictures();

// Writes the pictures, the fonts, the arrow textures and the cursor under root.
bool WriteDemoInterface(const std::filesystem::path& root);

}  // namespace demodata
