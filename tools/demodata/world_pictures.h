#pragma once
// Pictures of the battlefield drawn from the demo worlds themselves: each
// world file under models/world is loaded the way a headless battle loads it,
// and its ground (height and terrain element of every cell) is drawn from
// above as a field map. From them come each world's jump map (180 x 180,
// "menus/JumpMaps/<world>_jump.bmp", the whole terrain grid so that a point
// (x, z) of W x D lies at pixel (180 x / W, 180 z / D)), its editor map
// (533 x 533, "menus/Editor/<world>.bmp") and the preview pictures of the
// main menu and basic training.
//
// Uses the game's world loader and so its environment globals; the working
// folder is moved to the root while a world loads and put back after.

#include <filesystem>
#include <string>
#include <vector>

#include "demodata/art_canvas.h"

namespace demodata
{

// A world drawn from above: `size` x `size` pixels over its whole terrain grid.
struct WorldMap
{
    std::string name;            // the file name without ".wld"
    float width = 0, depth = 0;  // the terrain grid's extent in world units
    art::Canvas picture{0, 0};
};

// Draws the named world file ("models/world/<name>.wld" under root); false
// when it does not load.
bool DrawWorldMap(const std::filesystem::path& root, const std::string& name, int size, WorldMap& out);

// The worlds under root, by name, in name order.
std::vector<std::string> DemoWorldNames(const std::filesystem::path& root);

// The colour of a terrain element on the maps, by its name in the element
// table (lower case) and its type; light and contours change it by at most 40.
art::Rgb WorldMapColour(const std::string& elementName, int type);
// The element names of the terrain table written under root, by type, in lower case.
std::vector<std::string> WorldElementNames(const std::filesystem::path& root);

// Writes every world's jump map and editor map, and the preview pictures.
bool WriteDemoWorldPictures(const std::filesystem::path& root);

}  // namespace demodata
