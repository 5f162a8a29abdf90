/*
 * Paints the program's interface pictures in code and writes them as BMP files below a root
 * folder. A picture starts as a mere entry holding a game path, a size, a colour-key flag and a
 * draw function, and nothing is painted until WriteDemoInterface gives the entry a canvas and
 * saves the result. The entries come from a fixed list, built once per process, and from a second
 * list derived from the weapon and group tables under root. Those tables must therefore be on disk
 * before WriteDemoInterface runs, or their pictures are left out without an error.
 */
#include "demodata/interface_art.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "demodata/demo_data_bases.h"
#include "demodata/interface_art_parts.h"
#include "scenario/data_bases.h"

namespace demodata
{
namespace
{
using art::Canvas;
using art::Rect;
using art::Rgb;
namespace st = style;

// Replaces the whole file and creates its folders as needed. The result is true only when the
// open, the write and the close all succeeded.
bool WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    // The error code is dropped on purpose here: if the folder could not be made, the open below
    // fails and the stream carries that failure to the return value.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test matters, because buffered bytes may reach the disk only now; a
    // failed flush sets the stream's fail bit, which the return then reports.
    out.close();
    return static_cast<bool>(out);
}

// Turns a game path into a path under root, so "menus\\Gizmos\\OK_But1.bmp" becomes
// root/menus/Gizmos/OK_But1.bmp. Without the swap, a system that takes a backslash as an ordinary
// character would make one oddly named file instead of nested folders.
std::filesystem::path FilePath(const std::filesystem::path& root, const std::string& gamePath)
{
    std::string rel = gamePath;
    for (char& ch : rel)
        if (ch == '\\') ch = '/';
    return root / rel;
}

// Builds the fixed list in one pass without drawing anything. Width and height given here set the
// canvas size, so the coordinates inside each draw function have to agree with them; changing a
// size means changing both.
std::vector<InterfacePicture> BuildPictures()
{
    std::vector<InterfacePicture> v;
    // Prefixes "menus\\", so paths below are relative to that folder. The draw function is stored
    // and runs long after this function has returned, which is why the lambdas below capture by
    // value: a reference to a loop variable or a local array would dangle.
    auto add = [&v](const std::string& path, int w, int h, bool key, std::function<void(Canvas&)> draw) {
        v.push_back({"menus\\" + path, w, h, key, std::move(draw)});
    };

    // Whole screens.
    add("MainMenu\\Main_Screen.bmp", 1024, 768, false, st::MainMenuBackground);
    add("GameScreen\\Scenario_Selection.bmp", 1024, 768, false, st::ScenarioSelectionBackground);
    add("Options\\OptionScreen.bmp", 1024, 768, false, st::OptionsBackground);
    add("Multiplayer\\Multiplayer_Screen.bmp", 1024, 768, false, st::MultiplayerBackground);
    add("Multiplayer\\Multiplayer_Host.bmp", 1024, 768, false, st::HostLobbyBackground);
    add("Multiplayer\\Multiplayer_Join.bmp", 1024, 768, false, st::JoinLobbyBackground);
    add("BasicTraining\\Basic_Screen.bmp", 1024, 768, false, st::BasicTrainingBackground);
    add("TaskForce\\TaskForce_Screen.bmp", 1024, 768, false, st::TaskForceBackground);
    add("Debriefing\\Debrief_screen.bmp", 1024, 768, false, st::DebriefingBackground);
    add("SoldierDetail\\Soldier_Detail_Screen.bmp", 1024, 768, false, st::SoldierRecordsBackground);
    add("Editor\\Editor_Screen.bmp", 1024, 768, false, st::EditorBackground);
    add("Logos\\Publisher-Icon.bmp", 512, 384, false,
        [](Canvas& c) { st::LogoPicture(c, "HALBRINTH", "a free game of the Second World War"); });
    add("Logos\\Kestrune_logo_1024.bmp", 512, 384, false,
        [](Canvas& c) { st::LogoPicture(c, "KESTRUNE", "made with our own tools"); });
    add("Logos\\HLBLogo.bmp", 512, 384, false,
        [](Canvas& c) { st::LogoPicture(c, "HALBRINTH", "US against German infantry, guns and armour"); });
    add("Common\\BlackFade.bmp", 4, 4, false, [](Canvas& c) { c.Fill({0, 0, 4, 4}, {0, 0, 0}); });

    // Panels and pop-ups.
    add("MapScreen\\MapScreen.bmp", 1024, 198, false, st::MapPanelPicture);
    add("InGame\\InGameScreen.bmp", 1024, 215, true, st::HudBand);
    add("Common\\OK_Window.bmp", 250, 150, false, [](Canvas& c) { st::MessageWindow(c, false); });
    add("Common\\Cancel_Window.bmp", 250, 150, false, [](Canvas& c) { st::MessageWindow(c, true); });
    add("Debriefing\\Savegame_Window.bmp", 351, 130, false, st::SaveWindow);
    add("InGame\\Briefing_InGame.bmp", 522, 250, false, st::BattleBriefingPicture);
    add("InGame\\Surrender_Box.bmp", 200, 100, false, st::SurrenderBoxPicture);
    add("Editor\\Briefing_Popup.bmp", 625, 505, false, st::BriefingPopupPicture);
    // Both boxes come from one routine; the flag selects the pre-battle form, whose canvas is 27
    // pixels taller (211 against 184).
    add("OrdersMenu\\OrdersMenu.bmp", 110, 184, true, [](Canvas& c) { st::OrdersBox(c, false); });
    add("OrdersMenu\\Pre_battle_orders_box.bmp", 110, 211, true, [](Canvas& c) { st::OrdersBox(c, true); });

    // Buttons with words: at rest and pressed.
    add("Gizmos\\OK_Unpressed.bmp", 65, 28, false,
        [](Canvas& c) {
            st::WordButton(c, {0, 0, 65, 28}, "OK", false);
        });
    add("Gizmos\\OK_But1.bmp", 65, 28, false,
        [](Canvas& c) {
            st::WordButton(c, {0, 0, 65, 28}, "OK", true);
        });
    // From here on the word buttons have a pressed picture only; OK is the one that also gets a
    // picture at rest.
    add("Gizmos\\Cancel_Brf.bmp", 94, 25, false,
        [](Canvas& c) {
            st::WordButton(c, {0, 0, 94, 25}, "CANCEL", true);
        });
    add("Gizmos\\Finish_brf.bmp", 94, 25, false,
        [](Canvas& c) {
            st::WordButton(c, {0, 0, 94, 25}, "FINISH", true);
        });
    add("Gizmos\\Charge_RO.bmp", 68, 28, false,
        [](Canvas& c) {
            st::WordButton(c, {0, 0, 68, 28}, "FIGHT ON", true);
        });
    add("Gizmos\\Surrender_RO.bmp", 68, 27, false,
        [](Canvas& c) {
            st::WordButton(c, {0, 0, 68, 27}, "SURRENDER", true);
        });
    // Only the first entry spells out std::pair: it fixes the element type, and the bare braces
    // after it are converted to that type.
    for (auto [name, words] : {std::pair{"Editor_Save", "SAVE"},
                               {"Editor_Load", "LOAD"},
                               {"Editor_Saved", "SAVED"},
                               {"Editor_New", "NEW"},
                               {"Editor_Exit", "EXIT"}})
    {
        // Copied into a plain local because a structured binding cannot be captured by a lambda
        // before C++20. The loops below that unpack pairs or tuples do the same.
        const std::string w = words;
        add(std::string("Gizmos\\") + name + ".bmp", 54, 22, false,
            [w](Canvas& c) {
                st::WordButton(c, {0, 0, 54, 22}, w, true);
            });
    }
    add("Debriefing\\To_Main_Screen.bmp", 112, 14, false,
        [](Canvas& c)
        {
            // The ground comes first, then two arrows built from one-pixel rows. For x0 = 2, row k
            // = 0 runs from x 2 to 12 and row k = 4 from 6 to 8, so each row is two pixels
            // narrower than the one above and the point faces down.
            c.Fill({0, 0, 112, 14}, st::kOliveDark);
            // Arrows down to the Continue socket below: the tag names where it leads.
            for (int x0 : {2, 100})
                for (int k = 0; k < 5; ++k) c.Fill({x0 + k, 4 + k, x0 + 10 - k, 5 + k}, st::kAmber);
            // The words keep to x 13 to 99, clear of the arrows, which take 2 to 12 and 100 to 110
            // of the 112 pixels.
            st::CentredWords(c, {13, 0, 99, 14}, "to the main menu", st::Caption(11, st::kAmber));
        });

    // Red buttons, cables, lamps and push buttons.
    add("Gizmos\\Red_Button_1.bmp", 51, 31, true, [](Canvas& c) { st::RedButton(c, {0, 0, 51, 31}, true); });
    add("Gizmos\\A_Button_1.bmp", 54, 54, false,
        [](Canvas& c)
        {
            // This picture is not colour-keyed, unlike Red_Button_1, so whatever the button leaves
            // uncovered would be seen; the fill gives those pixels the panel's colour.
            c.Fill({0, 0, 54, 54}, st::kOliveDark);
            st::RedButton(c, {0, 0, 54, 54}, true);
        });
    add("Gizmos\\A_cable_1.bmp", 77, 79, true, [](Canvas& c) { st::CablePlug(c, true, false); });
    add("Gizmos\\B_cable_1.bmp", 83, 84, true, [](Canvas& c) { st::CablePlug(c, true, true); });
    add("Gizmos\\B_cable_2.bmp", 83, 84, true, [](Canvas& c) { st::CablePlug(c, false, true); });
    add("Gizmos\\Editor_but_1.bmp", 46, 17, false, [](Canvas& c) { st::Lamp(c, {0, 0, 46, 17}); });
    add("Gizmos\\Editor_Button.bmp", 62, 22, false, [](Canvas& c) { st::Lamp(c, {0, 0, 62, 22}); });
    add("Gizmos\\Plus_Down.bmp", 23, 17, false,
        [](Canvas& c) {
            st::PlusMinusButton(c, {0, 0, 23, 17}, true, true);
        });
    add("Gizmos\\Minus_Down.bmp", 23, 17, false,
        [](Canvas& c) {
            st::PlusMinusButton(c, {0, 0, 23, 17}, false, true);
        });
    add("Gizmos\\Up_Arrow_1.bmp", 18, 33, false,
        [](Canvas& c) {
            st::ArrowButton(c, {0, 0, 18, 33}, true, true);
        });
    add("Gizmos\\Down_Arrow_1.bmp", 18, 33, false,
        [](Canvas& c) {
            st::ArrowButton(c, {0, 0, 18, 33}, false, true);
        });
    add("Gizmos\\Up_Arrow_2.bmp", 21, 45, false,
        [](Canvas& c) {
            st::ArrowButton(c, {0, 0, 21, 45}, true, true);
        });
    add("Gizmos\\Down_Arrow_2.bmp", 21, 45, false,
        [](Canvas& c) {
            st::ArrowButton(c, {0, 0, 21, 45}, false, true);
        });

    // The scenario selection's dials and switches.
    for (auto [name, percent] :
         {std::pair{"Realism_0", 100}, {"Realism_25", 75}, {"Realism_50", 50}, {"Realism_75", 25}})
    {
        // The number in the file name runs against the percentage drawn: Realism_0 shows 100 and
        // Realism_75 shows 25. Keep the pairs together when editing the table.
        const int p = percent;
        add(std::string("Gizmos\\") + name + ".bmp", 152, 144, false,
            [p](Canvas& c) { st::RealismGauge(c, p); });
    }
    for (auto [name, number, word] : {std::tuple{"Timer_30", "30", "MINUTES"},
                                      {"Timer_45", "45", "MINUTES"},
                                      {"Timer_Open", "NONE", "NO LIMIT"}})
    {
        const std::string n = number, w = word;
        add(std::string("Gizmos\\") + name + ".bmp", 109, 104, false,
            [n, w](Canvas& c)
            {
                // The canvas is not colour-keyed, so the area outside the dial needs a ground of
                // its own before the face goes on.
                c.Fill({0, 0, 109, 104}, st::kOlive);
                st::DialFace(c, {0, 0, 109, 104}, n, w);
            });
    }
    add("Gizmos\\save_game_1.bmp", 141, 65, false,
        [](Canvas& c) {
            st::TwoWaySwitch(c, {0, 0, 141, 65}, "NEW GAME", "SAVED GAME", 1);
        });
    add("Gizmos\\Mission_Operation.bmp", 408, 63, false,
        [](Canvas& c) {
            st::GameKindPlate(c, {0, 0, 408, 63}, 1);
        });
    add("Gizmos\\Mission_Campaign.bmp", 408, 63, false,
        [](Canvas& c) {
            st::GameKindPlate(c, {0, 0, 408, 63}, 2);
        });
    const char* levels[3] = {"RECRUIT", "VETERAN", "EXPERIENCED"};
    const char* levelFiles[3] = {"Recruit", "Vet", "Exp"};
    // Makes six plaques. For side 0 and l = 1 the file is Gizmos\A_Vet_Pos.bmp, with the word
    // VETERAN and rank 2, since the ranks passed on count from 1. The two arrays are matched by
    // index and must keep the same order.
    for (int side = 0; side < 2; ++side)
        for (int l = 0; l < 3; ++l)
        {
            const std::string word = levels[l];
            add(std::string("Gizmos\\") + (side ? "G_" : "A_") + levelFiles[l] + "_Pos.bmp", 87, 67, false,
                [word, l, side](Canvas& c) { st::RankPlaque(c, word, l + 1, side == 1); });
        }
    add("Gizmos\\Side_Selection_0.bmp", 99, 163, true, [](Canvas& c) { st::SidePlate(c, 0); });
    add("Gizmos\\Side_Selection_1.bmp", 99, 163, true, [](Canvas& c) { st::SidePlate(c, 1); });
    add("Gizmos\\GS_Low.bmp", 85, 69, false, [](Canvas& c) { st::SpeedGauge(c, 0); });
    add("Gizmos\\GS_High.bmp", 85, 69, false, [](Canvas& c) { st::SpeedGauge(c, 2); });
    add("Gizmos\\Basic_Switch_L.bmp", 84, 116, false, [](Canvas& c) { st::HostJoinSwitch(c, 0); });
    add("Gizmos\\Basic_Switch_R.bmp", 84, 116, false, [](Canvas& c) { st::HostJoinSwitch(c, 1); });

    // Badges.
    add("Gizmos\\Star_BW.bmp", 34, 36, false, [](Canvas& c) { st::NationBadge(c, false); });
    add("Gizmos\\Cross_BW.bmp", 34, 36, false, [](Canvas& c) { st::NationBadge(c, true); });
    const char* units[7] = {"Army_BW", "AB_BW", "Ranger_BW", "Heer_BW", "Ost_BW", "SS_BW", "FJ_BW"};
    // The position in the array is the number UnitBadge receives, so reordering the names would
    // put badges under the wrong files.
    for (int i = 0; i < 7; ++i)
        add(std::string("Gizmos\\") + units[i] + ".bmp", 64, 38, false,
            [i](Canvas& c) { st::UnitBadge(c, i); });

    // The battle screen's gadgets.
    add("Gizmos\\Surrender_h.bmp", 50, 34, false,
        [](Canvas& c) { st::HudButton(c, "GIVE UP", st::kRedLit); });
    // Start before and after its click; once the battle runs the screen shows neither.
    add("Gizmos\\Start_0.bmp", 50, 34, false, [](Canvas& c) { st::HudButton(c, "START", st::kOliveDark); });
    add("Gizmos\\Start_1.bmp", 50, 34, false, [](Canvas& c) { st::HudButton(c, "READY", st::kGreenLit); });
    // While the battle's first turn waits for its cover: the clock beside it counts.
    add("Gizmos\\Start_2.bmp", 50, 34, false, [](Canvas& c) { st::HudButton(c, "STARTING", st::kAmber); });
    add("Gizmos\\View_Brief.bmp", 50, 34, false, [](Canvas& c) { st::HudButton(c, "BRIEFING", st::kAmber); });
    add("Gizmos\\Support_Artillery_g.bmp", 50, 34, false,
        [](Canvas& c) { st::HudButton(c, "ARTY", st::kGreenLit); });
    add("Gizmos\\Support_Air_g.bmp", 50, 34, false,
        [](Canvas& c) { st::HudButton(c, "AIR", st::kGreenLit); });
    add("Gizmos\\Support_Naval_g.bmp", 50, 34, false,
        [](Canvas& c) { st::HudButton(c, "NAVAL", st::kGreenLit); });
    const char* orders[6] = {"assault_icon", "march_icon", "caution_icon",
                             "defend_icon",  "fire_icon",  "smoke_icon"};
    // OrderIcon counts from 1: assault_icon is drawn as 1 and smoke_icon as 6. The order of the
    // names is therefore part of the meaning.
    for (int i = 0; i < 6; ++i)
        add(std::string("Gizmos\\") + orders[i] + ".bmp", 27, 18, false,
            [i](Canvas& c) { st::OrderIcon(c, i + 1); });
    const std::pair<const char*, Rgb> lights[5] = {{"g", {60, 200, 60}},
                                                   {"y", {230, 200, 40}},
                                                   {"b", {60, 60, 70}},
                                                   {"r", {220, 50, 40}},
                                                   {"w", {240, 240, 240}}};
    for (auto [l, colour] : lights)
    {
        const Rgb col = colour;
        add(std::string("Gizmos\\status_light_") + l + ".bmp", 44, 6, false,
            [col](Canvas& c) { st::StatusLight(c, col); });
    }
    const std::pair<const char*, Rgb> morale[8] = {
        {"D-blue_M", {40, 70, 200}},   {"L-blue_M", {90, 140, 230}}, {"D-green_M", {30, 150, 50}},
        {"L-green_M", {110, 210, 90}}, {"yellow_M", {230, 210, 40}}, {"orange_M", {240, 140, 30}},
        {"red_M", {220, 40, 30}},      {"black_M", {30, 30, 30}}};
    // The table runs from the highest level down, and 7 - i turns the position into that level:
    // D-blue_M gets 7, yellow_M gets 3 and black_M gets 0. An entry inserted or moved shifts the
    // level of its neighbours.
    for (int i = 0; i < 8; ++i)
    {
        const Rgb col = morale[i].second;
        add(std::string("Gizmos\\") + morale[i].first + ".bmp", 10, 17, false,
            [col, i](Canvas& c) { st::MoraleBar(c, col, 7 - i); });
    }
    const std::pair<const char*, Rgb> health[4] = {{"green_health", {60, 200, 60}},
                                                   {"orange_health", {240, 140, 30}},
                                                   {"red_health", {220, 40, 30}},
                                                   {"black_health", {20, 20, 20}}};
    for (auto [name, colour] : health)
    {
        const Rgb col = colour;
        add(std::string("Gizmos\\") + name + ".bmp", 10, 17, false,
            [col](Canvas& c) { st::HealthMark(c, col); });
    }
    add("Gizmos\\US_Grenade.bmp", 12, 18, false, [](Canvas& c) { st::GrenadeIcon(c, false, false); });
    add("Gizmos\\GE_Grenade.bmp", 12, 18, false, [](Canvas& c) { st::GrenadeIcon(c, true, false); });
    add("Gizmos\\Smoke_Grenade.bmp", 11, 18, false, [](Canvas& c) { st::GrenadeIcon(c, false, true); });
    add("Gizmos\\Panzerfaust.bmp", 16, 17, false, st::PanzerfaustIcon);
    for (const char* ammo : {"AP", "HE", "HT", "SK", "SC"})
    {
        const std::string a = ammo;
        add(std::string("Gizmos\\") + ammo + ".bmp", 17, 8, false, [a](Canvas& c) { st::AmmoTag(c, a); });
    }
    add("Gizmos\\Blue_Dot.bmp", 4, 4, true, [](Canvas& c) { st::Dot(c, {70, 140, 255}); });
    add("Gizmos\\Red_Dot.bmp", 4, 4, true, [](Canvas& c) { st::Dot(c, {255, 50, 40}); });
    add("Gizmos\\Yellow_Dot.bmp", 4, 4, true, [](Canvas& c) { st::Dot(c, {255, 230, 40}); });
    add("Gizmos\\Soldier_Selection.bmp", 169, 37, true, st::SelectionFrame);
    add("Gizmos\\Camera_Arrow1.bmp", 16, 16, true, st::CameraArrow);

    // The editor's map tools and markers.
    const std::pair<const char*, Rgb> tools[6] = {{"VL_A1", st::kUsBlue},     {"VL_A2", st::kUsBlue},
                                                  {"VL_X1", st::kGermanGrey}, {"VL_X2", st::kGermanGrey},
                                                  {"VL_N1", {120, 100, 60}},  {"VL_N2", {120, 100, 60}}};
    for (auto [name, colour] : tools)
    {
        const Rgb col = colour;
        const std::string n = name;
        // Colour-keyed: the chosen tool is a lit frame round the label under it, since the
        // territory tools wear the same pictures over labels of their own.
        add(std::string("Gizmos\\") + name + ".bmp", 28, 28, true,
            [col](Canvas& c) { st::VictoryTool(c, col); });
    }
    for (auto [name, colour] :
         {std::pair{"Allied", st::kUsBlue}, {"Axis", st::kGermanGrey}, {"Neutral", Rgb{150, 120, 60}}})
        for (bool major : {true, false})
        {
            const Rgb col = colour;
            // The nested loops give six files, from Allied_VL_Major.bmp to Neutral_VL_Minor.bmp;
            // the same flag picks the file's suffix and the marker's form, so the two cannot
            // disagree.
            add(std::string("Gizmos\\") + name + (major ? "_VL_Major" : "_VL_Minor") + ".bmp", 22, 13, false,
                [col, major](Canvas& c) { st::VictoryMarker(c, col, major); });
        }
    add("Gizmos\\Allied_Select.bmp", 130, 27, false,
        [](Canvas& c)
        {
            st::Lamp(c, {0, 0, 130, 27});
            // The text area starts at x 24, which leaves the left end of the lamp free of words;
            // Axis_Select uses the same area so that both labels line up.
            st::CentredWords(c, {24, 2, 128, 25}, "ALLIED", st::Caption(14, st::kInk));
        });
    add("Gizmos\\Axis_Select.bmp", 130, 27, false,
        [](Canvas& c)
        {
            st::Lamp(c, {0, 0, 130, 27});
            st::CentredWords(c, {24, 2, 128, 25}, "AXIS", st::Caption(14, st::kInk));
        });
    add("Editor\\whitebox.bmp", 16, 16, false, [](Canvas& c) { c.Fill({0, 0, 16, 16}, {255, 255, 255}); });
    // The Axis names over the support labels: four artillery rows and four air rows.
    add("Editor\\Arty_Support_Swap.bmp", 57, 84, false,
        [](Canvas& c)
        {
            c.Fill({0, 0, 57, 84}, st::kOlive);
            const char* n[4] = {"le. FH", "s. FH", "Moerser", "Werfer"};
            // Four rows at a pitch of 21 pixels fill the height of 84 exactly. The last row, k =
            // 3, spans y 64 to 81.
            for (int k = 0; k < 4; ++k)
                st::CentredWords(c, {0, 1 + k * 21, 57, 18 + k * 21}, n[k], st::Caption(10, st::kCream));
        });
    add("Editor\\Air_Support_Swap.bmp", 57, 84, false,
        [](Canvas& c)
        {
            c.Fill({0, 0, 57, 84}, st::kOlive);
            const char* n[4] = {"Jaeger", "Zerstoerer", "Stuka", "Bomber"};
            // Same pitch as the artillery names, but set one pixel lower: the rows start at y 2,
            // 23, 44 and 65.
            for (int k = 0; k < 4; ++k)
                st::CentredWords(c, {0, 2 + k * 21, 57, 19 + k * 21}, n[k], st::Caption(10, st::kCream));
        });

    // The orders menu's row markers.
    const char* om[7] = {"OM_Assault_1", "OM_March_1", "OM_Caution_1", "OM_Defend_1",
                         "OM_Smoke_1",   "OM_Fire_1",  "OM_deploy_1"};
    // All seven files get the same picture, a cream triangle pointing right on a framed red
    // ground; only the names differ, so the lambda needs no capture.
    for (int i = 0; i < 7; ++i)
        add(std::string("OrdersMenu\\") + om[i] + ".bmp", 17, 18, false,
            [](Canvas& c)
            {
                c.Fill({0, 0, 17, 18}, st::kRedLit);
                c.Frame({0, 0, 17, 18}, st::kInk, 1);
                c.Polygon({{4, 4}, {13, 9}, {4, 14}}, st::kCream);
            });

    // The debriefing's result pictures and the soldier records' parts.
    const char* results[5] = {"Major_Defeat", "Minor_Defeat", "Draw", "Minor_Victory", "Major_Victory"};
    // The index runs from 0 for Major_Defeat to 4 for Major_Victory and is passed on as the level.
    // The Allied and Axis plates differ in size, 359 by 192 against 362 by 198, so they cannot
    // share one canvas size.
    for (int l = 0; l < 5; ++l)
    {
        add(std::string("Debriefing\\Allied_") + results[l] + ".bmp", 359, 192, false,
            [l](Canvas& c) { st::ResultPlate(c, 0, l); });
        add(std::string("Debriefing\\Axis_") + results[l] + ".bmp", 362, 198, false,
            [l](Canvas& c) { st::ResultPlate(c, 1, l); });
    }
    add("SoldierDetail\\Stats_Field.bmp", 735, 26, false,
        [](Canvas& c)
        {
            // Later fills cover earlier ones, so the order counts: the light column is laid over
            // the dark bottom line and interrupts it between x 381 and 584.
            c.Fill({0, 0, 735, 26}, st::kKhaki);
            c.Fill({0, 25, 735, 26}, st::kKhakiDark);
            c.Fill({381, 0, 584, 26}, st::kKhakiLight);  // the bars' column
            // Eight upright lines bound seven cells of 29 pixels: 381 + 7 * 29 = 584, so the last
            // line stands just past the right edge of the light column. Moving the column means
            // changing both its fill and this start value.
            for (int k = 0; k <= 7; ++k) c.Fill({381 + 29 * k, 0, 382 + 29 * k, 26}, st::kKhakiDark);
        });
    add("SoldierDetail\\Surrender_Icon.bmp", 28, 24, false,
        [](Canvas& c)
        {
            // Painted back to front: ground, pole at x 5 to 7, then the white flag from x 7,
            // touching the pole, with its outline last so that the white does not cover it.
            c.Fill({0, 0, 28, 24}, st::kKhakiLight);
            c.Fill({5, 2, 7, 22}, {90, 60, 30});
            c.Fill({7, 3, 24, 13}, {250, 250, 250});
            c.Frame({7, 3, 24, 13}, st::kInk, 1);
        });
    const char* usMedals[6] = {"A_Purple_Heart", "A_Army_Comm", "A_Bronze_Star",
                               "A_Silver_Star",  "A_DSC",       "A_MOH"};
    const char* geMedals[6] = {"G_Wound_Medal",       "G_IronCross_2",  "G_IronCross_1",
                               "G_Inf_Assault_Badge", "G_German_Cross", "G_Knights_Cross"};
    const char* usMini[6] = {"Mini_PH", "Mini_ArmyC", "Mini_BS", "Mini_SS", "Mini_DSC", "Mini_MOH"};
    const char* geMini[6] = {"Mini_WB", "Mini_IC2", "Mini_IC1", "Mini_AB", "Mini_GC", "Mini_KC"};
    // Four arrays share one index, so a medal has the same position in its large and its small
    // table: i = 0 is A_Purple_Heart and Mini_PH. The last argument asks for the large form, which
    // goes with the 170 by 146 canvas; the small one is 17 by 27.
    for (int i = 0; i < 6; ++i)
    {
        add(std::string("Medals\\") + usMedals[i] + ".bmp", 170, 146, false,
            [i](Canvas& c) { st::MedalPicture(c, 0, i, true); });
        add(std::string("Medals\\") + geMedals[i] + ".bmp", 170, 146, false,
            [i](Canvas& c) { st::MedalPicture(c, 1, i, true); });
        add(std::string("Medals\\") + usMini[i] + ".bmp", 17, 27, false,
            [i](Canvas& c) { st::MedalPicture(c, 0, i, false); });
        add(std::string("Medals\\") + geMini[i] + ".bmp", 17, 27, false,
            [i](Canvas& c) { st::MedalPicture(c, 1, i, false); });
    }
    const char* armies[4] = {"us", "h", "ss", "fj"};
    const char* ranks[8] = {"pvt", "cpl", "sgt", "ssgt", "msgt", "2lt", "1lt", "cpt"};
    // Every army gets every rank, 32 files in all; a = 1 with r = 2 gives Ranks\h_sgt.bmp. Both
    // positions go to RankPicture as numbers, so the arrays may not be reordered freely.
    for (int a = 0; a < 4; ++a)
        for (int r = 0; r < 8; ++r)
            add(std::string("Ranks\\") + armies[a] + "_" + ranks[r] + ".bmp", 17, 26, false,
                [a, r](Canvas& c) { st::RankPicture(c, a, r); });
    // Grenades as the soldier records show them (slot 3 of either side).
    add("Guns\\1001.bmp", 116, 18, false, [](Canvas& c) { st::WeaponPicture(c, 1001, "hand grenades"); });
    // The numbers 1001 and 12001 are also entered beforehand in DemoDataBasePictures, so that a
    // weapon row using either one does not write a second picture over these. Keep both places in
    // step.
    add("Guns\\12001.bmp", 116, 18, false,
        [](Canvas& c) { st::WeaponPicture(c, 12001, "Stielhandgranaten"); });

    // Textures the battle draws in 3D, kept under menus\ so both detail settings find them.
    const std::pair<const char*, Rgb> arrows[8] = {
        {"ArrowTextureBlue", {60, 110, 230}},     {"ArrowTextureRed", {220, 50, 40}},
        {"ArrowTextureYellow", {240, 220, 50}},   {"ArrowTextureGreen", {40, 160, 60}},
        {"ArrowTextureLtGreen", {120, 220, 110}}, {"ArrowTextureOrange", {240, 140, 30}},
        {"ArrowTextureBlack", {30, 30, 30}},      {"ArrowTextureGrey", {140, 140, 140}}};
    for (auto [name, colour] : arrows)
    {
        const Rgb col = colour;
        add(std::string(name) + ".bmp", 64, 64, false,
            [col](Canvas& c)
            {
                c.Fill({0, 0, 64, 64}, col);
                // Darker bands, three rows high, start at y 0, 16, 32 and 48. They have three
                // quarters of the base colour, rounded down: {60, 110, 230} becomes {45, 82, 172}.
                for (int y = 0; y < 64; y += 16)
                    c.Fill({0, y, 64, y + 3}, {col.r * 3 / 4, col.g * 3 / 4, col.b * 3 / 4});
            });
    }
    add("Arti_Target.bmp", 64, 64, false,
        [](Canvas& c)
        {
            // A cross four pixels wide, centred on the 64 pixel square. The bars of the mask below
            // use the same 30 to 34 band, so the two pictures line up; a change to one needs the
            // same change to the other.
            c.Fill({0, 0, 64, 64}, {230, 60, 40});
            c.Fill({30, 0, 34, 64}, {250, 230, 200});
            c.Fill({0, 30, 64, 34}, {250, 230, 200});
        });
    add("Arti_TargetMASK.bmp", 64, 64, false,
        [](Canvas& c)
        {
            // White shapes on black. The bars stop four pixels short of each edge, while those of
            // the colour picture run right across.
            c.Fill({0, 0, 64, 64}, {0, 0, 0});
            c.Ring(32, 32, 30, 8, {255, 255, 255});
            c.Fill({30, 4, 34, 60}, {255, 255, 255});
            c.Fill({4, 30, 60, 34}, {255, 255, 255});
        });
    add("bayonet_cursor.bmp", 32, 32, true,
        [](Canvas& c)
        {
            c.Fill({0, 0, 32, 32}, {0, 0, 0});
            // An arrow pointing up-left with a dark edge, readable on any ground.
            c.Polygon({{1, 1}, {20, 12}, {12, 14}, {18, 26}, {14, 28}, {9, 16}, {2, 22}}, {20, 20, 16});
            // Drawn second and smaller, so a rim of the dark shape stays visible around it. That
            // rim is {20, 20, 16} and not the {0, 0, 0} of the ground, which keeps the two apart
            // by colour.
            c.Polygon({{3, 4}, {16, 12}, {10, 13}, {15, 24}, {14, 25}, {8, 14}, {3, 18}}, st::kCream);
        });
    return v;
}

// The group table of a data-base file written under root; empty when it cannot be read.
std::vector<group_row> GroupRows(const std::filesystem::path& file)
{
    auto table = std::make_unique<group_table>();
    std::error_code ec;
    // A missing file is an ordinary case and gives an empty list; the error-code form of exists
    // keeps it from throwing. A table whose reading failed is dropped whole, so callers do not see
    // a part of it.
    if (!std::filesystem::exists(file, ec) || !read_group_data_base(file.string(), *table)) return {};
    // Only the first count entries hold rows that were read, so the copy stops there. The result
    // owns its rows and outlives the table.
    return std::vector<group_row>(table->rows.begin(), table->rows.begin() + table->count);
}
// The weapon counterpart of GroupRows, with the same outcome for a missing or unreadable file: an
// empty list and no message.
std::vector<weapon_row> WeaponRows(const std::filesystem::path& file)
{
    auto table = std::make_unique<weapon_table>();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) || !read_weapon_data_base(file.string(), *table)) return {};
    return std::vector<weapon_row>(table->rows.begin(), table->rows.begin() + table->count);
}

// Sorts a group's type code into the word that its icon and thumbnail are drawn from: 8 and 9 are
// armor, 10 to 16 are gun. Any other value, including 17 and negative ones, falls through to
// infantry, so a new vehicle or gun code must be added here.
std::string Kind(std::int32_t groupType)
{
    if (groupType == 8 || groupType == 9) return "armor";
    if (groupType >= 10 && groupType < 17) return "gun";
    return "infantry";
}
}  // namespace

// Builds the list on the first call and returns the same one afterwards. Initialisation of a local
// static is thread-safe, and the reference stays valid until the static is destroyed at program
// exit.
const std::vector<InterfacePicture>& DemoInterfacePictures()
{
    static const std::vector<InterfacePicture> pictures = BuildPictures();
    return pictures;
}

// Reads the data bases anew on each call, so the list follows the files as they are now. Several
// rows may name the same picture, and the sets below let each file into the list once; the first
// row to name it decides how it looks.
std::vector<InterfacePicture> DemoDataBasePictures(const std::filesystem::path& root)
{
    std::vector<InterfacePicture> v;
    const std::filesystem::path base = root / "Data" / "Base";
    // Starts with the two grenade pictures of the fixed list, so the test below treats them as
    // already made.
    std::set<int> pictures = {1001, 12001};
    for (const char* file : {"US_Weapons.txt", "GE_Weapons.txt"})
        for (const weapon_row& w : WeaponRows(base / file))
        {
            const int picture = w.word[weapon_row::kPicture];
            // A negative number means no file is made. For a repeated number insert reports false,
            // so a later weapon with the same picture adds nothing, and since the US file is read
            // first, its name is the one drawn.
            if (picture < 0 || !pictures.insert(picture).second) continue;
            // An owned copy is needed: the rows live only as long as this loop, while the lambda
            // that uses the name runs after the function has returned.
            const std::string name(w.name());
            const int gun = static_cast<int>(DemoWeaponLookOf(picture));
            v.push_back({"menus\\Guns\\" + std::to_string(picture) + ".bmp", 116, 18, false,
                         [picture, name, gun](art::Canvas& c) { st::WeaponPicture(c, picture, name, gun); }});
        }
    // Icons are told apart by side and number, because each side has its own folder and both may
    // use the same number. Thumbnails share one folder, so the group's key alone decides.
    std::set<std::pair<int, int>> icons;
    std::set<int> thumbnails;
    // The side comes from each row's key and not from the file it was read from: 1005 / 1000 - 1
    // is 0 and gives side 0, while 2005 gives 1 and so side 1. Any key outside 1000 to 1999 counts
    // as side 1.
    for (const char* file : {"US_Groups.txt", "GE_Groups.txt"})
        for (const group_row& g : GroupRows(base / file))
        {
            // The key gives the nation; a type code's class tells a vehicle's kind.
            const int side = g.word[group_row::kKey] / 1000 - 1 == 0 ? 0 : 1;
            // The icon number is the fourth word of the block that starts at kPoints.
            const int icon = g.word[group_row::kPoints + 3];
            const std::string kind = Kind(g.word[group_row::kGroupType]);
            const std::string name(g.group_name());
            if (icon >= 0 && icons.insert({side, icon}).second)
            {
                const char* suffix[4] = {"", "_Y", "_R", "_B"};
                // File states: "" in action, _Y selected, _R out of action, _B out of action and selected.
                const int states[4] = {0, 1, 2, 3};
                // One icon yields four files. For side 0 and icon 7 these are USGroupIcons\7.bmp,
                // 7_Y.bmp, 7_R.bmp and 7_B.bmp, drawn with states 0 to 3. The suffix and state
                // tables are matched by index.
                for (int s = 0; s < 4; ++s)
                {
                    const int state = states[s];
                    v.push_back({std::string("menus\\") + (side ? "GEGroupIcons\\" : "USGroupIcons\\") +
                                     std::to_string(icon) + suffix[s] + ".bmp",
                                 44, 29, false, [side, icon, state, kind](art::Canvas& c) {
                                     st::GroupIcon(c, side, icon, state, kind);
                                 }});
                }
            }
            // Tested apart from the icon, so a group whose icon is negative or already made still
            // gets its thumbnail.
            const int key = g.word[group_row::kKey];
            if (key >= 0 && thumbnails.insert(key).second)
                v.push_back({"menus\\Thumbnails\\" + std::to_string(key) + ".bmp", 148, 113, false,
                             [side, name, kind](art::Canvas& c) { st::Thumbnail(c, side, name, kind); }});
        }
    return v;
}

// Writes every picture and font under root and returns true only if all of them were written. A
// failure part of the way leaves the files already written in place.
bool WriteDemoInterface(const std::filesystem::path& root)
{
    art::Typesetter& type = art::Typesetter::Get();
    // Checked before anything is drawn, since many pictures carry words. On failure no file has
    // been touched yet, and the reason goes to stderr.
    if (!type.Ok())
    {
        std::fprintf(stderr, "demodata: %s\n", type.Error().c_str());
        return false;
    }
    bool ok = true;
    // Each picture gets a canvas of its own that is released after saving, so only one is held at
    // a time.
    auto write = [&](const InterfacePicture& p)
    {
        art::Canvas c(p.width, p.height);
        p.draw(c);
        // The write stands to the left of &&. With ok first, one failure would short-circuit the
        // expression and skip every file after it.
        ok = WriteFile(FilePath(root, p.path), c.Bmp()) && ok;
    };
    for (const InterfacePicture& p : DemoInterfacePictures()) write(p);
    // Needs the weapon and group files already under root/Data/Base. If they are absent the list
    // is empty and ok stays as it was, so a true result does not prove that these pictures exist.
    for (const InterfacePicture& p : DemoDataBasePictures(root)) write(p);
    // Keeps the same order as above, so a font is still attempted after an earlier picture or font
    // has failed.
    for (const FontStyle& f : DemoFonts()) ok = WriteDemoFont(root, f) && ok;
    return ok;
}

}  // namespace demodata
