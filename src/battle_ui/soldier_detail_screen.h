#pragma once
// The soldier records after a battle: one side at a time, a row of group
// icons (at most 20 a side; further groups are not shown), the selected
// group's insignia, thumbnail, texts, its men eight rows at a time (guns and
// vehicles are not listed) with rank, medals, condition, attribute bars and
// kills, and its weapons. On the local player's own side a click on a man's
// medal column awards the medal chosen with the selector (kind 5 - selector;
// selector 0 awards nothing) out of the side's pool, to the man shown in that
// row, and sends the award to the other machine. Back returns to the
// debriefing. The battle data is read, never changed but by an award.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "ui/font.h"
#include "ui/game_window.h"

class soldier;
class full_group;

class SoldierDetailScreen : public GameWindowClass
{
public:
    static constexpr int visibleRows = (477 - 262) / 26;
    static constexpr int kMaxGroupButtons = 20;

    SoldierDetailScreen();
    ~SoldierDetailScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    void BuildGroupButtons();
    void BuildRowGadgets();
    void BuildThumbnails();
    void ShowSide(int side);
    void SetGroupButtonState(int position, bool selected);
    void SelectGroup(int position);
    void FillSoldierList();
    void ShowGroupDetails(std::int32_t groupType);
    void DrawSoldierRows();
    // The white bar filled from the bottom to v / 999 of the row's height.
    void SetBarLevel(int value);
    // The man shown in row `row` of the selected group, or null.
    soldier* ManInRow(int row) const;
    // The side whose records are shown (-1 when the roster has no such player).
    int ShownSide() const;

    struct GroupButton
    {
        std::int32_t slot = -1;
        HB_Util::RefPtr<HB_UI::Gadget> gadget;
    };
    struct WeaponEntry
    {
        HB_Util::RefPtr<HB_Util::Bitmap> picture;
        std::int32_t count = 0;
    };

    float transitionTimer = 1.0f;
    std::int32_t transition = -1;
    std::int32_t medalSelector = 0;
    std::int32_t shownPlayer = 0;
    HB_Util::RefPtr<HB_Util::Font> titleFont;
    HB_Util::RefPtr<HB_Util::Bitmap> rowField, whiteBar, capturedIcon;
    std::array<HB_Util::RefPtr<HB_Util::Bitmap>, 12> medalPictures, medalMinis;
    std::array<std::array<GroupButton, kMaxGroupButtons>, 2> groupButtons;
    std::vector<HB_Util::RefPtr<HB_UI::Gadget>> rankGadgets;
    std::vector<HB_UI::Button*> rowButtons;  // owned by the gadget list
    std::int32_t selectedGroupButton = -1;
    std::array<HB_Util::RefPtr<HB_Util::Bitmap>, 2> grenadePictures;
    std::map<std::int32_t, HB_Util::RefPtr<HB_Util::Bitmap>> weaponPictures;
    std::map<std::int32_t, WeaponEntry> groupWeapons;
    std::map<std::int32_t, std::int32_t> thumbnailIndex;
    std::int32_t soldierScroll = 0;
    std::int32_t menCount = 0;
    std::int32_t weaponScroll = 0;
    std::int32_t selectedGroupSlot = -1;
    std::int32_t selectedGroupType = -1;
};

SoldierDetailScreen& TheSoldierDetailScreen();

// The rank picture state (1-32, 0 none) of a man of `side` with `rank` in a
// group of `unitCode`.
std::int32_t RankPictureState(int side, int rank, std::int32_t unitCode);
// The bar's top for a value on the 0-999 scale: a value below 0 empties the bar
// (the bottom), one of 1000 or more fills it (the top).
std::int32_t BarTop(int top, int bottom, int value);
