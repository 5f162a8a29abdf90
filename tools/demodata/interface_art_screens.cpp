// The screens' backgrounds: the words of every choice beside the buttons
// that show only while pressed, captions for every switch, dial, field and
// list, framed panels where lists and texts go, and each screen's title, all
// at the rectangles the screens lay their gadgets out in.
#include "demodata/interface_art_parts.h"

namespace demodata::style
{
namespace
{
art::Typesetter& Type()
{
    return art::Typesetter::Get();
}

void Words(Canvas& c, std::string_view text, int x, int midY, int pixels, Rgb colour = kCream,
           Align align = Align::Left)
{
    art::Label(c, text, x, midY, Caption(pixels, colour, align));
}

void Note(Canvas& c, std::string_view text, int x, int baseline, Rgb colour = kCreamDim,
          Align align = Align::Left, int pixels = 12)
{
    art::TextStyle s = Caption(pixels, colour, align);
    s.face = Face::Sans;
    Type().Draw(c, text, x, baseline, s);
}

// A heading at any place: stencil capitals, fitted to `maxWidth`.
void Stencil(Canvas& c, std::string_view text, int x, int midY, int pixels, int maxWidth,
             Align align = Align::Left, Rgb colour = kCream)
{
    art::TextStyle s = Heading(pixels, colour, align);
    s.pixels = Type().Fit(text, maxWidth, s);
    art::Label(c, text, x, midY, s);
}

void TitleAt(Canvas& c, std::string_view title, std::string_view subtitle, int x, int y, int width)
{
    c.FillBlend({x, y, x + width, y + 52}, kOliveDark, 170);
    c.Fill({x, y + 52, x + width, y + 54}, kKhakiDark);
    Stencil(c, title, x + 12, y + 26, 32, width - 24);
    if (!subtitle.empty()) Note(c, subtitle, x + 12, y + 72, kCreamDim, Align::Left, 14);
}

// The steps the back and go-on cables take on every screen.
void BackCable(Canvas& c, const Rect& r, std::string_view label = "BACK")
{
    CableSocket(c, r, label, false);
}

// Several short lines of help, top to bottom.
void HelpLines(Canvas& c, int x, int baseline, std::initializer_list<std::string_view> lines, int step = 17,
               Rgb colour = kCreamDim)
{
    for (std::string_view l : lines)
    {
        Note(c, l, x, baseline, colour, Align::Left, 13);
        baseline += step;
    }
}
}  // namespace

void MainMenuBackground(Canvas& c)
{
    Board(c, 11);
    TitleAt(c, "HALBRINTH", "Field manual of the 1944 campaign", 22, 24, 470);
    // The version text is written in black at the top right.
    Paper(c, {792, 20, 1004, 44}, 3);
    const int tops[5] = {217, 308, 400, 493, 586};
    const char* names[5] = {"PLAY", "BASIC TRAINING", "MULTIPLAYER", "OPTIONS", "EDITOR"};
    const char* notes[5] = {"Battles, operations and campaigns", "Five schools for new soldiers",
                            "Two players over the network", "Picture, sound and camera",
                            "Build a battle of your own"};
    for (int i = 0; i < 5; ++i)
    {
        const Rect button{148, tops[i], 199, tops[i] + 31};
        c.FillBlend({132, tops[i] - 12, 492, tops[i] + 58}, kOliveDark, 90);
        RedButton(c, button, false);
        Stencil(c, names[i], 214, tops[i] + 12, 30, 270);
        Note(c, notes[i], 216, tops[i] + 46, kCreamDim, Align::Left, 14);
    }
    Note(c, "Press a red button to choose.", 148, 188, kCream, Align::Left, 14);
    // The preview's frame.
    c.Fill({504, 108, 924, 546}, kOliveDark);
    c.Frame({504, 108, 924, 546}, kBrass, 2);
    BackCable(c, {31, 660, 108, 739}, "QUIT");
}

void ScenarioSelectionBackground(Canvas& c)
{
    Board(c, 12);
    TitleAt(c, "SCENARIO SELECTION", "", 530, 24, 470);
    // The list and its arrows.
    Paper(c, {542, 121, 906, 454}, 4);
    Words(c, "SCENARIOS - click one to choose it", 542, 110, 13);
    ArrowButton(c, {468, 142, 489, 187}, true, false);
    ArrowButton(c, {468, 197, 489, 242}, false, false);
    // The side.
    Words(c, "YOUR SIDE", 180, 96, 18, kCream, Align::Right);
    Note(c, "click to change", 180, 128, kCreamDim, Align::Right);
    // Experience of both sides.
    Words(c, "ALLIED TROOPS", 125, 226, 13, kCream, Align::Centre);
    Words(c, "AXIS TROOPS", 357, 229, 13, kCream, Align::Centre);
    // Realism: the dial, its four switches, speed.
    Words(c, "REALISM", 150, 372, 16, kCream, Align::Right);
    Note(c, "share of the four", 150, 396, kCreamDim, Align::Right);
    Note(c, "rules below switched on", 150, 411, kCreamDim, Align::Right);
    Words(c, "GAME SPEED", 364, 333, 12, kCream, Align::Centre);
    // The dial with every rule off and the normal speed have no pictures of their own.
    // The dial in place, so its words lie where the screen shows them.
    Canvas speed(85, 69);
    RealismGauge(c, 0, {163, 308, 315, 452});
    SpeedGauge(speed, 1);
    c.Paste(speed, 322, 344);
    const int switchTops[4] = {445, 506, 568, 632};
    const char* rules[4] = {"No morale", "No variation", "Enemy always on map", "Hold all locations to win"};
    for (int i = 0; i < 4; ++i)
    {
        RedButton(c, {343, switchTops[i], 394, switchTops[i] + 31}, false);
        Words(c, rules[i], 334, switchTops[i] + 15, 14, kCream, Align::Right);
    }
    // Aim adjustment: the digit is written right-aligned at the gadget's right
    // edge (360), so the paper reaches past it and is centred on the digit.
    Paper(c, {336, 693, 376, 716}, 5);
    Words(c, "AIM ADJUSTMENT", 320, 706, 13, kCream, Align::Right);
    PlusMinusButton(c, {327, 728, 350, 745}, false, false);
    PlusMinusButton(c, {362, 728, 385, 745}, true, false);
    // Game kind: battle chosen (the operation and campaign pictures light their own word).
    Words(c, "GAME KIND", 473, 505, 13);
    GameKindPlate(c, {473, 515, 881, 578}, 0);
    // Time limit and new or saved game.
    Words(c, "TIME LIMIT", 528, 624, 13, kCream, Align::Centre);
    DialFace(c, {474, 633, 583, 737}, "15", "MINUTES");
    Words(c, "NEW OR SAVED GAME", 746, 630, 13, kCream, Align::Centre);
    TwoWaySwitch(c, {676, 640, 817, 705}, "NEW GAME", "SAVED GAME", 0);
    // Where the editor's battles and the kept operations are found.
    Note(c, "saved: your own battles,", 746, 722, kCreamDim, Align::Centre, 11);
    Note(c, "operations and campaigns", 746, 736, kCreamDim, Align::Centre, 11);
    // Map, task force, back.
    Words(c, "MAP", 947, 526, 15, kCream, Align::Centre);
    CableSocket(c, {906, 537, 989, 621}, "", true);
    Words(c, "TASK FORCE", 949, 643, 15, kCream, Align::Centre);
    CableSocket(c, {908, 655, 991, 739}, "", true);
    BackCable(c, {32, 657, 109, 736});
}

void OptionsBackground(Canvas& c)
{
    Board(c, 13);
    TitleAt(c, "OPTIONS", "Picture, sound and camera", 22, 24, 380);
    // Left column: picture.
    c.FillBlend({40, 150, 470, 640}, kOliveDark, 80);
    // The orders menu's row stands clear of the back cable and its word.
    c.FillBlend({190, 645, 470, 710}, kOliveDark, 80);
    Words(c, "PICTURE", 56, 166, 18);
    Words(c, "VIEW DISTANCE", 56, 205, 14);
    PlusMinusButton(c, {204, 198, 227, 215}, false, false);
    Paper(c, {236, 183, 302, 210}, 6);
    PlusMinusButton(c, {311, 198, 334, 215}, true, false);
    Note(c, "metres before men are drawn simpler", 56, 240);
    Words(c, "TEXTURE DETAIL", 56, 262, 14);
    Words(c, "FULL", 176, 288, 13, kCream, Align::Right);
    LampSlot(c, {182, 280, 228, 297});
    Words(c, "LOW", 294, 288, 13, kCream, Align::Right);
    LampSlot(c, {300, 280, 346, 297});
    const std::pair<int, const char*> left[3] = {
        {344, "TREES"}, {398, "UNIT MARKERS"}, {453, "CASUALTY MARKS"}};
    for (auto [top, name] : left)
    {
        Words(c, name, 56, top + 8, 14);
        LampSlot(c, {300, top, 346, top + 17});
    }
    Words(c, "BATTLE SCREEN", 56, 545, 18);
    Words(c, "JUMP MAP", 56, 590, 14);
    Note(c, "the small map at the top right", 56, 614);
    LampSlot(c, {299, 582, 345, 599});
    Words(c, "ORDERS MENU", 196, 667, 12);
    Note(c, "opens when a group is chosen", 198, 694);
    LampSlot(c, {299, 661, 345, 678});
    // Right column: sound and camera.
    c.FillBlend({560, 150, 990, 440}, kOliveDark, 80);
    Words(c, "SOUND", 700, 166, 18);
    Words(c, "MUSIC", 580, 187, 14);
    LampSlot(c, {794, 179, 840, 196});
    Words(c, "UNIT SOUNDS", 580, 235, 14);
    LampSlot(c, {794, 227, 840, 244});
    Words(c, "BATTLE AMBIENCE", 580, 280, 14);
    const std::pair<int, const char*> amb[3] = {{306, "Birds"}, {349, "Distant gunfire"}, {390, "None"}};
    for (auto [top, name] : amb)
    {
        Words(c, name, 600, top + 8, 14);
        LampSlot(c, {top == 349 ? 794 : 795, top, top == 349 ? 840 : 841, top + 17});
    }
    c.FillBlend({560, 500, 990, 700}, kOliveDark, 80);
    Words(c, "CAMERA", 580, 516, 18);
    Words(c, "LOWEST HEIGHT", 580, 552, 14);
    PlusMinusButton(c, {667, 581, 690, 598}, false, false);
    Paper(c, {696, 566, 762, 593}, 7);
    PlusMinusButton(c, {769, 581, 792, 598}, true, false);
    Words(c, "HIGHEST HEIGHT", 580, 635, 14);
    PlusMinusButton(c, {667, 665, 690, 682}, false, false);
    Paper(c, {698, 649, 764, 676}, 8);
    PlusMinusButton(c, {769, 665, 792, 682}, true, false);
    Note(c, "A ticked box is on; click a box to change it.", 420, 740, kCream, Align::Left, 14);
    BackCable(c, {31, 660, 108, 739});
}

void MultiplayerBackground(Canvas& c)
{
    Board(c, 14);
    TitleAt(c, "MULTIPLAYER", "Two players, one host and one who joins", 22, 24, 520);
    Words(c, "HOST OR JOIN", 700, 160, 18, kCream, Align::Right);
    Note(c, "Left: host a game here.", 700, 196, kCreamDim, Align::Right, 14);
    Note(c, "Right: join a game at an address.", 700, 214, kCreamDim, Align::Right, 14);
    Note(c, "click the switch to change", 700, 240, kCreamDim, Align::Right, 13);
    Words(c, "YOUR NAME", 347, 400, 18);
    Paper(c, {345, 413, 670, 465}, 9);
    Note(c, "click the field to type, up to 10 letters", 347, 484);
    Words(c, "HOST ADDRESS", 347, 603, 18);
    Paper(c, {345, 616, 670, 668}, 10);
    Note(c, "the host's address (yours is shown while hosting)", 347, 687);
    Words(c, "PROCEED", 949, 643, 15, kCream, Align::Centre);
    CableSocket(c, {908, 655, 991, 739}, "", true);
    BackCable(c, {33, 658, 110, 737});
}

namespace
{
void Lobby(Canvas& c, std::string_view title, std::string_view subtitle, bool host)
{
    Board(c, host ? 15 : 16);
    TitleAt(c, title, subtitle, 22, 24, 470);
    Words(c, "CHAT - type a line and press Enter", 179, 94, 14);
    Paper(c, {179, 104, 813, 146}, 11);
    Words(c, "MESSAGES", 350, 240, 14);
    Paper(c, {342, 250, 683, 525}, 12);
    for (int n = 1; n < 5; ++n) c.Fill({350, 250 + 50 * n - 5, 676, 250 + 50 * n - 4}, kKhakiDark);
    if (host)
    {
        HelpLines(c, 700, 300,
                  {"When the other player has", "joined, press Proceed to", "choose the scenario."});
        // The lobby writes this machine's addresses and port on the paper.
        Words(c, "THE OTHER PLAYER JOINS AT", 179, 568, 14);
        Paper(c, {179, 578, 813, 620}, 17);
        Words(c, "PROCEED", 949, 643, 15, kCream, Align::Centre);
        CableSocket(c, {908, 655, 991, 739}, "", true);
    }
    else
    {
        HelpLines(c, 700, 300,
                  {"Wait here: the host chooses", "the scenario, and you follow", "when the host goes on."});
    }
    BackCable(c, {33, 658, 110, 737});
}
}  // namespace

void HostLobbyBackground(Canvas& c)
{
    Lobby(c, "HOST LOBBY", "You host this game", true);
}

void JoinLobbyBackground(Canvas& c)
{
    Lobby(c, "JOIN LOBBY", "You joined a game", false);
}

void BasicTrainingBackground(Canvas& c)
{
    Board(c, 17);
    TitleAt(c, "BASIC TRAINING", "Learn the trade before the real thing", 22, 24, 470);
    const int tops[5] = {217, 308, 400, 493, 586};
    const char* names[5] = {"NCO SCHOOL", "COMMUNICATIONS", "THE BATTLEFIELD", "INFANTRY SCHOOL",
                            "ARMOR SCHOOL"};
    const char* notes[5] = {"Lead a squad: orders and movement", "Support fire, smoke and signals",
                            "Camera, jump map and the HUD", "Fire and cover, assault and defend",
                            "Tanks against guns and infantry"};
    for (int i = 0; i < 5; ++i)
    {
        c.FillBlend({132, tops[i] - 12, 492, tops[i] + 58}, kOliveDark, 90);
        RedButton(c, {148, tops[i], 199, tops[i] + 31}, false);
        Stencil(c, names[i], 214, tops[i] + 12, 28, 270);
        Note(c, notes[i], 216, tops[i] + 46, kCreamDim, Align::Left, 14);
    }
    Note(c, "Press a red button to start a school.", 148, 188, kCream, Align::Left, 14);
    c.Fill({502, 104, 922, 542}, kOliveDark);
    c.Frame({502, 104, 922, 542}, kBrass, 2);
    BackCable(c, {32, 662, 109, 741});
}

void TaskForceBackground(Canvas& c)
{
    Board(c, 18);
    TitleAt(c, "TASK FORCE", "Buy the groups you take into battle", 22, 24, 470);
    Words(c, "AVAILABLE", 140, 118, 16);
    Note(c, "left click buys, right click shows", 140, 134, kCreamDim, Align::Left, 11);
    Paper(c, {138, 141, 428, 473}, 13);
    Note(c, "cost", 365, 134, kCreamDim, Align::Right, 11);
    Note(c, "no.", 395, 134, kCreamDim, Align::Right, 11);
    ArrowButton(c, {480, 159, 501, 204}, true, false);
    ArrowButton(c, {480, 214, 501, 259}, false, false);
    Words(c, "CHOSEN", 609, 118, 16);
    Note(c, "left click returns", 609, 134, kCreamDim, Align::Left, 11);
    Paper(c, {607, 141, 896, 473}, 14);
    Note(c, "cost", 834, 134, kCreamDim, Align::Right, 11);
    Note(c, "no.", 864, 134, kCreamDim, Align::Right, 11);
    ArrowButton(c, {536, 159, 557, 204}, true, false);
    ArrowButton(c, {536, 214, 557, 259}, false, false);
    Words(c, "SIDE SHOWN", 515, 300, 12, kCream, Align::Centre);
    // The chosen group's particulars.
    Words(c, "GROUP DETAILS", 256, 542, 14);
    Paper(c, {254, 560, 614, 714}, 15);
    c.Fill({290, 600, 463, 601}, kKhakiDark);
    ArrowButton(c, {178, 585, 199, 630}, true, false);
    ArrowButton(c, {178, 640, 199, 685}, false, false);
    // On the baseline of the count the screen writes at (348, 585).
    Note(c, "men:", 346, 592, kInk, Align::Right, 10);
    // Points, reset, start, back.
    Words(c, "PURCHASE POINTS", 832, 582, 13, kCream, Align::Right);
    Paper(c, {700, 598, 840, 622}, 16);
    Words(c, "RESET", 726, 650, 13, kCream, Align::Centre);
    RedButton(c, {699, 662, 753, 716}, false);
    Words(c, "START", 949, 643, 15, kCream, Align::Centre);
    CableSocket(c, {908, 655, 991, 739}, "", true);
    BackCable(c, {32, 657, 109, 736});
}

void DebriefingBackground(Canvas& c)
{
    Board(c, 19);
    Stencil(c, "DEBRIEFING", 512, 40, 30, 400, Align::Centre);
    // The two result words are written over these plates, the pictures below them.
    Paper(c, {130, 80, 432, 120}, 20);
    Paper(c, {577, 83, 879, 123}, 21);
    Words(c, "ALLIED", 116, 140, 14);
    Words(c, "AXIS", 553, 142, 14);
    c.Fill({116, 154, 475, 346}, kOliveDark);
    c.Fill({553, 156, 915, 354}, kOliveDark);
    // The victory text and its arrows.
    Words(c, "REPORT", 172, 404, 14);
    Paper(c, {166, 414, 865, 584}, 22);
    ArrowButton(c, {107, 451, 128, 496}, true, false);
    ArrowButton(c, {107, 506, 128, 551}, false, false);
    // The tallies: numbers end at 217 and 585, their words start at 225 and 593.
    Paper(c, {150, 622, 880, 728}, 23);
    c.Fill({586, 626, 588, 724}, kKhakiDark);
    // Save, the result video, the soldier records and continue.
    Words(c, "SAVE", 947, 476, 13, kCream, Align::Centre);
    RedButton(c, {920, 486, 974, 540}, false);
    // Beside its socket: the gap above it is too narrow to tell which button a word names.
    Words(c, "FILM", 902, 598, 13, kCream, Align::Right);
    CableSocket(c, {906, 556, 989, 640}, "", true);
    Words(c, "CONTINUE", 940, 750, 14, kCream, Align::Centre);
    CableSocket(c, {908, 655, 991, 739}, "", true);
    CableSocket(c, {32, 657, 109, 736}, "", false);
    Words(c, "SOLDIER", 70, 624, 14, kCream, Align::Centre);
    Words(c, "RECORDS", 70, 643, 14, kCream, Align::Centre);
}

void SoldierRecordsBackground(Canvas& c)
{
    Board(c, 20);
    Stencil(c, "SOLDIER RECORDS", 330, 52, 30, 420);
    Note(c, "Choose a group below; on your own side choose a medal", 332, 84, kCreamDim, Align::Left, 14);
    Note(c, "with the arrows and click a man's medal column to award it.", 332, 101, kCreamDim, Align::Left,
         14);
    Words(c, "SIDE", 818, 115, 13, kCream, Align::Right);
    // Medal, its arrows and the number left.
    Words(c, "MEDAL", 131, 38, 13);
    c.Fill({131, 47, 301, 193}, kOliveDark);
    c.Frame({129, 45, 303, 195}, kBrass, 2);
    ArrowButton(c, {89, 81, 107, 114}, true, false);
    ArrowButton(c, {89, 126, 107, 159}, false, false);
    // Column heads of the rows.
    const int head = 252;
    Note(c, "RANK", 163, head, kCream, Align::Left, 11);
    Note(c, "NAME", 320, head, kCream, Align::Left, 11);
    Note(c, "MEDALS", 435, head, kCream, Align::Left, 11);
    // The last bar is the second skill, the man's aim with his weapon.
    const char* bars[7] = {"HLTH", "SKILL", "MORL", "EXP", "LEAD", "STAM", "AIM"};
    for (int i = 0; i < 7; ++i) Note(c, bars[i], 558 + 29 * i, head, kCream, Align::Centre, 9);
    Note(c, "MEN", 775, head, kCream, Align::Right, 11);
    Note(c, "VEH", 820, head, kCream, Align::Right, 11);
    Note(c, "GUNS", 877, head, kCream, Align::Right, 11);
    c.Fill({163, 262, 898, 470}, kOliveDark);
    ArrowButton(c, {89, 298, 110, 343}, true, false);
    ArrowButton(c, {89, 353, 110, 398}, false, false);
    Words(c, "GROUPS", 60, 507, 13);
    // The group's particulars and weapons.
    Paper(c, {187, 583, 548, 738}, 24);
    ArrowButton(c, {141, 604, 162, 649}, true, false);
    ArrowButton(c, {141, 659, 162, 704}, false, false);
    Words(c, "WEAPONS", 655, 580, 13);
    Paper(c, {651, 590, 946, 724}, 25);
    ArrowButton(c, {577, 606, 598, 651}, true, false);
    ArrowButton(c, {577, 661, 598, 706}, false, false);
    CableSocket(c, {32, 657, 109, 736}, "", false);
    Words(c, "BACK", 70, 643, 15, kCream, Align::Centre);
}

void EditorBackground(Canvas& c)
{
    Board(c, 21);
    Stencil(c, "SCENARIO EDITOR", 26, 24, 18, 280);
    // Category switches above the lists.
    const char* cats[3] = {"SQUADS", "TEAMS", "TANKS, GUNS"};
    const int catLeft[3] = {67, 149, 230};
    for (int i = 0; i < 3; ++i)
    {
        // The lamp lights over the switch when its category is shown: the word goes above it.
        LampSlot(c, {catLeft[i], 56, catLeft[i] + 62, 78});
        Words(c, cats[i], catLeft[i] + 31, 47, 11, kCream, Align::Centre);
    }
    Words(c, "AVAILABLE - click adds to reserve", 67, 90, 11);
    Paper(c, {67, 98, 292, 218}, 26);
    ArrowButton(c, {26, 120, 44, 153}, true, false);
    ArrowButton(c, {26, 165, 44, 198}, false, false);
    Words(c, "RESERVE - click moves one to the force", 67, 246, 11);
    Paper(c, {67, 257, 292, 427}, 27);
    ArrowButton(c, {26, 332, 44, 365}, true, false);
    ArrowButton(c, {26, 377, 44, 410}, false, false);
    Words(c, "reserve cost", 200, 451, 11, kCream, Align::Right);
    // The costs are written right-aligned at x 291 from the line's top: the
    // papers sit round them with room on every side.
    Paper(c, {205, 446, 299, 467}, 28);
    Words(c, "FORCE - in the battle; right click returns", 67, 481, 11);
    Paper(c, {67, 492, 292, 664}, 29);
    ArrowButton(c, {26, 567, 44, 600}, true, false);
    ArrowButton(c, {26, 612, 44, 645}, false, false);
    Words(c, "force cost", 200, 686, 11, kCream, Align::Right);
    Paper(c, {205, 681, 299, 702}, 30);
    Words(c, "PURCHASE POINTS", 180, 711, 10);
    Paper(c, {180, 721, 256, 741}, 31);
    // Side and support.
    Words(c, "SIDE", 324, 58, 12);
    const char* sides[2] = {"ALLIED", "AXIS"};
    for (int i = 0; i < 2; ++i)
    {
        const Rect r{324, 67 + 35 * i, 454, 94 + 35 * i};
        c.Fill(r, kOliveDark);
        c.Bevel(r, kOliveLight, kNight);
        CentredWords(c, r, sides[i], Caption(14, kCream));
    }
    Words(c, "SUPPORT", 317, 172, 14);
    // Short enough to stay readable in the width the Axis names cover.
    const char* support[9] = {"Light arty", "Med. arty",  "Heavy arty", "Rockets", "Naval guns",
                              "Strafing",   "Lt bombers", "Dive bomb.", "Hv bomb."};
    const int rows[9] = {192, 213, 234, 256, 277, 298, 319, 340, 361};
    for (int k = 0; k < 9; ++k)
    {
        art::TextStyle label = Caption(10, kCream);
        label.face = Face::Sans;
        // Inside the rectangle the Axis names are drawn over, so no Allied ink shows beside them.
        label.pixels = Type().Fit(support[k], 54, label);
        Type().Draw(c, support[k], 324, rows[k] + 13, label);
        PlusMinusButton(c, {387, rows[k], 410, rows[k] + 17}, true, false);
        PlusMinusButton(c, {410, rows[k], 433, rows[k] + 17}, false, false);
        Slate(c, {436, rows[k] + 1, 454, rows[k] + 16});
    }
    Words(c, "SUPPLY", 317, 437, 14);
    const char* supply[3] = {"Good", "Limited", "Poor"};
    for (int i = 0; i < 3; ++i)
    {
        Words(c, supply[i], 395, 462 + 36 * i, 13, kCream, Align::Right);
        LampSlot(c, {403, 454 + 36 * i, 449, 471 + 36 * i});
    }
    Words(c, "WEATHER", 317, 640, 13);
    const char* weather[5] = {"Clear", "Rain", "Lt fog", "Hv fog", "Night"};
    for (int i = 0; i < 5; ++i)
    {
        LampSlot(c, {317 + 47 * i, 657, 363 + 47 * i, 674});
        Note(c, weather[i], 340 + 47 * i, 690, kCream, Align::Centre, 11);
    }
    Words(c, "BRIEFINGS", 468, 728, 13, kCream, Align::Right);
    LampSlot(c, {476, 719, 522, 736});
    // The map and its tools.
    // The map tools: each lights up when chosen.
    Words(c, "VICTORY LOCATIONS - click the map", 562, 14, 10);
    const char* tools[6] = {"A1", "A2", "X1", "X2", "N1", "N2"};
    for (int i = 0; i < 6; ++i)
    {
        const Rect r{562 + 37 * i, 24, 590 + 37 * i, 52};
        LampSlot(c, r);
        CentredWords(c, r, tools[i], Caption(11, kCreamDim));
    }
    // Territory is where a side's groups deploy: the map shows no groups of its own.
    Words(c, "TERRITORY - drag: where groups deploy", 994, 14, 10, kCream, Align::Right);
    const char* land[3] = {"A", "X", "N"};
    for (int i = 0; i < 3; ++i)
    {
        const Rect r{870 + 44 * i, 25, 898 + 44 * i, 53};
        LampSlot(c, r);
        CentredWords(c, r, land[i], Caption(11, kCreamDim));
    }

    c.Fill({473, 59, 1006, 592}, kOliveDark);
    c.Frame({471, 57, 1008, 594}, kBrass, 2);
    // What the map needs first; the world's picture covers this once one is chosen.
    Stencil(c, "MAP", 740, 250, 40, 400, Align::Centre);
    HelpLines(c, 560, 300,
              {"NEW lists the worlds: pick one to start a battle of your own.",
               "LOAD lists the shipped scenarios, SAVED your own ones.", "",
               "Then paint each side's territory and place the victory",
               "locations with the tools above: A Allied, X Axis, N neutral;",
               "1 a major location, 2 a minor one."},
              20, kCream);
    // Files.
    Words(c, "FILES", 606, 606, 12);
    Paper(c, {606, 615, 927, 717}, 32);
    ArrowButton(c, {568, 638, 586, 671}, true, false);
    ArrowButton(c, {568, 683, 586, 716}, false, false);
    const std::pair<int, const char*> files[4] = {{620, "NEW"}, {651, "SAVED"}, {681, "LOAD"}, {710, "SAVE"}};
    for (auto [top, name] : files) WordButton(c, {943, top, 997, top + 22}, name, false);
    WordButton(c, {26, 722, 80, 744}, "EXIT", false);
}

void MapPanelPicture(Canvas& c)
{
    // The bottom panel of the map preview (0, 570)-(1024, 768).
    c.Fill({0, 0, c.Width(), c.Height()}, kOlive);
    c.Grain({0, 0, c.Width(), c.Height()}, 5, 22);
    c.Fill({0, 0, c.Width(), 3}, kOliveDark);
    Stencil(c, "MAP", 30, 30, 26, 150);
    Words(c, "BRIEFING", 222, 30, 14);
    Paper(c, {222, 41, 954, 159}, 33);
    ArrowButton(c, {141, 55, 162, 100}, true, false);
    ArrowButton(c, {141, 111, 162, 156}, false, false);
    CableSocket(c, {33, 110, 110, 189}, "", false);
    Words(c, "BACK", 71, 96, 15, kCream, Align::Centre);
}

void MessageWindow(Canvas& c, bool cancel)
{
    // 250 x 150 at (387, 309): the text field (410, 329)-(614, 405), the button below.
    c.Fill({0, 0, 250, 150}, kKhakiDark);
    c.Frame({0, 0, 250, 150}, kInk, 2);
    c.Fill({4, 4, 246, 146}, kOlive);
    c.Grain({4, 4, 246, 146}, 4, cancel ? 40 : 41);
    Slate(c, {21, 18, 229, 98});
    if (cancel) WordButton(c, {75, 110, 169, 135}, "CANCEL", false);
}

void SaveWindow(Canvas& c)
{
    // 351 x 130 at (337, 319): the name (369, 381)-(658, 404), Cancel and Finish below.
    c.Fill({0, 0, 351, 130}, kKhakiDark);
    c.Frame({0, 0, 351, 130}, kInk, 2);
    c.Fill({4, 4, 347, 126}, kOlive);
    c.Grain({4, 4, 347, 126}, 4, 42);
    // The debriefing saves forces here and the editor a scenario: one title for both.
    Stencil(c, "SAVE UNDER A NAME", 175, 22, 18, 320, Align::Centre);
    Note(c, "Name (letters, digits, blanks) - click to type", 32, 56, kCream, Align::Left, 12);
    Slate(c, {32, 62, 321, 85});
    WordButton(c, {59, 95, 153, 120}, "CANCEL", false);
    WordButton(c, {200, 95, 294, 120}, "FINISH", false);
}

void BriefingPopupPicture(Canvas& c)
{
    // 625 x 505 at (199, 131).
    c.Fill({0, 0, 625, 505}, kKhakiDark);
    c.Frame({0, 0, 625, 505}, kInk, 2);
    c.Fill({4, 4, 621, 501}, kOlive);
    c.Grain({4, 4, 621, 501}, 4, 43);
    Stencil(c, "BRIEFINGS", 312, 26, 24, 500, Align::Centre);
    Words(c, "ALLIED", 20, 70, 14);
    Note(c, "click to type", 20, 92, kCreamDim);
    Slate(c, {91, 59, 576, 227});
    Words(c, "AXIS", 20, 302, 14);
    Note(c, "click to type", 20, 324, kCreamDim);
    Slate(c, {91, 291, 576, 459});
    WordButton(c, {369, 470, 463, 495}, "CANCEL", false);
    WordButton(c, {486, 470, 580, 495}, "FINISH", false);
}

void BattleBriefingPicture(Canvas& c)
{
    // 522 x 250 at (251, 259): the text (269, 297)-(756, 465), OK below.
    c.Fill({0, 0, 522, 250}, kKhakiDark);
    c.Frame({0, 0, 522, 250}, kInk, 2);
    c.Fill({4, 4, 518, 246}, kOlive);
    c.Grain({4, 4, 518, 246}, 4, 44);
    Stencil(c, "BRIEFING", 261, 20, 18, 400, Align::Centre);
    Slate(c, {18, 38, 505, 206});
    Note(c, "The battle waits while you read.", 20, 236, kCreamDim, Align::Left, 12);
}

void SurrenderBoxPicture(Canvas& c)
{
    // 200 x 100 at (412, 284): Charge (423, 348)-(491, 376), Surrender (534, 348)-(602, 375).
    c.Fill({0, 0, 200, 100}, kKhakiDark);
    c.Frame({0, 0, 200, 100}, kInk, 2);
    c.Fill({4, 4, 196, 96}, kOlive);
    Stencil(c, "GIVE UP?", 100, 22, 20, 180, Align::Centre);
    Note(c, "Fight on, or surrender the battle.", 100, 48, kCream, Align::Centre, 11);
    WordButton(c, {11, 64, 79, 92}, "FIGHT ON", false);
    WordButton(c, {122, 64, 190, 91}, "SURRENDER", false);
}

void OrdersBox(Canvas& c, bool deploy)
{
    // 110 x 184 (or 211) at (50, 50); rows of markers at (68, 61 + ...) with the hit rows.
    c.Fill({0, 0, c.Width(), c.Height()}, kKhakiDark);
    c.Frame({0, 0, c.Width(), c.Height()}, kInk, 2);
    c.Fill({3, 3, c.Width() - 3, c.Height() - 3}, kKhaki);
    const int rows[7] = {61, 90, 118, 147, 175, 204, 232};
    const char* names[7] = {"Assault", "March", "Caution", "Defend", "Smoke", "Fire", "Deploy"};
    const char* keys[7] = {"Z", "X", "C", "V", "B", "N", "M"};
    for (int i = 0; i < (deploy ? 7 : 6); ++i)
    {
        const int y = rows[i] - 50;
        c.Fill({18, y, 35, y + 18}, kKhakiDark);
        c.Frame({18, y, 35, y + 18}, kInk, 1);
        art::Label(c, names[i], 39, y + 9, Caption(13, kInk));
        art::Label(c, keys[i], 104, y + 9, Caption(11, kRed, Align::Right));
        if (i) c.Fill({9, y - 3, 101, y - 2}, kKhakiDark);
    }
}

void LogoPicture(Canvas& c, std::string_view big, std::string_view small)
{
    Board(c, 60);
    const int mid = c.Height() / 2;
    Stencil(c, big, c.Width() / 2, mid - c.Height() / 12, c.Height() / 5, c.Width() * 9 / 10, Align::Centre);
    Note(c, small, c.Width() / 2, mid + c.Height() / 8, kCreamDim, Align::Centre,
         std::max(8, c.Height() / 16));
}

}  // namespace demodata::style
