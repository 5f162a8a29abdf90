/*
 * Shows one side's groups, the men and weapons of the selected group and the medals that can be
 * awarded. Load creates the gadgets and pictures, then ShowSide and SelectGroup fill them; later
 * clicks in HandleInput go through the same two methods. The side comes from shownPlayer through
 * the roster, and the group from selectedGroupSlot, so the lists are read from live scenario data
 * rather than from copies of the men. Soldier rows are drawn by hand in Render, and their position
 * in the group's list must match what FillSoldierList and ManInRow count. Leaving fades out first,
 * and Update then swaps in the debriefing screen.
 */
#include "battle_ui/soldier_detail_screen.h"

#include <algorithm>
#include <new>
#include <string>

#include "Net/battle_end.h"
#include "Net/net_manager.h"
#include "battle_ui/debriefing_screen.h"
#include "battle_ui/group_fields.h"
#include "battle_ui/task_force_screen.h"
#include "sai/player_manager.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"

namespace
{
// Index of the list link that joins the members of one group; every walk from first_soldier in
// this screen follows it.
constexpr int kGroupLink = 5;
// The name column runs from 320 to the medals at 435, less a gap.
constexpr float kNameWidth = 110.0f;
constexpr float kBarNumberScale = 0.6f;
// In the condition bar's place of a man killed in the battle.
constexpr const char* kKilledWord = "KIA";
// The values are gadget slots. HandleInput scans from 0 to kDescription, so a new clickable gadget
// must be numbered within that span.
enum Gadgets
{
    kSideSwitch = 0,
    kBack = 1,
    kMedalUp = 2,
    kMedalDown = 3,
    kSoldiersUp = 4,
    kSoldiersDown = 5,
    kTextUp = 6,
    kTextDown = 7,
    kWeaponsUp = 8,
    kWeaponsDown = 9,
    kNation = 10,
    kUnit = 11,
    kThumbnail = 12,
    kName = 13,
    kSecond = 14,
    kMembers = 15,
    kDescription = 16,
};
// Group row words of the columns the screen reads.
constexpr int kThumbnailWord = group_row::kKey, kUnitCodeWord = group_row::kPoints + 2,
              kIconWord = group_row::kPoints + 3;
constexpr int kWeaponPictureWord = weapon_row::kPicture;

constexpr const char* kRankNames[8] = {"pvt", "cpl", "sgt", "ssgt", "msgt", "2lt", "1lt", "cpt"};
// The order fixes the picture states: set s and rank r give state 1 + 8 * s + r, which
// RankPictureState must match.
constexpr const char* kRankSets[4] = {"us_", "h_", "ss_", "fj_"};
// First index is the side. The medal at place i has kind 5 - i in the scenario's counts, so the
// first in a row is kind 5 and the last is kind 0.
constexpr const char* kMedalLarge[2][6] = {
    {"A_Purple_Heart", "A_Army_Comm", "A_Bronze_Star", "A_Silver_Star", "A_DSC", "A_MOH"},
    {"G_Wound_Medal", "G_IronCross_2", "G_IronCross_1", "G_Inf_Assault_Badge", "G_German_Cross",
     "G_Knights_Cross"}};
constexpr const char* kMedalSmall[2][6] = {
    {"Mini_PH", "Mini_ArmyC", "Mini_BS", "Mini_SS", "Mini_DSC", "Mini_MOH"},
    {"Mini_WB", "Mini_IC2", "Mini_IC1", "Mini_AB", "Mini_GC", "Mini_KC"}};

// Gives null for a negative type or when the data base is not loaded, so callers test the row and
// not the data base.
const group_row* RowOf(std::int32_t type)
{
    return Group_data_base && type >= 0 ? Group_data_base->at(type) : nullptr;
}
const weapon_row* WeaponRowOf(std::int32_t row)
{
    return Weapon_data_base && row >= 0 ? Weapon_data_base->at(row) : nullptr;
}

HB_UI::Button* MakeButton(const char* picture, std::uint32_t flags, const HB_UI::Rect& rect,
                          const char* click)
{
    auto* b = new HB_UI::Button();
    b->SetStateImage(1, picture, flags);
    b->SetRect(rect);
    b->SetClickSound(click);
    return b;
}

HB_Util::Bitmap* LoadPicture(const std::string& file)
{
    return new HB_Util::Bitmap(file, 0);
}

// 0-999 bar colours: a rise blue, a fall red, unchanged green.
void ChangeColour(std::int32_t change, HB_Util::Bitmap& bar)
{
    const bool up = change > 0, down = change < 0;
    bar.red = down ? 200 : 0;
    bar.green = up || down ? 0 : 150;
    bar.blue = up ? 255 : 0;
}
}  // namespace

// Picks the state of a rank gadget; 0 is the blank one, used for unknown ranks, sides and unit
// codes. Side 0 has a single set, so rank 3 gives 4. On side 1 the unit code chooses the set: rank
// 3 with code 12002 gives 17 + 3 = 20.
std::int32_t RankPictureState(int side, int rank, std::int32_t unitCode)
{
    if (rank < 0 || rank > 7) return 0;
    if (side == 0) return rank + 1;
    if (side != 1) return 0;
    switch (unitCode)
    {
        case 12000:
        case 12001:
            return 9 + rank;
        case 12002:
        case 12003:
            return 17 + rank;
        case 12004:
        case 12005:
            return 25 + rank;
        default:
            return 0;
    }
}

// Gives the y at which a bar's fill begins; y grows downwards, so a higher value gives a smaller
// result. With top 263 and bottom 287, value 999 gives 263 and 499 gives 287 - 11 = 276. The
// division truncates, so at this height a value below 42 still shows an empty bar.
std::int32_t BarTop(int top, int bottom, int value)
{
    // Below 0 nothing is left (an empty bar); 1000 and over fill it.
    if (value < 0) return bottom;
    if (value >= 1000) return top;
    return bottom - value * (bottom - top) / 999;
}

SoldierDetailScreen& TheSoldierDetailScreen()
{
    static SoldierDetailScreen screen;
    return screen;
}

SoldierDetailScreen::SoldierDetailScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

SoldierDetailScreen::~SoldierDetailScreen() = default;

// Answers -1 without a roster. That value must not be used as an array index, which is why the
// methods here test for 0 or 1 first.
int SoldierDetailScreen::ShownSide() const
{
    const SAI::CPlayerManager* roster = SAI::current_player_manager;
    return roster ? roster->GetPlayerSide(shownPlayer) : -1;
}

void SoldierDetailScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    titleFont = HB_Util::Font::Load("Cornerstone_AA_14");
    thumbnailIndex.clear();
    weaponPictures.clear();
    groupWeapons.clear();
    medalSelector = 0;
    transitionTimer = 1.0f;
    // -1 means no change of screen is pending; the timer is not counted down until Back sets this
    // to 1.
    transition = -1;

    SetBackground(0, "SoldierDetail\\Soldier_Detail_Screen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_UI::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    const SAI::CPlayerManager* roster = SAI::current_player_manager;
    shownPlayer = roster ? roster->GetLocalPlayerIndex() : 0;

    auto* sideSwitch = new HB_UI::Switch();
    sideSwitch->SetStateImage(0, "Gizmos\\Side_Selection_0.bmp", 8);
    sideSwitch->SetStateImage(1, "Gizmos\\Side_Selection_1.bmp", 8);
    sideSwitch->SetRect({828, 34, 927, 197});
    sideSwitch->SetClickSound("ClickA.wav");
    sideSwitch->SetState(ShownSide() == 1 ? 1 : 0);
    SetGadget(sideSwitch, kSideSwitch);
    HB_UI::Button* back = MakeButton("Gizmos\\A_cable_1.bmp", 8, {32, 657, 109, 736}, "ClickD.wav");
    back->SetStateImage(2, "Gizmos\\A_cable_1.bmp", 8);
    back->SetHoverSound("highbeep.wav");
    SetGadget(back, kBack);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_1.bmp", 0, {89, 81, 107, 114}, "ClickB.wav"), kMedalUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_1.bmp", 0, {89, 126, 107, 159}, "ClickB.wav"), kMedalDown);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_2.bmp", 0, {89, 298, 110, 343}, "ClickD.wav"), kSoldiersUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_2.bmp", 0, {89, 353, 110, 398}, "ClickD.wav"), kSoldiersDown);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_2.bmp", 0, {141, 604, 162, 649}, "ClickD.wav"), kTextUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_2.bmp", 0, {141, 659, 162, 704}, "ClickD.wav"), kTextDown);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_2.bmp", 0, {577, 606, 598, 651}, "ClickD.wav"), kWeaponsUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_2.bmp", 0, {577, 661, 598, 706}, "ClickD.wav"), kWeaponsDown);
    // Makes a picture that follows the data instead of the mouse: its state is locked and one
    // image is given per possible state.
    auto picture = [](std::initializer_list<const char*> files, const HB_UI::Rect& rect)
    {
        auto* g = new HB_UI::Gadget();
        g->SetStateCount(static_cast<int>(files.size()));
        int i = 0;
        for (const char* f : files) g->SetStateImage(i++, f, 0);
        g->SetRect(rect);
        g->stateLocked = true;
        g->SetState(0);
        return g;
    };
    SetGadget(picture({"Gizmos\\Star_BW.bmp", "Gizmos\\Cross_BW.bmp"}, {189, 585, 223, 621}), kNation);
    SetGadget(picture({"Gizmos\\Army_BW.bmp", "Gizmos\\AB_BW.bmp", "Gizmos\\Ranger_BW.bmp",
                       "Gizmos\\Heer_BW.bmp", "Gizmos\\Ost_BW.bmp", "Gizmos\\SS_BW.bmp", "Gizmos\\FJ_BW.bmp"},
                      {480, 583, 544, 621}),
              kUnit);
    // Starts with the blank state 0 alone; BuildThumbnails adds one state per group type from 1
    // upwards.
    auto* thumbnail = new HB_UI::Gadget();
    thumbnail->SetStateCount(1);
    thumbnail->SetRect({397, 623, 545, 736});
    thumbnail->stateLocked = true;
    thumbnail->SetState(0);
    SetGadget(thumbnail, kThumbnail);
    SetGadget(MakeGroupField({226, 586, 478, 602}, 0), kName);
    SetGadget(MakeGroupField({266, 598, 398, 613}, 0), kSecond);
    SetGadget(MakeGroupField({283, 608, 300, 623}, 1), kMembers);
    SetGadget(MakeGroupField({191, 626, 396, 733}, 0), kDescription);

    rowButtons.clear();
    // These buttons carry no picture. They lie over the medal column of each row, 435 to 543,
    // which is exactly six medals at 18 apiece, so a click on a man's medals is what awards one.
    for (int i = 0; i < visibleRows; ++i)
    {
        auto* b = new HB_UI::Button();
        b->SetRect({435, 262 + 26 * i, 543, 287 + 26 * i});
        rowButtons.push_back(b);
        AddGadget(b);
    }
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 6; ++i)
        {
            // Both sides share one array, six places each: place 2 of side 1 is at 8.
            medalPictures[static_cast<std::size_t>(6 * s + i)] =
                LoadPicture(std::string("Medals\\") + kMedalLarge[s][i] + ".bmp");
            if (HB_Util::Bitmap* b = medalPictures[static_cast<std::size_t>(6 * s + i)].Get())
            {
                b->DestRect = HB_UI::Rect{131, 47, 301, 193};
                b->TilesDirty = true;
            }
            medalMinis[static_cast<std::size_t>(6 * s + i)] =
                LoadPicture(std::string("Medals\\") + kMedalSmall[s][i] + ".bmp");
        }
    rowField = LoadPicture("SoldierDetail\\Stats_Field.bmp");
    if (rowField)
    {
        rowField->DestRect = HB_UI::Rect{0, 0, 735, 26};
        rowField->TilesDirty = true;
    }
    whiteBar = LoadPicture("Editor\\WhiteBox.bmp");
    capturedIcon = LoadPicture("SoldierDetail\\Surrender_Icon.bmp");

    // The order matters. SelectGroup fills the rank gadgets, looks up weapon pictures and shows a
    // thumbnail, so all three builders must have run, and ShowSide must have painted the icons
    // before one of them is marked as selected.
    BuildGroupButtons();
    BuildRowGadgets();
    BuildThumbnails();
    ShowSide(ShownSide());
    SelectGroup(0);
    weaponScroll = 0;
    StartFade(false, 0.4f);
    loaded = true;
}

void SoldierDetailScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    titleFont = nullptr;
    thumbnailIndex.clear();
    weaponPictures.clear();
    groupWeapons.clear();
    rowField = whiteBar = capturedIcon = nullptr;
    for (auto& p : medalPictures) p = nullptr;
    for (auto& p : medalMinis) p = nullptr;
    // Forgets slots and gadgets, so icons of the old scenario cannot be reached after the next
    // Load.
    for (auto& side : groupButtons)
        for (GroupButton& b : side) b = GroupButton{};
    rankGadgets.clear();
    rowButtons.clear();
    for (auto& p : grenadePictures) p = nullptr;
    soldierScroll = 0;
    // Without this the next SelectGroup would first repaint a button chosen in the earlier visit.
    selectedGroupButton = -1;
    selectedGroupSlot = selectedGroupType = -1;
}

void SoldierDetailScreen::BuildGroupButtons()
{
    int count[2] = {0, 0};
    if (!current_scenario) return;
    // Walks the scenario's slots in order and keeps a separate place counter per side, so each
    // side's icons stand side by side even when the groups are mixed in the scenario.
    for (int i = 0; i < current_scenario->group_count && i < kGroupSlots; ++i)
    {
        const full_group* g = get_group(i);
        if (!g) continue;
        const int s = g->side;
        const group_row* row = RowOf(g->row());
        // A group without a row has no icon and takes no place, so the places stay without gaps.
        if ((s != 0 && s != 1) || !row) continue;
        // The places hold 20 a side; a larger force from the scenario file shows its first 20.
        if (count[s] >= kMaxGroupButtons) continue;
        const int p = count[s]++;
        const std::string base =
            std::string(s == 0 ? "USGroupIcons\\" : "GEGroupIcons\\") + std::to_string(row->word[kIconWord]);
        auto* icon = new HB_UI::Gadget();
        icon->stateLocked = true;
        icon->SetStateCount(4);
        // States 0 and 1 are the plain and selected icon of a group in action, 2 and 3 the
        // selected and unselected icon of one that is not; SetGroupButtonState relies on this
        // order.
        icon->SetStateImage(0, base + ".bmp", 0);
        icon->SetStateImage(1, base + "_Y.bmp", 0);
        icon->SetStateImage(2, base + "_B.bmp", 0);
        icon->SetStateImage(3, base + "_R.bmp", 0);
        // Places are 46 apart, so the twentieth runs from 934 to 978 and still fits the 1024
        // width.
        icon->SetRect({60 + 46 * p, 517, 104 + 46 * p, 546});
        icon->SetState(0);
        AddGadget(icon);
        // Keeps the scenario slot next to the icon, because the place number alone no longer tells
        // which group it is.
        groupButtons[static_cast<std::size_t>(s)][static_cast<std::size_t>(p)] = GroupButton{i, icon};
    }
}

void SoldierDetailScreen::BuildRowGadgets()
{
    rankGadgets.clear();
    for (int i = 0; i < visibleRows; ++i)
    {
        HB_Util::RefPtr<HB_UI::Gadget> g = new HB_UI::Gadget();
        // One blank state and four sets of eight ranks.
        g->SetStateCount(33);
        for (int set = 0; set < 4; ++set)
            for (int r = 0; r < 8; ++r)
                g->SetStateImage(1 + 8 * set + r,
                                 std::string("Ranks\\") + kRankSets[set] + kRankNames[r] + ".bmp", 0);
        g->SetRect({163, 262 + 26 * i, 180, 288 + 26 * i});
        g->stateLocked = true;
        g->SetState(0);
        rankGadgets.push_back(g);
    }
    // Weapon slot 3 is shown with one picture per side, indexed by side, instead of the picture of
    // its weapon row.
    grenadePictures[0] = LoadPicture("Guns\\1001.bmp");
    grenadePictures[1] = LoadPicture("Guns\\12001.bmp");
    if (!current_scenario) return;
    for (int i = 0; i < current_scenario->soldier_count && i < kSoldierSlots; ++i)
    {
        const soldier* s = get_soldier(i);
        if (!s) continue;
        for (int w = 0; w < soldier::kWeaponSlotsCarried; ++w)
        {
            const int r = s->weapon_row(w);
            const weapon_row* row = WeaponRowOf(r);
            // Each weapon row is loaded once, however many men carry it. A negative row or one
            // missing from the data base gets no picture, and FillSoldierList then leaves it out
            // of the list unless it sits in slot 3.
            if (r < 0 || !row || weaponPictures.count(r)) continue;
            weaponPictures[r] =
                LoadPicture("Guns\\" + std::to_string(row->word[kWeaponPictureWord]) + ".bmp");
        }
    }
}

void SoldierDetailScreen::BuildThumbnails()
{
    HB_UI::Gadget* thumbnail = GetGadget(kThumbnail);
    if (!current_scenario) return;
    // Counts from 1 because state 0 is the blank thumbnail. Groups of the same type share a state,
    // so types 7, 7, 9 take states 1 and 2.
    int g = 1;
    for (int i = 0; i < current_scenario->group_count && i < kGroupSlots; ++i)
    {
        const full_group* group = get_group(i);
        if (!group) continue;
        const std::int32_t t = group->row();
        const group_row* row = RowOf(t);
        if (!row || thumbnailIndex.count(t)) continue;
        if (thumbnail)
        {
            // The state must exist before its image can be set, so the count grows first.
            thumbnail->SetStateCount(g + 1);
            thumbnail->SetStateImage(g, "Thumbnails\\" + std::to_string(row->word[kThumbnailWord]) + ".bmp",
                                     0);
        }
        thumbnailIndex[t] = g++;
    }
}

void SoldierDetailScreen::SetGroupButtonState(int p, bool selected)
{
    const int s = ShownSide();
    if (s < 0 || s > 1 || p < 0 || p >= kMaxGroupButtons) return;
    GroupButton& b = groupButtons[static_cast<std::size_t>(s)][static_cast<std::size_t>(p)];
    const full_group* g = b.slot >= 0 ? get_group(b.slot) : nullptr;
    if (!b.gadget || !g) return;
    // The group's status is read at each call, so the colour is right as of the last repaint and
    // does not change by itself.
    const bool inAction = g->status == GROUP_IN_ACTION;
    b.gadget->SetState(inAction ? (selected ? 1 : 0) : (selected ? 2 : 3));
}

void SoldierDetailScreen::ShowSide(int side)
{
    for (int s = 0; s < 2; ++s)
        for (GroupButton& b : groupButtons[static_cast<std::size_t>(s)])
        {
            // Places are filled without gaps, so the first empty one ends the side.
            if (!b.gadget) break;
            b.gadget->SetEnabled(s == side);
            b.gadget->SetHidden(s != side);
        }
    // Paints every icon of the side as unselected; the caller marks the chosen one afterwards.
    if (side == 0 || side == 1)
        for (int p = 0; p < kMaxGroupButtons &&
                        groupButtons[static_cast<std::size_t>(side)][static_cast<std::size_t>(p)].gadget;
             ++p)
            SetGroupButtonState(p, false);
}

void SoldierDetailScreen::SelectGroup(int p)
{
    const int s = ShownSide();
    if (s < 0 || s > 1 || p < 0 || p >= kMaxGroupButtons) return;
    const GroupButton& b = groupButtons[static_cast<std::size_t>(s)][static_cast<std::size_t>(p)];
    const full_group* g = b.slot >= 0 ? get_group(b.slot) : nullptr;
    // An empty place or a missing group leaves the present selection as it is.
    if (!b.gadget || !g) return;
    // Done while selectedGroupButton still holds the old place, otherwise two icons would stay
    // marked.
    if (selectedGroupButton >= 0) SetGroupButtonState(selectedGroupButton, false);
    SetGroupButtonState(p, true);
    selectedGroupButton = p;
    selectedGroupSlot = b.slot;
    selectedGroupType = g->row();
    // Both scrolls go back to the top before FillSoldierList, which reads soldierScroll to decide
    // which men get a rank picture.
    soldierScroll = 0;
    weaponScroll = 0;
    FillSoldierList();
    ShowGroupDetails(selectedGroupType);
}

// Finds the man behind a visible row by walking the group's list, counting in the same way as
// FillSoldierList and DrawSoldierRows. The three must keep the same skipping rule, or a medal
// would go to another man than the one shown. Gives null for a row below the last man.
soldier* SoldierDetailScreen::ManInRow(int rowIndex) const
{
    const full_group* g = selectedGroupSlot >= 0 ? get_group(selectedGroupSlot) : nullptr;
    if (!g || rowIndex < 0 || rowIndex >= visibleRows) return nullptr;
    int position = 0;
    // The rows list men only, so the walk skips guns and vehicles as the list does.
    for (soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (!s->is_man()) continue;
        if (position == soldierScroll + rowIndex) return s;
        ++position;
    }
    return nullptr;
}

void SoldierDetailScreen::FillSoldierList()
{
    const full_group* g = selectedGroupSlot >= 0 ? get_group(selectedGroupSlot) : nullptr;
    if (!g) return;
    menCount = 0;
    const group_row* row = RowOf(g->row());
    const std::int32_t unitCode = row ? row->word[kUnitCodeWord] : 0;
    const int side = ShownSide();
    // Blanks every row first, since a shorter group would otherwise keep the ranks of the one
    // before it.
    for (auto& r : rankGadgets) r->SetState(0);
    for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (!s->is_man()) continue;
        ++menCount;
        const int m = menCount - 1 - soldierScroll;
        if (m < 0) continue;
        // Stops at the first man below the window, so menCount is not the full strength but at
        // most one more than can be seen. That is enough for the scroll test: if 5 rows were
        // visible and 12 men listed, the count at scroll 0 would be 6, and 0 < 6 - 5 allows one
        // more step, after which the list is filled again.
        if (m >= visibleRows) break;
        // A man whose side differs from the shown one keeps the blank rank.
        if (s->side == side && m < static_cast<int>(rankGadgets.size()))
            rankGadgets[static_cast<std::size_t>(m)]->SetState(
                RankPictureState(side, s->facts.word[soldier_facts::kRank], unitCode));
    }

    groupWeapons.clear();
    // A second walk over the whole group. Unlike the first it takes in guns and vehicles and
    // ignores the scroll, so the weapon list covers everything the group carries.
    for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
        for (int w = 0; w < 4; ++w)
        {
            const int r = s->weapon_row(w);
            if (r < 0) continue;
            const weapon_row* wr = WeaponRowOf(r);
            const std::int32_t key = wr ? wr->word[weapon_row::kKey] : 0;
            // An ordinary weapon counts as one per carrier.
            int amount = 1;
            if (w == 3)
            {
                // Slot 3 counts pieces. Once entry 1 or 2 is above zero the amount is the sum of
                // entries 0, 1, 2 and 4, so 2, 1, 0 and 0 make 3; otherwise it stays 1.
                if (s->ammunition[3][1] > 0 || s->ammunition[3][2] > 0)
                    amount =
                        s->ammunition[3][0] + s->ammunition[3][1] + s->ammunition[3][2] + s->ammunition[3][4];
            }
            else if (key >= 12027 && key <= 12029)
            {
                // For these three keys the amount is the count in ammunition entry 2, plus one if
                // the weapon itself is loaded: 2 and a loaded weapon give 3. With none left and
                // nothing loaded it is 0, and the weapon drops out of the list below.
                amount = s->ammunition[w][2];
                if (w < 3 && s->carried_weapons[w] >= 0)
                    if (const weapon_instance* inst = get_weapon_instance(s->carried_weapons[w]);
                        inst && inst->loaded())
                        ++amount;
            }
            if (amount <= 0) continue;
            // Entries are keyed by weapon row, so the same weapon from several men is added up
            // under the picture found first.
            auto it = groupWeapons.find(r);
            if (it != groupWeapons.end())
            {
                it->second.count += amount;
                continue;
            }
            HB_Util::RefPtr<HB_Util::Bitmap> picture;
            if (w == 3)
                picture = grenadePictures[side == 1 ? 1 : 0];
            else if (auto p = weaponPictures.find(r); p != weaponPictures.end())
                picture = p->second;
            // No picture, no entry: the weapon is then missing from the count as well.
            if (!picture) continue;
            groupWeapons[r] = WeaponEntry{picture, amount};
        }
}

void SoldierDetailScreen::ShowGroupDetails(std::int32_t t)
{
    auto field = [this](int i) { return static_cast<HB_UI::TextEdit*>(GetGadget(i)); };
    const group_row* row = RowOf(t);
    // An unknown type clears the texts and the thumbnail; the nation and unit badges keep their
    // last state.
    if (!row)
    {
        if (HB_UI::Gadget* g = GetGadget(kThumbnail)) g->SetState(0);
        for (int i : {kName, kSecond, kMembers, kDescription})
            if (HB_UI::TextEdit* f = field(i)) f->SetText("", true);
        return;
    }
    // The thousands of the key tell the nation: 1003 gives 0 and the first badge, 12005 gives 11
    // and the second. Any other result leaves the badge unchanged.
    const std::int32_t nation = row->word[group_row::kKey] / 1000 - 1;
    if (HB_UI::Gadget* g = GetGadget(kNation))
    {
        if (nation == 0) g->SetState(0);
        if (nation == 11) g->SetState(1);
    }
    if (HB_UI::Gadget* g = GetGadget(kUnit)) g->SetState(InsigniaState(row->word[kUnitCodeWord], g->state));
    if (HB_UI::Gadget* g = GetGadget(kThumbnail))
    {
        // A type that got no thumbnail falls back to the blank state.
        const auto it = thumbnailIndex.find(t);
        g->SetState(it == thumbnailIndex.end() ? 0 : it->second);
    }
    if (HB_UI::TextEdit* f = field(kName)) f->SetText(group_row_name(t), true);
    if (HB_UI::TextEdit* f = field(kSecond)) f->SetText(group_row_second_text(t), true);
    if (HB_UI::TextEdit* f = field(kMembers)) f->SetText(std::to_string(row->member_count()), true);
    if (HB_UI::TextEdit* f = field(kDescription)) f->SetText(group_row_description(t), true);
}

bool SoldierDetailScreen::HandleInput(float dt)
{
    // Input is refused during a fade and while leaving, so a second click on Back cannot restart
    // the timer.
    if (IsFading() || transition >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    auto* description = static_cast<HB_UI::TextEdit*>(GetGadget(kDescription));
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    for (int i = 0; i <= kDescription; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || !g->clicked) continue;
        switch (i)
        {
            case kSideSwitch:
            {
                const int side = ShownSide();
                const int other =
                    roster && (side == 0 || side == 1) ? roster->FindPlayerBySide(1 - side) : -1;
                // A side with no player keeps the side shown.
                if (other < 0) break;
                // Must come before ShowSide and SelectGroup, since both work out the side from
                // shownPlayer.
                shownPlayer = other;
                soldierScroll = 0;
                medalSelector = 0;
                if (selectedGroupButton >= 0) SetGroupButtonState(selectedGroupButton, false);
                selectedGroupButton = -1;
                ShowSide(ShownSide());
                SelectGroup(0);
                break;
            }
            case kBack:
                transition = 1;
                // Slightly longer than the 0.4 fade, so the screen is swapped once the picture has
                // gone dark.
                transitionTimer = 0.45f;
                StartFade(true, 0.4f);
                break;
            case kMedalUp:
                // The selector runs round six places, so up from 0 goes to 5 and down from 5 goes
                // to 0.
                medalSelector = medalSelector == 0 ? 5 : medalSelector - 1;
                break;
            case kMedalDown:
                medalSelector = medalSelector == 5 ? 0 : medalSelector + 1;
                break;
            case kSoldiersUp:
                if (soldierScroll >= 1)
                {
                    --soldierScroll;
                    FillSoldierList();
                }
                break;
            case kSoldiersDown:
                // Relies on menCount as left by the last FillSoldierList, which is why each step
                // refills the list.
                if (soldierScroll < menCount - visibleRows)
                {
                    ++soldierScroll;
                    FillSoldierList();
                }
                break;
            case kTextUp:
                if (description && description->GetFirstLine() > 0)
                    description->SetFirstLine(description->GetFirstLine() - 1);
                break;
            case kTextDown:
                // Stops when the last line has come into view: 30 lines with 8 visible allow a
                // first line of 22 at most.
                if (description && description->GetFirstLine() <
                                       description->GetLineCount() - description->GetVisibleLineCount())
                    description->SetFirstLine(description->GetFirstLine() + 1);
                break;
            case kWeaponsUp:
                if (weaponScroll > 0) --weaponScroll;
                break;
            case kWeaponsDown:
                // Five weapons are drawn at a time, so 7 entries can be scrolled by 2. The cast to
                // int matters: with fewer than five entries an unsigned difference would wrap to a
                // huge limit.
                if (weaponScroll < static_cast<int>(groupWeapons.size()) - 5) ++weaponScroll;
                break;
            default:
                break;
        }
    }
    const int side = ShownSide();
    if (side == 0 || side == 1)
        for (int p = 0; p < kMaxGroupButtons; ++p)
        {
            const GroupButton& b = groupButtons[static_cast<std::size_t>(side)][static_cast<std::size_t>(p)];
            if (!b.gadget) break;
            if (b.gadget->clicked) SelectGroup(p);
        }

    // The award: own side, a medal chosen, a group selected.
    const int local = roster ? roster->GetLocalPlayerIndex() : 0;
    // Medals can be given only on the local player's own side. Selector 0 can be looked at but not
    // awarded, which leaves kinds 4 down to 0 for selectors 1 to 5.
    if (shownPlayer != local || medalSelector <= 0 || selectedGroupSlot < 0 || !current_scenario) return used;
    const int kind = 5 - medalSelector;
    for (int j = 0;
         j < visibleRows && j < static_cast<int>(rowButtons.size()) && soldierScroll + j < menCount; ++j)
    {
        // The row button tells only the row; ManInRow adds the scroll to find the man.
        if (!rowButtons[static_cast<std::size_t>(j)]->clicked) continue;
        soldier* man = ManInRow(j);
        if (!man) continue;
        const int t = man->side;
        // The stock is checked again for each man, because the award before it may have used up
        // the last medal.
        if ((t != 0 && t != 1) || current_scenario->medals_left(t, kind) < 1) continue;
        // Awarded here at once, then queued as a message when there is a turn engine. The man's
        // slot identifies him in both calls.
        current_scenario->award_medal(t, man->slot, kind, true);
        if (HB_Net::NetManager* engine = HB_Net::GetNetManager())
            engine->Enqueue(new (std::nothrow) HB_Net::MedalData(local, man->slot, kind));
    }
    return used;
}

void SoldierDetailScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    if (transition < 0) return;
    transitionTimer -= dt;
    if (transitionTimer > 0 || transition != 1) return;
    // Cleared before the swap, so a later Update cannot carry it out a second time.
    transition = -1;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    // The pop works only while this screen is on top, so it must come before the push.
    stack->PopScreenIfTop(this);
    stack->PushScreen(&TheDebriefingScreen(), 0);
}

// Takes the rectangle's present top and bottom as the full bar and then overwrites the top. The
// caller must set the full rectangle again before every bar, or each one would be measured inside
// the one before.
void SoldierDetailScreen::SetBarLevel(int value)
{
    if (!whiteBar) return;
    whiteBar->DestRect.top = BarTop(whiteBar->DestRect.top, whiteBar->DestRect.bottom, value);
    whiteBar->TilesDirty = true;
}

void SoldierDetailScreen::DrawSoldierRows()
{
    const full_group* g = selectedGroupSlot >= 0 ? get_group(selectedGroupSlot) : nullptr;
    if (!titleFont || !g) return;
    const int side = ShownSide();
    const int pictureSide = side == 1 ? 1 : 0;
    // The font's colour is shared by all texts of the screen, so code that changes it below puts
    // black back afterwards.
    titleFont->red = titleFont->green = titleFont->blue = 0;
    titleFont->alpha = 255;
    int position = 0;
    for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (!s->is_man()) continue;
        const int k = position++ - soldierScroll;
        if (k < 0) continue;
        if (k >= visibleRows) break;
        const int y = 262 + 26 * k;
        if (rowField)
        {
            rowField->DestRect = HB_UI::Rect{163, y, 898, y + 26};
            rowField->TilesDirty = true;
            rowField->Draw(0);
        }
        // The rank gadgets are not added to the window, so they are rendered here, after the row's
        // background that would otherwise cover them.
        if (k < static_cast<int>(rankGadgets.size())) rankGadgets[static_cast<std::size_t>(k)]->Render();
        {
            // A long name is drawn smaller rather than run into the medals at 435.
            const std::string_view name = s->facts.get_name();
            const float width = titleFont->GetTextWidth(name, 1.0f);
            // A name 220 wide is drawn at 0.5, and this is also the smallest scale, so a longer
            // one still runs past the column. The drop moves the smaller text down by half the
            // size it lost: with a widest glyph of 20 and scale 0.5 it is 5 pixels.
            const float scale = width > kNameWidth ? std::max(0.5f, kNameWidth / width) : 1.0f;
            const int drop =
                static_cast<int>((1.0f - scale) * static_cast<float>(titleFont->WidestGlyph) * 0.5f);
            titleFont->DrawText(name, 320, y + 3 + drop, scale, 0);
        }
        int x = 435;
        for (int i = 0; i < 6; ++i)
        {
            const int kind = 5 - i;
            if (s->facts.word[soldier_facts::kFirstMedal + kind] <= 0) continue;
            if (HB_Util::Bitmap* mini = medalMinis[static_cast<std::size_t>(6 * pictureSide + i)].Get())
            {
                mini->DestRect = HB_UI::Rect{x, y, x + 17, y + 27};
                mini->TilesDirty = true;
                mini->Draw(0);
            }
            // Moves on only for a medal the man has, so his medals stand together from the left.
            // Six of them end before the condition bar at 544.
            x += 18;
        }
        // Conditions 1, 2 and 3 become a full, half and quarter bar. Any other value gives 0,
        // which the loop below shows as the killed word.
        const int condition = s->condition == 1 ? 999 : s->condition == 2 ? 499 : s->condition == 3 ? 249 : 0;
        auto attribute = [&](int a) { return s->facts.word[soldier_facts::kFirstAttribute + a]; };
        struct Bar
        {
            int left, value;
            std::int32_t change;
            bool fixedGreen;
        };
        // Only the sign of change matters, for the colour. The condition bar passes -1 for
        // anything but condition 1 and so turns red, while the bar at 689 has no gain of its own
        // and stays green.
        const Bar bars[7] = {
            {544, condition, s->condition == 1 ? 0 : -1, false},
            {573, attribute(5), s->facts.word[soldier_facts::kFirstSkillGain], false},
            {602, attribute(1), s->facts.word[soldier_facts::kMedalGain], false},
            {631, attribute(2), s->facts.word[soldier_facts::kExperienceGain], false},
            {660, attribute(3), s->facts.word[soldier_facts::kPromotionGain], false},
            {689, attribute(4), 0, true},
            {718, attribute(6), s->facts.word[soldier_facts::kSecondSkillGain], false},
        };
        for (const Bar& b : bars)
        {
            // For a man out of action the icon takes the place of this one bar; the others are
            // still drawn.
            if (b.left == 602 && s->out_of_action)
            {
                if (capturedIcon)
                {
                    capturedIcon->DestRect = HB_UI::Rect{602, y + 1, 630, y + 25};
                    capturedIcon->TilesDirty = true;
                    capturedIcon->Draw(0);
                }
                continue;
            }
            if (!whiteBar) continue;
            whiteBar->DestRect = HB_UI::Rect{b.left, y + 1, b.left + 28, y + 25};
            SetBarLevel(b.value);
            ChangeColour(b.fixedGreen ? 0 : b.change, *whiteBar);
            whiteBar->Draw(0);
            if (b.left == 544 && b.value <= 0)
            {
                // Killed: the empty bar says nothing by itself, the word does.
                titleFont->red = 200;
                titleFont->green = titleFont->blue = 0;
                titleFont->DrawText(kKilledWord, b.left + 14, y + 7, kBarNumberScale, 2);
                titleFont->red = titleFont->green = titleFont->blue = 0;
                continue;
            }
            // The value itself, for a player who wants more than the bar's height:
            // white on the coloured fill, black on the paper above it.
            const int value = std::clamp(b.value, 0, 999);
            const std::int32_t ink = value >= 600 ? 255 : 0;
            titleFont->red = titleFont->green = titleFont->blue = ink;
            titleFont->DrawText(std::to_string(value / 10), b.left + 14, y + 7, kBarNumberScale, 2);
            titleFont->red = titleFont->green = titleFont->blue = 0;
        }
        // The combat record: men killed, officers killed, then the three vehicle-kill counters.
        auto kills = [&](int c) { return s->facts.word[soldier_facts::kFirstKills + c]; };
        // Counters 0 and 1 are added into one figure, 2 and 3 into another, and 4 stands alone; a
        // zero leaves its column empty.
        const int men = kills(0) + kills(1), vehicles = kills(2) + kills(3), third = kills(4);
        if (men > 0) titleFont->DrawText(std::to_string(men), 775, y + 10, 1.0f, 1);
        if (vehicles > 0) titleFont->DrawText(std::to_string(vehicles), 820, y + 10, 1.0f, 1);
        if (third > 0) titleFont->DrawText(std::to_string(third), 877, y + 10, 1.0f, 1);
    }
}

void SoldierDetailScreen::Render()
{
    GameWindowClass::Render();
    const int side = ShownSide();
    const int pictureSide = side == 1 ? 1 : 0;
    if (medalSelector >= 0 && medalSelector <= 5)
        if (HB_Util::Bitmap* b =
                medalPictures[static_cast<std::size_t>(6 * pictureSide + medalSelector)].Get())
            b->Draw(0);
    DrawSoldierRows();
    if (titleFont)
    {
        titleFont->red = titleFont->green = titleFont->blue = 0;
        titleFont->alpha = 255;
        // The selector counts places while the scenario counts kinds, hence 5 minus the selector.
        // Without a scenario or a valid side the figure is 0.
        const int left = current_scenario && (side == 0 || side == 1)
                             ? current_scenario->medals_left(side, 5 - medalSelector)
                             : 0;
        titleFont->DrawText(std::to_string(left), 145, 101, 0.8f, 2);
    }
    int j = 0, skipped = 0;
    for (const auto& [row, entry] : groupWeapons)
    {
        // Passes over the first weaponScroll entries, then up to five are drawn, 26 apart from y
        // 593.
        if (skipped++ < weaponScroll) continue;
        if (j >= 5) break;
        const int y = 593 + 26 * j++;
        if (entry.picture)
        {
            entry.picture->DestRect = HB_UI::Rect{655, y, 771, y + 18};
            entry.picture->TilesDirty = true;
            entry.picture->Draw(0);
        }
        if (titleFont)
        {
            titleFont->DrawText(weapon_row_name(row), 776, y + 2, 0.7f, 0);
            titleFont->DrawText(std::to_string(entry.count), 941, y + 2, 0.7f, 1);
        }
    }
    // Drawn last so that the fade covers the hand-drawn rows and texts as well as the gadgets.
    RenderFade();
}
