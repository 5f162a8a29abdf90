#include "demodata/interface_art.h"

#include <cstring>
#include <fstream>

#include "demodata/demo_models.h"

namespace demodata
{
namespace
{
// Our own 5 x 7 pixel font, ASCII 32..126, one row per byte, bit 4 = left.
constexpr std::uint8_t kGlyphs[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},
};
constexpr std::uint8_t kBlank[7] = {};

// An RGB picture, top row first.
struct Canvas
{
    int w, h;
    std::vector<std::uint8_t> rgb;
    Canvas(int width, int height) : w(width), h(height), rgb(static_cast<std::size_t>(width) * height * 3, 0)
    {
    }
    void Put(int x, int y, int r, int g, int b)
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(b);
    }
    void Fill(int x0, int y0, int x1, int y1, int r, int g, int b)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Put(x, y, r, g, b);
    }
    void Frame(int x0, int y0, int x1, int y1, int r, int g, int b)
    {
        for (int x = x0; x < x1; ++x)
        {
            Put(x, y0, r, g, b);
            Put(x, y1 - 1, r, g, b);
        }
        for (int y = y0; y < y1; ++y)
        {
            Put(x0, y, r, g, b);
            Put(x1 - 1, y, r, g, b);
        }
    }
    // Text in the pixel font at `scale`; returns false when it does not fit.
    void Text(const std::string& s, int x, int y, int scale, int r, int g, int b)
    {
        for (char ch : s)
        {
            const std::uint8_t* rows = PixelGlyph(static_cast<unsigned char>(ch));
            for (int ry = 0; ry < 7; ++ry)
                for (int rx = 0; rx < 5; ++rx)
                    if (rows[ry] & (0x10 >> rx))
                        Fill(x + rx * scale, y + ry * scale, x + (rx + 1) * scale, y + (ry + 1) * scale, r, g,
                             b);
            x += 6 * scale;
        }
    }
};

bool WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

bool WriteCanvas(const std::filesystem::path& root, const std::string& gamePath, const Canvas& c)
{
    std::string rel = gamePath;
    for (char& ch : rel)
        if (ch == '\\') ch = '/';
    return WriteFile(root / rel, Bmp24(c.w, c.h, c.rgb));
}

// The file's own name without folder and extension, as its label.
std::string Label(const std::string& path)
{
    std::size_t slash = path.find_last_of('\\');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

Canvas Picture(const InterfacePicture& p)
{
    Canvas c(p.width, p.height);
    // State in the colour: 0 dark, 1 light, 2 outlined, 3 grey.
    static const int kFill[4][3] = {{40, 70, 40}, {150, 190, 120}, {40, 70, 40}, {110, 110, 110}};
    const int* fill = kFill[p.state & 3];
    const int inset = p.colourKey ? std::max(1, std::min(p.width, p.height) / 8) : 0;
    c.Fill(inset, inset, p.width - inset, p.height - inset, fill[0], fill[1], fill[2]);
    c.Frame(inset, inset, p.width - inset, p.height - inset, 230, 220, 160);
    if (p.state == 2) c.Frame(inset + 2, inset + 2, p.width - inset - 2, p.height - inset - 2, 255, 255, 0);
    const std::string label = Label(p.path);
    for (int scale : {2, 1})
    {
        const int tw = static_cast<int>(label.size()) * 6 * scale;
        if (tw + 4 <= p.width - 2 * inset && 7 * scale + 4 <= p.height - 2 * inset)
        {
            c.Text(label, (p.width - tw) / 2, (p.height - 7 * scale) / 2, scale, 255, 255, 255);
            break;
        }
    }
    return c;
}

std::vector<InterfacePicture> BuildPictures()
{
    std::vector<InterfacePicture> v;
    auto add = [&v](const std::string& path, int w, int h, bool key = false, int state = 0) {
        v.push_back({"menus\\" + path, w, h, key, state});
    };
    // Full-screen backgrounds are stretched: one tile each, and one true 1024 x 768.
    add("MainMenu\\Main_Screen.bmp", 1024, 768);
    for (const char* bg :
         {"GameScreen\\Scenario_Selection.bmp", "Options\\OptionScreen.bmp",
          "Multiplayer\\Multiplayer_Screen.bmp", "Multiplayer\\Multiplayer_Host.bmp",
          "Multiplayer\\Multiplayer_Join.bmp", "Logos\\Publisher-Icon.bmp", "Logos\\Kestrune_logo_1024.bmp",
          "Logos\\HLBLogo.bmp", "OrdersMenu\\OrdersMenu.bmp", "BasicTraining\\Basic_Screen.bmp",
          "Debriefing\\Debrief_screen.bmp", "SoldierDetail\\Soldier_Detail_Screen.bmp",
          "TaskForce\\TaskForce_Screen.bmp", "Editor\\Editor_Screen.bmp"})
        add(bg, 256, 192);
    add("Common\\BlackFade.bmp", 4, 4);
    v.back().state = -1;  // all black
    add("Common\\OK_Window.bmp", 250, 150);
    add("Common\\Cancel_Window.bmp", 250, 150);
    add("Debriefing\\Savegame_Window.bmp", 351, 130);
    add("MapScreen\\MapScreen.bmp", 1024, 198);
    add("InGame\\InGameScreen.bmp", 1024, 215);
    // The jump map of the demo world: the battlefield seen from above.
    add("JumpMaps\\demo_jump.bmp", 180, 180);
    // The HUD's weapon pictures, by the demo weapons' picture numbers.
    for (int n = 1; n <= 7; ++n) add("Guns\\" + std::to_string(n) + ".bmp", 128, 32, false, 1);
    add("InGame\\Briefing_InGame.bmp", 256, 192);
    add("InGame\\Surrender_Box.bmp", 250, 150);
    for (const char* pic :
         {"Play_Game_Pic", "Basic_Train_Pic", "Multi_Player_Pic", "Game_Options_Pic", "Editor_Pic"})
        add(std::string("MainMenu\\") + pic + ".bmp", 404, 422);
    // Shared gadgets.
    add("Gizmos\\OK_Unpressed.bmp", 65, 28, false, 0);
    add("Gizmos\\OK_But1.bmp", 65, 28, false, 1);
    add("Gizmos\\Cancel_Brf.bmp", 94, 25, false, 1);
    add("Gizmos\\Finish_brf.bmp", 94, 25, false, 1);
    add("Gizmos\\Red_Button_1.bmp", 51, 31, true, 1);
    add("Gizmos\\A_cable_1.bmp", 77, 79, true, 1);
    add("Gizmos\\B_cable_1.bmp", 83, 84, true, 1);
    add("Gizmos\\B_cable_2.bmp", 83, 84, true, 3);
    add("Gizmos\\A_Button_1.bmp", 77, 79, true, 1);
    for (const char* r : {"Realism_0", "Realism_25", "Realism_50", "Realism_75"})
        add(std::string("Gizmos\\") + r + ".bmp", 152, 144, false, 1);
    for (const char* t : {"Timer_30", "Timer_45", "Timer_Open"})
        add(std::string("Gizmos\\") + t + ".bmp", 109, 104, false, 1);
    add("Gizmos\\save_game_1.bmp", 141, 65, false, 1);
    add("Gizmos\\Mission_Operation.bmp", 408, 63, false, 1);
    add("Gizmos\\Mission_Campaign.bmp", 408, 63, false, 1);
    for (const char* s :
         {"A_Recruit_Pos", "A_Vet_Pos", "A_Exp_Pos", "G_Recruit_Pos", "G_Vet_Pos", "G_Exp_Pos"})
        add(std::string("Gizmos\\") + s + ".bmp", 87, 67, false, 1);
    add("Gizmos\\Side_Selection_0.bmp", 99, 163, true, 0);
    add("Gizmos\\Side_Selection_1.bmp", 99, 163, true, 1);
    add("Gizmos\\Plus_Down.bmp", 23, 17, false, 1);
    add("Gizmos\\Minus_Down.bmp", 23, 17, false, 1);
    for (const char* a : {"Up_Arrow_1", "Down_Arrow_1", "Up_Arrow_2", "Down_Arrow_2"})
        add(std::string("Gizmos\\") + a + ".bmp", 21, 45, false, 1);
    add("Gizmos\\GS_Low.bmp", 85, 69, false, 0);
    add("Gizmos\\GS_High.bmp", 85, 69, false, 2);
    add("Gizmos\\Editor_but_1.bmp", 46, 17, false, 1);
    add("Gizmos\\Basic_Switch_L.bmp", 84, 116, false, 0);
    add("Gizmos\\Basic_Switch_R.bmp", 84, 116, false, 1);
    for (const char* b :
         {"Star_BW", "Cross_BW", "Army_BW", "AB_BW", "Ranger_BW", "Heer_BW", "Ost_BW", "SS_BW", "FJ_BW"})
        add(std::string("Gizmos\\") + b + ".bmp", 64, 64, false, 0);
    // Battle gadgets.
    for (const char* b : {"Surrender_h",
                          "Start_1",
                          "View_Brief",
                          "Support_Artillery_g",
                          "Support_Air_g",
                          "Support_Naval_g",
                          "assault_icon",
                          "march_icon",
                          "caution_icon",
                          "defend_icon",
                          "fire_icon",
                          "smoke_icon",
                          "status_light_g",
                          "status_light_y",
                          "status_light_b",
                          "status_light_r",
                          "status_light_w",
                          "D-blue_M",
                          "L-blue_M",
                          "D-green_M",
                          "L-green_M",
                          "yellow_M",
                          "orange_M",
                          "red_M",
                          "black_M",
                          "green_health",
                          "orange_health",
                          "red_health",
                          "black_health",
                          "US_Grenade",
                          "GE_Grenade",
                          "Smoke_Grenade",
                          "Panzerfaust",
                          "AP",
                          "HE",
                          "HT",
                          "SK",
                          "SC",
                          "Charge_RO",
                          "Surrender_RO"})
        add(std::string("Gizmos\\") + b + ".bmp", 64, 32, false, 1);
    for (const char* b : {"Blue_Dot", "Red_Dot", "Yellow_Dot", "Soldier_Selection", "Camera_Arrow1"})
        add(std::string("Gizmos\\") + b + ".bmp", 16, 16, true, 1);
    // Editor gadgets.
    for (const char* b : {"Editor_Button",
                          "Allied_Select",
                          "Axis_Select",
                          "VL_A1",
                          "VL_A2",
                          "VL_X1",
                          "VL_X2",
                          "VL_N1",
                          "VL_N2",
                          "Editor_Save",
                          "Editor_Load",
                          "Editor_Saved",
                          "Editor_New",
                          "Editor_Exit",
                          "Allied_VL_Major",
                          "Allied_VL_Minor",
                          "Axis_VL_Major",
                          "Axis_VL_Minor",
                          "Neutral_VL_Major",
                          "Neutral_VL_Minor"})
        add(std::string("Gizmos\\") + b + ".bmp", 64, 32, false, 1);
    for (const char* b : {"Pre_battle_orders_box", "OM_Assault_1", "OM_March_1", "OM_Caution_1",
                          "OM_Defend_1", "OM_Smoke_1", "OM_Fire_1", "OM_deploy_1"})
        add(std::string("OrdersMenu\\") + b + ".bmp", 128, 32, false, 1);
    for (const char* b :
         {"NCO_Pic", "Comm_Pic", "View_Battle_Pic", "Inf_School_Pic", "Armor_School_Pic", "Basic_Train_Pic"})
        add(std::string("BasicTraining\\") + b + ".bmp", 256, 192, false, 0);
    add("Debriefing\\To_Main_Screen.bmp", 128, 32, false, 1);
    for (const char* side : {"Allied", "Axis"})
        for (const char* r : {"Major_Defeat", "Minor_Defeat", "Draw", "Minor_Victory", "Major_Victory"})
            add(std::string("Debriefing\\") + side + "_" + r + ".bmp", 256, 64, false, 0);
    add("SoldierDetail\\Stats_Field.bmp", 256, 64);
    add("SoldierDetail\\Surrender_Icon.bmp", 32, 32, false, 1);
    for (const char* b : {"whitebox", "Arty_Support_Swap", "Air_Support_Swap", "Briefing_Popup"})
        add(std::string("Editor\\") + b + ".bmp", 128, 64, false, 1);
    for (const char* m : {"A_Purple_Heart", "A_Army_Comm", "A_Bronze_Star", "A_Silver_Star", "A_DSC", "A_MOH",
                          "G_Wound_Medal", "G_IronCross_2", "G_IronCross_1", "G_Inf_Assault_Badge",
                          "G_German_Cross", "G_Knights_Cross"})
        add(std::string("Medals\\") + m + ".bmp", 64, 96, false, 1);
    for (const char* m : {"Mini_PH", "Mini_ArmyC", "Mini_BS", "Mini_SS", "Mini_DSC", "Mini_MOH", "Mini_WB",
                          "Mini_IC2", "Mini_IC1", "Mini_AB", "Mini_GC", "Mini_KC"})
        add(std::string("Medals\\") + m + ".bmp", 32, 16, false, 1);
    for (const char* army : {"us", "h", "ss", "fj"})
        for (const char* rank : {"pvt", "cpl", "sgt", "ssgt", "msgt", "2lt", "1lt", "cpt"})
            add(std::string("Ranks\\") + army + "_" + rank + ".bmp", 32, 32, false, 1);
    // Textures the battle draws in 3D, kept under menus\ so both detail settings find them.
    for (const char* a :
         {"ArrowTextureBlue", "ArrowTextureRed", "ArrowTextureYellow", "ArrowTextureGreen",
          "ArrowTextureLtGreen", "ArrowTextureOrange", "ArrowTextureBlack", "ArrowTextureGrey"})
        add(std::string(a) + ".bmp", 64, 64, false, 1);
    add("Arti_Target.bmp", 64, 64, false, 1);
    add("bayonet_cursor.bmp", 32, 32, true, 1);
    return v;
}
}  // namespace

const std::uint8_t* PixelGlyph(unsigned char c)
{
    if (c < 32 || c > 126) return kBlank;
    return kGlyphs[c - 32];
}

const std::vector<FontStyle>& DemoFonts()
{
    static const std::vector<FontStyle> fonts = {{"Times_AA_14", false}, {"Cornerstone_AA_14", true}};
    return fonts;
}

bool WriteDemoFont(const std::filesystem::path& root, const FontStyle& style)
{
    // 95 cells of 14 x 14 with a 1-pixel gap: 34 to a row of 512, 3 rows.
    constexpr int kStep = kGlyphCell + 1, kPerRow = 512 / kStep;
    Canvas c(512, 64);
    std::string list = "; glyph boxes: +<character> left top right bottom (right and bottom exclusive)\n";
    for (int code = 32; code <= 126; ++code)
    {
        const int i = code - 32;
        const int x0 = (i % kPerRow) * kStep, y0 = (i / kPerRow) * kStep;
        const std::uint8_t* rows = PixelGlyph(static_cast<unsigned char>(code));
        // Ink doubled, one blank column left; every box has the same top and height.
        for (int ry = 0; ry < 7; ++ry)
            for (int rx = 0; rx < 5; ++rx)
                if (rows[ry] & (0x10 >> rx))
                    c.Fill(x0 + 2 + rx * 2, y0 + ry * 2, x0 + 2 + rx * 2 + (style.bold ? 3 : 2),
                           y0 + ry * 2 + 2, 255, 255, 255);
        list += "+" + std::string(1, static_cast<char>(code)) + " " + std::to_string(x0) + " " +
                std::to_string(y0) + " " + std::to_string(x0 + kGlyphCell) + " " +
                std::to_string(y0 + kGlyphCell) + "\n";
    }
    const std::filesystem::path folder = root / "menus" / "Fonts";
    return WriteFile(folder / (std::string(style.name) + ".bmp"), Bmp24(c.w, c.h, c.rgb)) &&
           WriteFile(folder / (std::string(style.name) + ".txt"),
                     std::vector<std::uint8_t>(list.begin(), list.end()));
}

const std::vector<InterfacePicture>& DemoInterfacePictures()
{
    static const std::vector<InterfacePicture> pictures = BuildPictures();
    return pictures;
}

bool WriteDemoInterface(const std::filesystem::path& root)
{
    bool ok = true;
    for (const InterfacePicture& p : DemoInterfacePictures())
    {
        if (p.state < 0)
        {
            ok = WriteCanvas(root, p.path, Canvas(p.width, p.height)) && ok;
            continue;
        }
        ok = WriteCanvas(root, p.path, Picture(p)) && ok;
    }
    // The target's alpha: a ring.
    Canvas mask(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
            if (d2 < 30 * 30 && d2 > 20 * 20) mask.Put(x, y, 255, 255, 255);
        }
    ok = WriteCanvas(root, "menus\\Arti_TargetMASK.bmp", mask) && ok;
    for (const FontStyle& f : DemoFonts()) ok = WriteDemoFont(root, f) && ok;
    return ok;
}

}  // namespace demodata
