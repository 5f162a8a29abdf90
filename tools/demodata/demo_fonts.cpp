#include "demodata/demo_fonts.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace demodata
{
namespace
{
constexpr int kFirst = 32, kDel = 127;
constexpr int kSheetWidth = 512;

bool WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}
// The DejaVu licence asks for its notice beside every copy of the glyphs: the
// Debian package's copyright file when it is there, else the notice in short.
bool WriteFontLicence(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path target = folder / "DejaVu-licence.txt";
    for (const char* doc :
         {"/usr/share/doc/fonts-dejavu-core/copyright", "/usr/share/doc/fonts-dejavu-extra/copyright"})
        if (std::filesystem::exists(doc, ec))
        {
            std::filesystem::copy_file(doc, target, std::filesystem::copy_options::overwrite_existing, ec);
            if (!ec) return true;
        }
    const std::string notice =
        "The glyphs of Times_AA_14 and Cornerstone_AA_14 are rasterised from the DejaVu fonts.\n"
        "Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is a trademark of\n"
        "Bitstream, Inc. DejaVu changes are in public domain. Licence: Bitstream Vera Fonts licence\n"
        "(see the copyright file of the Debian package fonts-dejavu-core).\n";
    return WriteBytes(target, std::vector<std::uint8_t>(notice.begin(), notice.end()));
}
// Where a glyph's ink starts in its box. Ink past the right edge is moved in;
// a negative bearing stays, so that the stem of j stands where the pen puts it
// rather than a pixel late, which would open a gap before it.
int InkLeft(const art::Glyph& g, int width)
{
    return std::min(g.left, std::max(0, width - g.width));
}
}  // namespace

const std::vector<FontStyle>& DemoFonts()
{
    static const std::vector<FontStyle> fonts = {{"Times_AA_14", art::Face::SerifBold, 13},
                                                 {"Cornerstone_AA_14", art::Face::SansBold, 12}};
    return fonts;
}

FontBoxes DemoFontBoxes(const FontStyle& style)
{
    const art::LineMetrics m = art::Typesetter::Get().Metrics(style.face, style.pixels);
    FontBoxes b;
    b.baseline = 1 + m.ascent;
    b.height = m.ascent + m.descent + 2;
    b.lineSpacing = b.height + 1;
    return b;
}

bool WriteDemoFont(const std::filesystem::path& root, const FontStyle& style)
{
    art::Typesetter& type = art::Typesetter::Get();
    if (!type.Ok()) return false;
    const FontBoxes boxes = DemoFontBoxes(style);

    // Boxes left to right in rows, a pixel apart.
    struct Placed
    {
        int code, x, y, width;
        art::Glyph glyph;
    };
    std::vector<Placed> placed;
    int x = 0, y = 0;
    for (int code = kFirst; code <= kDel; ++code)
    {
        art::Glyph g;
        int width = boxes.lineSpacing;
        if (code != kDel)
        {
            if (!type.Render(style.face, style.pixels, static_cast<unsigned char>(code), g)) return false;
            width = std::max(1, g.advance);
            // The game draws a glyph whose box is a power of two wide as a texture
            // that repeats: ink at one edge would show faintly at the other. Such a
            // box gets a blank column more.
            const int left = InkLeft(g, width);
            const bool inkAtAnEdge = g.width > 0 && (left <= 0 || left + g.width >= width);
            if (inkAtAnEdge && (width & (width - 1)) == 0) ++width;
        }
        if (x + width > kSheetWidth)
        {
            x = 0;
            y += boxes.height + 1;
        }
        placed.push_back({code, x, y, width, code == kDel ? art::Glyph{} : g});
        x += width + 1;
    }
    art::Canvas sheet(kSheetWidth, y + boxes.height);
    std::string list =
        "; DejaVu glyphs rasterised with FreeType: +<character> left top right bottom (right and bottom "
        "exclusive)\n";
    for (const Placed& p : placed)
    {
        const art::Glyph& g = p.glyph;
        const int left = InkLeft(g, p.width);
        for (int j = 0; j < g.height; ++j)
            for (int i = 0; i < g.width; ++i)
            {
                // A tail hanging left of the box (the hook of j) folds into its first column.
                const int px = std::max(0, left + i), py = boxes.baseline - g.top + j;
                if (px >= p.width || py < 0 || py >= boxes.height) continue;
                const int v =
                    std::max(static_cast<int>(g.coverage[static_cast<std::size_t>(j) * g.width + i]),
                             sheet.Get(p.x + px, p.y + py).r);
                sheet.Put(p.x + px, p.y + py, {v, v, v});
            }
        list += "+" + std::string(1, static_cast<char>(p.code)) + " " + std::to_string(p.x) + " " +
                std::to_string(p.y) + " " + std::to_string(p.x + p.width) + " " +
                std::to_string(p.y + boxes.height) + "\n";
    }
    const std::filesystem::path folder = root / "menus" / "Fonts";
    if (!WriteFontLicence(folder)) return false;
    return WriteBytes(folder / (std::string(style.name) + ".bmp"), sheet.Bmp()) &&
           WriteBytes(folder / (std::string(style.name) + ".txt"),
                      std::vector<std::uint8_t>(list.begin(), list.end()));
}

}  // namespace demodata
