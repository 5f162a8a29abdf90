/*
 * Loads each demo world through the battle code, samples its terrain and heights, and paints them
 * as a coloured field map. WriteDemoWorldPictures drives this: each world is drawn at several
 * sizes for the editor and jump maps, and a crop from one world becomes the backdrop of the menu
 * preview cards. Drawing a map changes state shared by the whole process, namely the working
 * folder, the debug sink and the loaded level, so maps must be drawn one after another and not
 * from several threads.
 */
#include "demodata/world_pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <system_error>

#include "demodata/interface_art_style.h"
#include "platform/sys/diag.h"
#include "scenario/battle_world.h"

namespace demodata
{
namespace
{
using art::Canvas;
using art::Rgb;
namespace st = style;

// Puts the working folder back when it goes.
class WorkingFolder
{
public:
    // Ok() reports whether the move to the new folder worked, and callers have to ask before they
    // use relative paths.
    explicit WorkingFolder(const std::filesystem::path& to)
    {
        std::error_code ec;
        old_ = std::filesystem::current_path(ec);
        std::filesystem::current_path(to, ec);
        ok_ = !ec;
    }
    // The error code form is used so that a failure cannot throw out of a destructor.
    ~WorkingFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    bool Ok() const { return ok_; }

private:
    std::filesystem::path old_;
    bool ok_ = false;
};

// A name's place in the list is its terrain type: the fifth line of the file is type 0. Blank
// lines are kept as empty names so that later types do not shift. If the file cannot be opened the
// list is empty.
std::vector<std::string> ElementNamesOf(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    std::ifstream in(root / "Data" / "Base" / "3D_Elements.txt");
    std::string line;
    for (int n = 0; std::getline(in, line); ++n)
    {
        if (n < 4) continue;  // a version and three heading lines
        // A line without a tab is taken whole, because substr accepts npos as a length.
        std::string name = line.substr(0, line.find('\t'));
        // tolower is undefined for negative values, which a plain char above 127 may be, hence the
        // cast to unsigned char first.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    return names;
}

// Matches parts of words too, so "tree" is also found in "street". Callers have to order their
// tests with that in mind.
bool Has(const std::string& s, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (s.find(w) != std::string::npos) return true;
    return false;
}

// The first match wins, so the order of the tests matters: "street" contains "tree" and would turn
// into woodland if roads were not tested before woods. Names are expected in lower case, as
// ElementNamesOf gives them.
Rgb GroundColour(const std::string& name, int type)
{
    if (type == 255) return {150, 72, 52};  // a building's own cells
    if (Has(name, {"water", "river", "stream", "pond", "lake"})) return {74, 112, 150};
    if (Has(name, {"road", "track", "path", "street"})) return {184, 160, 112};
    if (Has(name, {"wood", "forest", "tree", "orchard", "bush"})) return {54, 86, 42};
    if (Has(name, {"building", "house", "floor", "barn", "church"})) return {150, 72, 52};
    if (Has(name, {"wall", "hedge", "fence", "bocage"})) return {92, 78, 56};
    if (Has(name, {"rubble", "ruin", "crater"})) return {128, 120, 108};
    if (Has(name, {"crop", "wheat", "field", "farm"})) return {176, 164, 92};
    if (Has(name, {"mud", "marsh", "swamp"})) return {104, 98, 70};
    // Type 0 counts as open ground only when none of the words above matched its name.
    if (type == 0 || Has(name, {"open", "grass", "ground", "meadow"})) return {118, 142, 74};
    // Anything else: a muted colour of its own.
    const unsigned h = static_cast<unsigned>(type) * 2654435761u;
    // The product wraps at 32 bits, and three groups of five high bits each add 0 to 31 to a base.
    // Type 1 gives 19, 24 and 27, so the colour is {109, 124, 87}. The same type gets the same
    // colour on each map.
    return {90 + static_cast<int>(h >> 27), 100 + static_cast<int>((h >> 22) & 31),
            60 + static_cast<int>((h >> 17) & 31)};
}

// Only ever turns ok from true to false, so one flag can collect the result of many files.
void WriteBmp(const std::filesystem::path& file, const Canvas& c, bool& ok)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::vector<std::uint8_t> bytes = c.Bmp();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the stream is tested, because buffered bytes may fail to reach the disk only
    // at this point.
    out.close();
    ok = static_cast<bool>(out) && ok;
}

// --- the previews ---

// A unit symbol of a field map: a box with a cross (infantry) or an oval (armour).
void UnitSymbol(Canvas& c, int x, int y, bool us, bool armour)
{
    // The side's colour is used for the border and for the mark inside, over a light box that
    // keeps the symbol readable on any ground.
    const Rgb fill = us ? Rgb{70, 110, 200} : Rgb{200, 60, 50};
    c.Fill({x - 11, y - 7, x + 12, y + 8}, {250, 246, 230});
    c.Frame({x - 11, y - 7, x + 12, y + 8}, fill, 2);
    if (armour)
        c.Ring(x, y, 5, 2, fill);
    else
    {
        c.Line(x - 9, y - 5, x + 10, y + 6, fill, 1);
        c.Line(x - 9, y + 6, x + 10, y - 5, fill, 1);
    }
}

void Arrow(Canvas& c, int x0, int y0, int x1, int y1, Rgb colour)
{
    c.Line(x0, y0, x1, y1, colour, 4);
    const double a = std::atan2(y1 - y0, x1 - x0);
    const int l = 14;
    // The tip lies 8 pixels past the line's end, and the two rear corners are 14 pixels away,
    // turned 2.5 radians to either side. An arrow pointing right and ending at (200, 100) gets the
    // corners (208, 100), (189, 108) and (189, 92).
    c.Polygon({{x1 + static_cast<int>(std::cos(a) * 8), y1 + static_cast<int>(std::sin(a) * 8)},
               {x1 + static_cast<int>(std::cos(a + 2.5) * l), y1 + static_cast<int>(std::sin(a + 2.5) * l)},
               {x1 + static_cast<int>(std::cos(a - 2.5) * l), y1 + static_cast<int>(std::sin(a - 2.5) * l)}},
              colour);
}

// One menu picture: where it goes under the root, the words on its card and what is drawn over the
// map. The marks may be null, which leaves the map bare.
struct Preview
{
    const char* path;
    const char* title;
    const char* text;
    std::function<void(Canvas& map)> marks;  // drawn on the map, 380 x 288
};

void DrawPreview(Canvas& c, const Canvas& map, const Preview& p)
{
    c.Fill({0, 0, c.Width(), c.Height()}, st::kOliveDark);
    // The map in a frame, then the card of words below it.
    Canvas framed(map.Width(), map.Height());
    // The marks go on a copy, since the same map serves each preview and would otherwise collect
    // the symbols of the earlier ones. It also lets them use the map's own coordinates, without
    // the 12 pixel margin.
    framed.Paste(map, 0, 0);
    if (p.marks) p.marks(framed);
    c.Paste(framed, 12, 12);
    c.Frame({10, 10, 12 + map.Width() + 2, 12 + map.Height() + 2}, st::kBrass, 2);
    // The top edge follows from the map above it: a margin of 12, 288 rows of map and another 12
    // make 312.
    const art::Rect card{12, 312, c.Width() - 12, c.Height() - 12};
    c.Fill(card, st::kKhaki);
    c.Grain(card, 4, 77);
    c.Frame(card, st::kInk, 1);
    art::Typesetter& t = art::Typesetter::Get();
    art::TextStyle head = st::Heading(24, st::kInk);
    head.pixels = t.Fit(p.title, card.Width() - 20, head);
    t.Draw(c, p.title, card.left + 10, card.top + 28, head);
    t.DrawWrapped(c, p.text, card.left + 10, card.top + 50, card.Width() - 20, 17, st::Body(15, st::kInk));
}

// The callbacks capture the colours by value because these locals are gone by the time DrawPreview
// runs them.
std::vector<Preview> Previews()
{
    const Rgb blue{40, 80, 200}, red{200, 40, 30}, amber{240, 170, 30};
    return {
        {"menus/MainMenu/Play_Game_Pic.bmp", "Play",
         "Choose a battle, an operation of several battles or a whole campaign. Buy your task force, deploy "
         "it and fight.",
         [=](Canvas& m)
         {
             UnitSymbol(m, 80, 220, true, false);
             UnitSymbol(m, 130, 240, true, true);
             UnitSymbol(m, 290, 80, false, false);
             Arrow(m, 100, 200, 260, 100, blue);
         }},
        {"menus/MainMenu/Basic_Train_Pic.bmp", "Basic Training",
         "Five short schools teach the orders and the movement of a squad, support fire, the camera and "
         "the HUD, infantry fighting and armour.",
         [=](Canvas& m)
         {
             for (int k = 0; k < 3; ++k) UnitSymbol(m, 90 + k * 40, 200, true, false);
             Arrow(m, 130, 180, 200, 110, amber);
         }},
        {"menus/MainMenu/Multi_Player_Pic.bmp", "Multiplayer",
         "One player hosts a game, the other joins it by the host's address. Both buy their forces and fight "
         "the same battle over the network.",
         [=](Canvas& m)
         {
             UnitSymbol(m, 90, 200, true, false);
             UnitSymbol(m, 290, 90, false, false);
             Arrow(m, 110, 185, 180, 150, blue);
             Arrow(m, 270, 105, 200, 140, red);
         }},
        {"menus/MainMenu/Game_Options_Pic.bmp", "Options",
         "View distance and texture detail, trees and markers, music and sounds, the jump map, the orders "
         "menu and the camera's heights.",
         [=](Canvas& m)
         {
             m.Disc(190, 144, 60, {236, 226, 196});
             m.Ring(190, 144, 60, 4, {36, 30, 20});
             m.Line(190, 144, 230, 110, red, 4);
         }},
        {"menus/MainMenu/Editor_Pic.bmp", "Editor",
         "Pick a world, give each side its groups and support, paint the territory, place the victory "
         "locations, write the briefings and save a battle of your own.",
         [=](Canvas& m)
         {
             for (int k = 1; k < 8; ++k)
             {
                 // Seven lines each way cut the map into eighths. Multiplying before dividing
                 // keeps the rounding from adding up: at a width of 380 the third line is at 142,
                 // not at 3 * 47 = 141.
                 m.Fill({k * m.Width() / 8, 0, k * m.Width() / 8 + 1, m.Height()}, {240, 240, 220});
                 m.Fill({0, k * m.Height() / 8, m.Width(), k * m.Height() / 8 + 1}, {240, 240, 220});
             }
             m.FillBlend({0, 0, m.Width() / 2, m.Height()}, blue, 60);
             m.FillBlend({m.Width() / 2, 0, m.Width(), m.Height()}, red, 60);
         }},
        {"menus/BasicTraining/Basic_Train_Pic.bmp", "Basic Training",
         "Point at a school to read about it, and press its red button to begin. Each school is a short "
         "battle against the computer.",
         nullptr},
        {"menus/BasicTraining/NCO_Pic.bmp", "NCO School",
         "Lead a squad: select it on the HUD, open the orders menu and move it by march, caution and "
         "assault orders.",
         [=](Canvas& m)
         {
             UnitSymbol(m, 100, 220, true, false);
             Arrow(m, 115, 205, 170, 160, blue);
             Arrow(m, 180, 150, 260, 120, amber);
         }},
        {"menus/BasicTraining/Comm_Pic.bmp", "Communications School",
         "Call for support: artillery, aircraft and naval guns on the enemy, and smoke to hide your men.",
         [=](Canvas& m)
         {
             UnitSymbol(m, 90, 220, true, false);
             // Four rings in a 2 x 2 block: k % 2 picks the column and k / 2 the row, so the
             // centres are (260, 90), (280, 90), (260, 110) and (280, 110).
             for (int k = 0; k < 4; ++k) m.Ring(260 + (k % 2) * 20, 90 + (k / 2) * 20, 10, 3, red);
         }},
        {"menus/BasicTraining/View_Battle_Pic.bmp", "Viewing the Battlefield",
         "Move the camera, follow your men, read the jump map and the HUD: strength, morale and ammunition.",
         [=](Canvas& m)
         {
             m.Polygon({{190, 200}, {120, 80}, {260, 80}}, {240, 230, 160});
             UnitSymbol(m, 190, 210, true, false);
         }},
        {"menus/BasicTraining/Inf_School_Pic.bmp", "Infantry School",
         "Fire and cover: defend a line, fire on a group, then assault an enemy position with your squads.",
         [=](Canvas& m)
         {
             UnitSymbol(m, 90, 210, true, false);
             UnitSymbol(m, 150, 220, true, false);
             UnitSymbol(m, 280, 100, false, false);
             m.Line(100, 200, 270, 110, red, 2);
             m.Line(160, 210, 275, 112, red, 2);
         }},
        {"menus/BasicTraining/Armor_School_Pic.bmp", "Armor School",
         "Tanks against guns and infantry: use cover, keep your infantry close, and pick the right "
         "ammunition.",
         [=](Canvas& m)
         {
             UnitSymbol(m, 100, 210, true, true);
             UnitSymbol(m, 150, 230, true, true);
             UnitSymbol(m, 280, 90, false, true);
             Arrow(m, 120, 195, 240, 110, blue);
         }},
    };
}
}  // namespace

// Gives code outside this file the base colours the maps start from, before light, tree dots and
// contours are applied.
Rgb WorldMapColour(const std::string& elementName, int type)
{
    return GroundColour(elementName, type);
}

std::vector<std::string> WorldElementNames(const std::filesystem::path& root)
{
    return ElementNamesOf(root);
}

std::vector<std::string> DemoWorldNames(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root / "models" / "world", ec))
        if (e.path().extension() == ".wld") names.push_back(e.path().stem().string());
    // Sorted because folder order is unspecified, and WriteDemoWorldPictures takes its preview
    // backdrop from the earliest world it can draw.
    std::sort(names.begin(), names.end());
    return names;
}

// Samples the loaded level once per pixel for its type and around it for its slope. The output is
// filled in only after the level has loaded, so a failed call leaves it as it was.
bool DrawWorldMap(const std::filesystem::path& root, const std::string& name, int size, WorldMap& out)
{
    // Read before the working folder moves, because a relative root would no longer lead to the
    // table afterwards.
    const std::vector<std::string> elements = ElementNamesOf(root);
    WorkingFolder here(root);
    // The loader's progress lines are for the game's debug output, not the tool's.
    struct Quiet
    {
        // Swaps in a sink that drops the text and keeps the old one. The destructor puts it back
        // on each way out of the function, including the early returns.
        sys::DebugSink previous = sys::SetDebugSink([](std::string_view) {});
        ~Quiet() { sys::SetDebugSink(std::move(previous)); }
    } quiet;
    if (!here.Ok() || size <= 0) return false;
    // This path is relative, so it is found only while the working folder is the root.
    if (!battle_load_level("models\\world\\" + name + ".wld")) return false;
    const int cellsX = battle_logic_width(), cellsZ = battle_logic_depth();
    out.name = name;
    // A cell is 2.5 world units wide, and the same number turns positions back into cells below. A
    // grid of 400 cells is 1000 units across.
    out.width = static_cast<float>(cellsX) * 2.5f;
    out.depth = static_cast<float>(cellsZ) * 2.5f;
    out.picture = Canvas(size, size);
    const float stepX = out.width / static_cast<float>(size), stepZ = out.depth / static_cast<float>(size);
    // Heights at the pixel corners, for the light and the contours.
    std::vector<float> h(static_cast<std::size_t>(size + 1) * (size + 1));
    float lo = 1e9f, hi = -1e9f;
    for (int j = 0; j <= size; ++j)
        for (int i = 0; i <= size; ++i)
        {
            const float v =
                battle_ground_height(static_cast<float>(i) * stepX, static_cast<float>(j) * stepZ);
            h[static_cast<std::size_t>(j) * (size + 1) + i] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Splits the height range into about eight steps but never makes them smaller than 2 units, so
    // nearly flat worlds are not covered in lines. A range of 40 gives steps of 5, and a range of
    // 8 gives 2.
    const float contour = std::max(2.0f, (hi - lo) / 8.0f);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
        {
            // Taken at the pixel's centre, which also keeps the last pixel inside the grid. For
            // 1000 units on 180 pixels, pixel 179 lies at about 997.2, which is cell 398 of 0 to
            // 399.
            const float x = (static_cast<float>(i) + 0.5f) * stepX,
                        z = (static_cast<float>(j) + 0.5f) * stepZ;
            const int type = battle_logic_type(static_cast<int>(x / 2.5f), static_cast<int>(z / 2.5f));
            // A type outside the table gets an empty name, and GroundColour then decides by the
            // number alone.
            const std::string element = type >= 0 && type < static_cast<int>(elements.size())
                                            ? elements[static_cast<std::size_t>(type)]
                                            : "";
            Rgb c = GroundColour(element, type);
            // Light from the north-west over the slope around the pixel (over 10 units,
            // the spacing of the height samples, so their facets do not show).
            auto at = [&](int a, int b) { return h[static_cast<std::size_t>(b) * (size + 1) + a]; };
            const float d = 5.0f;
            const float dx = (battle_ground_height(x + d, z) - battle_ground_height(x - d, z)) / (2.0f * d);
            const float dz = (battle_ground_height(x, z + d) - battle_ground_height(x, z - d)) / (2.0f * d);
            // Level ground keeps its colour. A combined slope of 0.1 changes it by 16, and from
            // 0.25 on the limit of 40 is reached, so steep ground does not lose its colour
            // altogether.
            const int light = std::clamp(static_cast<int>((-dx - dz) * 160.0f), -40, 40);
            c = {c.r + light, c.g + light, c.b + light};
            // Woods get the dots of their trees.
            if (Has(element, {"wood", "forest", "tree", "orchard"}) && ((i * 7 + j * 13) % 5 == 0))
                c = {c.r - 20, c.g - 20, c.b - 14};
            // A thin contour line where the height crosses a step.
            const float a0 = std::floor((at(i, j) - lo) / contour),
                        a1 = std::floor((at(i + 1, j + 1) - lo) / contour);
            // Compares the steps of two opposite corners of the pixel. With a lowest point of 10
            // and steps of 5, heights of 14.9 and 15.2 fall into steps 0 and 1, so the pixel is
            // darkened.
            if (a0 != a1) c = {c.r - 26, c.g - 22, c.b - 26};
            out.picture.Put(i, j, c);
        }
    // The level is global to the battle code, so it is released only after the last height and
    // type have been read, and before another world is loaded.
    battle_unload_level();
    battle_shutdown_headless_world();
    return true;
}

// A world that fails to load makes the result false, but the others and the previews are still
// written. Without a working typesetter nothing is written at all.
bool WriteDemoWorldPictures(const std::filesystem::path& root)
{
    if (!art::Typesetter::Get().Ok()) return false;
    bool ok = true;
    // A width of 0 means that no backdrop has been found yet, and the tests below rely on that.
    Canvas previewMap(0, 0);
    for (const std::string& name : DemoWorldNames(root))
    {
        WorldMap map;
        if (!DrawWorldMap(root, name, 533, map))
        {
            std::fprintf(stderr, "demodata: the world %s did not load for its pictures\n", name.c_str());
            ok = false;
            continue;
        }
        WriteBmp(root / "menus" / "Editor" / (name + ".bmp"), map.picture, ok);
        WorldMap jump;
        if (DrawWorldMap(root, name, 180, jump))
        {
            // The edge of the battlefield, so the map's end shows.
            jump.picture.Frame({0, 0, 180, 180}, {40, 36, 24}, 1);
            WriteBmp(root / "menus" / "JumpMaps" / (name + "_jump.bmp"), jump.picture, ok);
        }
        // If the large drawing fails the backdrop stays empty, and the next world gets its turn.
        if (previewMap.Width() == 0)
        {
            // The previews show the middle of the first world at 760 pixels across.
            WorldMap large;
            if (DrawWorldMap(root, name, 760, large))
            {
                previewMap = Canvas(380, 288);
                // The offsets centre the crop: (760 - 380) / 2 = 190 and (760 - 288) / 2 = 236.
                for (int y = 0; y < 288; ++y)
                    for (int x = 0; x < 380; ++x) previewMap.Put(x, y, large.picture.Get(190 + x, 236 + y));
            }
        }
    }
    // With no world to show, the previews get a plain field in the colour of open ground.
    if (previewMap.Width() == 0) previewMap = Canvas(380, 288, {118, 142, 74});
    for (const Preview& p : Previews())
    {
        // The width is the 380 pixel map with a margin of 12 on both sides. The height leaves 98
        // rows for the card between row 312 and the lower margin.
        Canvas c(404, 422);
        DrawPreview(c, previewMap, p);
        WriteBmp(root / p.path, c, ok);
    }
    return ok;
}

}  // namespace demodata
