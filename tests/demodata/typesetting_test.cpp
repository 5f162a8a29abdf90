// The type the demo art is set in: a line fitted to a width stays inside it
// however its face sets the letters.
#include <gtest/gtest.h>

#include <string>

#include "demodata/art_canvas.h"
#include "demodata/interface_art_style.h"

namespace
{
namespace art = demodata::art;

TEST(Typesetting, AFittedLineStaysInsideItsWidthInEveryFace)
{
    art::Typesetter& type = art::Typesetter::Get();
    ASSERT_TRUE(type.Ok()) << type.Error();
    struct Case
    {
        const char* text;
        art::TextStyle style;
        int width;
    };
    // The result videos' titles in the heading face (set in capitals), and
    // lines of the other faces, each a little too wide for its width at first.
    const Case cases[] = {
        {"Allied Major Defeat",
         demodata::style::Heading(768 / 7, art::Rgb{255, 255, 255}, art::Align::Centre), 1024 * 9 / 10},
        {"Axis Minor Victory", demodata::style::Heading(768 / 7, art::Rgb{255, 255, 255}, art::Align::Centre),
         1024 * 9 / 10},
        {"Halbrinth", demodata::style::Heading(200, art::Rgb{255, 255, 255}, art::Align::Left), 600},
        {"the battle is over", demodata::style::Caption(60, art::Rgb{255, 255, 255}, art::Align::Centre),
         300},
    };
    for (const Case& c : cases)
    {
        art::TextStyle style = c.style;
        style.pixels = type.Fit(c.text, c.width, style);
        art::Canvas canvas(c.width + 200, 400);
        art::Rect ink{};
        auto previous = type.SetObserver([&](const art::Rect& r, std::string_view) { ink = r; });
        const int x = style.align == art::Align::Centre ? canvas.Width() / 2 : 100;
        const int drawn = type.Draw(canvas, c.text, x, 300, style);
        type.SetObserver(previous);
        EXPECT_LE(drawn, c.width) << c.text;
        // A glyph's ink may reach a pixel past its advance at either end.
        EXPECT_LE(ink.right - ink.left, c.width + 2) << c.text;
    }
}

}  // namespace
