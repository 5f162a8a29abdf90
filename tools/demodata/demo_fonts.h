#pragma once
// The demo data's two bitmap fonts, rasterised with FreeType from the free
// DejaVu fonts (Bitstream Vera licence: the glyphs may be used, rasterised and
// shipped; the font names may not contain "Bitstream" or "Vera").
//
// Every glyph box has the same top and height: the ink of the printable ASCII
// glyphs with one clear row above and below, so wrapped lines (spaced by the
// tallest box) never touch. The advance is the box width. Text fields space
// their lines by the widest box, so the list ends with a blank box for DEL
// (127, which no text holds) a pixel wider than the boxes are tall.

#include <filesystem>
#include <string>
#include <vector>

#include "demodata/art_canvas.h"

namespace demodata
{

struct FontStyle
{
    const char* name;  // "Times_AA_14"
    art::Face face;
    int pixels;  // FreeType pixel size
};
// Times_AA_14 (lists, fields, briefings) and Cornerstone_AA_14 (titles, HUD, boxes).
const std::vector<FontStyle>& DemoFonts();

// What a written font's glyph list holds.
struct FontBoxes
{
    int height = 0;       // every box's height (the font's tallest glyph)
    int lineSpacing = 0;  // the widest box: DEL's
    int baseline = 0;     // from a box's top
};
FontBoxes DemoFontBoxes(const FontStyle& style);

// Writes menus/Fonts/<name>.bmp (coverage in red, white ink) and .txt.
// False when FreeType or the font file is missing, or a file cannot be written.
bool WriteDemoFont(const std::filesystem::path& root, const FontStyle& style);

}  // namespace demodata
