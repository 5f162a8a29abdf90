#pragma once
// The scenario editor's state apart from its screen: the group lists of both
// sides, support counters, supply, weather, purchase points, the map tools
// over the sector map, the victory and briefing texts, and the scenario file
// as the editor writes and reads it. The screen draws this and turns clicks
// into these calls; tests drive it directly.
//
// The document edits the sector map through the map manager it is given (the
// program's one in the game); it never owns it. Group rows are indices into
// Group_data_base; without that table no group can be listed.
//
// Errors: the file functions return false and leave a message for the player
// in `message` ("Unable to open ..."); a read that fails changes nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sai/group_list.h"

namespace SAI
{
class CMapManager;
}

// The two briefing texts, owned by the briefing pop-up for the program's
// lifetime. Typing goes into the edit copies; Finish keeps them, Cancel drops them.
struct BriefingTexts
{
    static constexpr std::size_t kMaxLength = 256;
    // Every printable character but '"', which the scenario file cannot carry.
    static bool IsAllowedCharacter(char c);
    // Cut to 256 characters, refused characters left out.
    static std::string Clean(std::string_view text);

    void BeginEdit();
    // One typed character into the field (0 Allied, 1 Axis); false when refused or full.
    bool Type(int field, char c);
    void Finish();
    void Cancel();

    std::string text[2];
    std::string editing[2];
};

// The sector grid of a world's map: 36 x 36 for every world.
bool GetWorldSectorSize(std::string_view worldPath, int& columns, int& rows);

class EditorDocument
{
public:
    static constexpr int kSides = 2;
    static constexpr int kCategories = 3;
    static constexpr int kSupportKinds = 9;
    static constexpr int kCounterMax = 99;
    static constexpr int kMapSectors = 36;
    // Map rectangle on the screen (left, top, right, bottom).
    static constexpr int kMapLeft = 473, kMapTop = 59, kMapRight = 1006, kMapBottom = 592;
    static constexpr int kMapPixels = kMapRight - kMapLeft + 1;  // 534
    // What a file may ask for: more would only be garbage or a hang.
    static constexpr int kMaxFileGroups = 280;
    static constexpr int kMaxFileSectors = kMapSectors * kMapSectors;
    // The battle's flag table holds 40 locations.
    static constexpr int kMaxVictoryLocations = 40;
    // Below the reader's 998-character line with the key.
    static constexpr std::size_t kMaxVictoryText = 900;
    static constexpr int kVictoryTexts = 10;

    // `briefing` is the briefing pop-up's pair of texts (TheBriefingTextScreen().texts in the game).
    EditorDocument(SAI::CMapManager& map, BriefingTexts& briefing);
    EditorDocument(const EditorDocument&) = delete;
    EditorDocument& operator=(const EditorDocument&) = delete;

    // The visit's start: a fresh empty map, lists from the group table, counters,
    // supply and weather 0, no world, no victory texts. Side, category, tool,
    // ground condition and purchase points keep their values.
    void Load();

    // --- groups ---
    static int RowSide(int row);      // 0 Allied, 1 Axis; -1 outside the table
    static int RowCategory(int row);  // 0, 1, 2; -1 outside the table
    static int RowKey(int row);       // -1 outside the table
    void AddAvailableGroupType(int row);
    bool AddReserveGroup(int row);
    bool AddForceGroup(int row);
    // Click rules: a reserve row moves one group to the force; a force row one back.
    bool MoveReserveToForce(int row);
    bool MoveForceToReserve(int row);
    bool RemoveReserveGroup(int row);
    void ClearGroupLists();
    int GetReserveCount(int side) const;
    int GetForceCount(int side) const;
    int GetReserveCost(int side) const;
    int GetForceCost(int side) const;
    const std::vector<int>& Available(int side, int category) const;
    const SAI::GroupList& Reserve(int side, int category) const;
    const SAI::GroupList& Force(int side, int category) const;

    // --- counters ---
    void ClearSupportCounters();
    bool StepSupport(int side, int kind, int delta);  // false when it would leave 0-99
    // The purchase-points field's text; digits only, the value kept by ToInt.
    void SetPurchasePointsText(int side, std::string_view text);

    // --- map ---
    // The world path "models\world\<name>.wld" for a plain name; false otherwise.
    // Picking a world empties the map, the locations and both briefings.
    bool PickWorld(std::string_view worldName);
    bool WorldLoaded() const { return !world_path.empty(); }
    // Screen pixel to sector; false outside the map rectangle.
    static bool MouseToSector(int mouseX, int mouseY, int& column, int& row);
    // Tools 0-5; a second click with the same tool clears. A 41st location is refused.
    bool PlaceVictoryLocation(int column, int row);
    bool ToggleVictoryLocation(int column, int row, int holder, int points);
    // Tools 6-8, once per sector entered (the last painted cell).
    bool PaintTerritory(int column, int row);
    int CountVictoryLocations() const;

    // --- file ---
    bool IsSidePlayable(int side) const;
    bool SideControlsTerritory(int side) const;
    // The four checks in order; false with the message of the first that fails.
    bool CheckBeforeSave(std::string& failure) const;
    // "game\\save\\custombattles\\<name>.scn" for a plain name (cut at its last
    // '.'); an existing file is replaced only through a temporary one.
    static std::string ScenarioPath(std::string_view name);
    bool WriteScenario(std::string_view name);
    // The bytes WriteScenario writes (CR LF line ends).
    std::string ScenarioText(std::string_view name) const;
    bool ReadScenario(std::string_view path);
    bool LoadDefaultVictoryTexts();

    // The state kept across visits and the module state.
    int current_side = 0;
    int category = 0;
    int map_tool = 0;
    int ground_condition = 0;
    int purchase_points[kSides] = {0, 0};
    int supply_status[kSides] = {0, 0};
    int weather = 0;
    int support[kSides][kSupportKinds] = {};
    std::string world_path;
    std::array<std::string, kVictoryTexts> victory_texts;
    BriefingTexts& briefing;
    int last_painted[3] = {-1, -1, -1};
    std::string message;  // the last failure for the player

private:
    SAI::GroupList& ReserveList(int side, int category);
    SAI::GroupList& ForceList(int side, int category);

    SAI::CMapManager& map_;
    std::vector<int> available_[kSides * kCategories];
    SAI::GroupList reserve_[kSides * kCategories];
    SAI::GroupList force_[kSides * kCategories];
};
