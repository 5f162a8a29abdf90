#pragma once
// The task-force purchase screen: between the choice of a battle and the
// battle itself. Groups move between a player's available list (the reserve)
// and the chosen list (the force), bought with purchase points. Start writes
// both players' lists back into the roster, builds the battle, waits for the
// data-loaded barrier (and in a network game first for the task-force
// barrier), fades out, requests the deployment phase and pushes the battle
// screen.
//
// What the screen needs of the program comes through TaskForceLinks (an
// empty link: start_battle itself, no console lines, no sound). Main thread
// only; the Set* calls come from the turn engine's event handlers.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "sai/group_list.h"
#include "ui/font.h"
#include "ui/game_window.h"

struct TaskForceLinks
{
    // Builds the battle from the scenario named in the options record.
    std::function<bool(const std::string& scenario)> startBattle;
    // Runs the scenario's console lines, in order.
    std::function<void()> consoleLines;
    // Where Back leads: the scenario selection, basic training, the multiplayer screen.
    std::function<GameWindowClass*(int gameKind, bool network)> backTarget;
};
void SetTaskForceLinks(TaskForceLinks links);

// The task-force screen's CurrentScreenId.
inline constexpr std::int32_t SCREEN_TASK_FORCE = 11;

class TaskForceScreen : public GameWindowClass
{
public:
    static constexpr int kVisibleRows = (473 - 141) / 17;
    static constexpr int kRowHeight = 17;
    static constexpr int kMaxChosen = 20;

    TaskForceScreen();
    ~TaskForceScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    void SetTaskForcesReady() { taskForcesReady = true; }
    void SetDataLoadedReady() { dataLoadedReady = true; }
    // The other player's lists and points. A list naming a type outside the
    // group table, a count of 0 or less, more than 20 chosen groups, or a cost
    // above the scenario's points plus the initial force is refused: false,
    // and nothing is taken. Before this machine's screen has loaded (and so
    // read the scenario's forces) the lists are held and true returned; Load
    // hands them to the program's sink again, and a refusal then ends the game.
    bool SetRemoteTaskForce(const SAI::GroupList& available, const SAI::GroupList& chosen,
                            std::int32_t points);
    void OnConnectionLost();

    void CopyFromRoster(int skipIndex);
    void WriteBackToRoster();
    void UpdateStartButton();
    void ShowGroupDetails(std::int32_t groupType);
    void BuildThumbnails();
    void RenderLists();

    // The list actions of a click, by list row on screen (0-18).
    void BuyRow(int row);
    void ReturnRow(int row);
    void ScrollAvailable(int by);
    void ScrollChosen(int by);
    void Reset();
    void ShowOtherSide();

    static bool IsAcceptableTaskForce(const SAI::GroupList& available, const SAI::GroupList& chosen,
                                      std::int32_t points, std::int32_t allowance);

    float transitionTimer = 1.0f;
    std::int32_t transition = -1;
    bool taskForcesReady = false;
    bool dataLoadedReady = false;
    bool connectionLost = false;
    bool remoteRefused = false;
    // The other player's force held until Load (see SetRemoteTaskForce).
    bool remotePending = false;
    SAI::GroupList pendingAvailable, pendingChosen;
    std::int32_t pendingPoints = 0;
    // The scenario file Load could not find; the next Update tells the player (then empty).
    std::string missingScenario;
    std::int32_t shownPlayer = 0;
    HB_Util::RefPtr<HB_Util::Font> listFont;
    std::array<SAI::GroupList, 3> availableLists;
    std::array<SAI::GroupList, 3> chosenLists;

    static std::array<std::int32_t, 3> purchasePoints;
    static std::int32_t availableScroll, chosenScroll;
    static bool startRequested;
    static std::int32_t selectedGroupType;
    static bool loadPending;
    static std::map<std::int32_t, std::int32_t> thumbnailIndex;

private:
    int LocalIndex() const;
    bool Network() const;
    int RowUnderMouse(int gadget, int scroll, int size) const;
    void SelectFirstGroup();
};

TaskForceScreen& TheTaskForceScreen();

// The insignia picture state of a group row's unit code (the current state for others).
std::int32_t InsigniaState(std::int32_t unitCode, std::int32_t current);
