#pragma once
// The demo data's interface art: every picture the 2D screens load, drawn in
// one style at the size each screen shows it (words where the screens put
// their choices, captions, titles and panels), the arrow textures, the
// cursor, the pictures that depend on the data bases (weapons, group icons,
// thumbnails), and the two bitmap fonts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demodata/art_canvas.h"
#include "demodata/demo_fonts.h"

namespace demodata
{

struct InterfacePicture
{
    std::string path;  // game path under the root ("menus\\Gizmos\\OK_But1.bmp")
    int width, height;
    bool colourKey;  // loaded with flags 8: black is transparent
    std::function<void(art::Canvas&)> draw;
};
// Every interface picture that does not depend on the data bases.
const std::vector<InterfacePicture>& DemoInterfacePictures();

// The pictures named by the data bases written under root (weapon pictures
// "Guns\<picture>.bmp", group icons and thumbnails); none without them.
std::vector<InterfacePicture> DemoDataBasePictures(const std::filesystem::path& root);

// Writes the pictures, the fonts, the arrow textures and the cursor under root.
// False when FreeType or the DejaVu fonts are missing (the reason goes to
// stderr) or a file cannot be written.
bool WriteDemoInterface(const std::filesystem::path& root);

}  // namespace demodata
