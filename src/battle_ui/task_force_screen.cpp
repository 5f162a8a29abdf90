/*
 * Lets a player trade groups between an available and a chosen list against purchase points before
 * a battle, then starts that battle. Load reads the scenario's forces into the roster and copies
 * them into working lists kept per player; clicks change only those copies, so the roster keeps
 * the initial force that Reset, ReturnRow and the check of a remote force compare with. The Start
 * click raises flags that Update works through one stage per call: write the lists back, build the
 * battle, fade out, push the battle screen. In a network game the local lists are sent as a
 * message, and the other player's force comes in through SetRemoteTaskForce, before or after Load.
 */
#include "battle_ui/task_force_screen.h"

#include <algorithm>

#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/setup_messages.h"
#include "battle_ui/group_fields.h"
#include "battle_ui/in_game_screen.h"
#include "platform/sys/path.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "ui/connection_lost.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/screens/game_screen.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"

// Indexed by player index like the two list arrays. There are three entries, which is why the
// methods reject or clamp an index outside 0 to 2.
std::array<std::int32_t, 3> TaskForceScreen::purchasePoints{};
// Index of the first list entry drawn. The scroll methods let it go no higher than the list size
// less kVisibleRows, and BuyRow pulls it back when the list shrinks.
std::int32_t TaskForceScreen::availableScroll = 0;
std::int32_t TaskForceScreen::chosenScroll = 0;
// Set by the Start click; Update begins the build only when taskForcesReady is set as well, then
// clears both.
bool TaskForceScreen::startRequested = false;
// The group type whose details are shown, or -1 when the shown player has no groups.
std::int32_t TaskForceScreen::selectedGroupType = -1;
// Holds the build back by one Update after the loading box is shown.
bool TaskForceScreen::loadPending = false;
// Maps a group type to its picture state in the thumbnail gadget. State 0 is never handed out, as
// it stands for no picture.
std::map<std::int32_t, std::int32_t> TaskForceScreen::thumbnailIndex;

namespace
{
// Hooks set from outside. Each is tested before it is called, so an empty one is allowed: the
// battle then starts through start_battle, and a missing backTarget means that no screen is
// pushed.
TaskForceLinks links;

// Gadget slots. HandleInput walks from 0 to kDescription, so kDescription must stay the highest
// number or the gadgets above it get no clicks.
constexpr int kSwitch = 0, kStart = 1, kBack = 2, kReset = 3, kAvailable = 4, kAvailableUp = 5,
              kAvailableDown = 6, kChosen = 7, kChosenUp = 8, kChosenDown = 9, kDescriptionUp = 10,
              kDescriptionDown = 11, kNation = 12, kInsignia = 13, kThumbnail = 14, kName = 15, kSecond = 16,
              kMembers = 17, kDescription = 18;
constexpr char kLoadingWorld[] = "Loading world...";
// The error convention's words for a file that cannot be opened.
constexpr char kUnableToOpenText[] = "Unable to open ";
constexpr char kWaitingForOther[] = "Waiting for other player";

// Can be null; callers test it and fall back to player 0, a local game or doing nothing.
SAI::CPlayerManager* Roster()
{
    return SAI::current_player_manager;
}
HB_Net::NetManager* Engine()
{
    return HB_Net::GetNetManager();
}
// Null when there is no group database, so callers must be ready to show a group without its name
// and texts.
const group_row* Row(std::int32_t type)
{
    return Group_data_base ? Group_data_base->at(type) : nullptr;
}
std::int32_t Price(std::int32_t type)
{
    return SAI::GroupList::GetGroupPrice(type);
}
// The row's columns as the screen reads them: key (nation and thumbnail), price, unit code.
constexpr int kThumbnailWord = group_row::kKey, kUnitCodeWord = group_row::kPoints + 2;

// State 0 gets no picture here; states 1 and 2 share one file when pressedImage is set. Load adds
// a separate state 3 picture to the Start button afterwards.
HB_UI::Button* MakeButton(const char* file, std::uint32_t bitmapFlags, bool pressedImage,
                          const HB_UI::Rect& rect)
{
    auto* b = new HB_UI::Button();
    b->SetState(0);
    b->SetStateImage(1, file, bitmapFlags);
    if (pressedImage) b->SetStateImage(2, file, bitmapFlags);
    b->SetRect(rect);
    b->SetClickSound("ClickD.wav");
    return b;
}
}  // namespace

void SetTaskForceLinks(TaskForceLinks l)
{
    links = std::move(l);
}

// A single object serves every visit, so its flags and lists outlive a visit and Load has to reset
// what must not carry over.
TaskForceScreen& TheTaskForceScreen()
{
    static TaskForceScreen screen;
    return screen;
}

TaskForceScreen::TaskForceScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

TaskForceScreen::~TaskForceScreen()
{
    listFont = nullptr;
}

// Not limited to 0 to 2, so code that uses the result as an array index has to check it first.
int TaskForceScreen::LocalIndex() const
{
    return Roster() ? Roster()->GetLocalPlayerIndex() : 0;
}

bool TaskForceScreen::Network() const
{
    return Roster() && Roster()->IsNetworkGame();
}

// The order matters: saved players are read before the local index and side are used, the gadgets
// exist before they are filled, and the scenario's forces are in the roster before the thumbnails
// and working lists are made from them. A second call while loaded does nothing.
void TaskForceScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = SCREEN_TASK_FORCE;
    listFont = HB_Util::Font::Load("Times_AA_14");
    thumbnailIndex.clear();
    startRequested = loadPending = dataLoadedReady = false;
    taskForcesReady = false;
    // A lost connection from an earlier visit belongs to that visit.
    connectionLost = false;
    transitionTimer = 1.0f;
    transition = -1;
    // A saved game takes its players from the save file first, so that the side plate and the
    // forces below are worked out from those players.
    if (current_options && current_options->saved_game &&
        (current_options->game_kind == 1 || current_options->game_kind == 2) && Roster())
        Roster()->LoadPlayers(current_options->GetSavePath());
    // After a debriefing the engine is in phase 5, where the task forces would never be carried.
    if (Network())
        if (HB_Net::NetManager* engine = Engine()) engine->RequestPhase(HB_Net::kPhaseSession);
    remoteRefused = false;

    SetBackground(0, "TaskForce\\TaskForce_Screen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0)) b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
    SelectBackground(0);

    auto* side = new HB_UI::Switch();
    side->SetStateImage(0, "Gizmos\\Side_Selection_0.bmp", 8);
    side->SetStateImage(1, "Gizmos\\Side_Selection_1.bmp", 8);
    // Disabled in a network game, the switch still shows whose side is shown.
    side->SetStateImage(2, "Gizmos\\Side_Selection_0.bmp", 8);
    side->SetStateImage(3, "Gizmos\\Side_Selection_1.bmp", 8);
    side->SetRect({466, 318, 565, 481});
    shownPlayer = LocalIndex();
    side->SetState(Roster() && Roster()->GetPlayerSide(shownPlayer) == 1 ? 1 : 0);
    if (Network())
        side->SetEnabled(false);
    else
        side->SetClickSound("ClickA.wav");
    SetGadget(side, kSwitch);

    auto* start = MakeButton("Gizmos\\B_cable_1.bmp", 8, true, {908, 655, 991, 739});
    start->SetStateImage(3, "Gizmos\\B_cable_2.bmp", 8);
    start->SetHoverSound("highbeep.wav");
    SetGadget(start, kStart);
    auto* back = MakeButton("Gizmos\\A_cable_1.bmp", 8, true, {32, 657, 109, 736});
    back->SetHoverSound("highbeep.wav");
    SetGadget(back, kBack);
    SetGadget(MakeButton("Gizmos\\A_button_1.bmp", 0, false, {699, 662, 753, 716}), kReset);
    auto* available = new HB_UI::Gadget();
    // The list areas have no picture of their own. They catch the clicks, and RowUnderMouse
    // measures the row from their top edge.
    available->SetStateCount(1);
    available->SetRect({140, 141, 424, 473});
    SetGadget(available, kAvailable);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_2.bmp", 0, false, {480, 159, 501, 204}), kAvailableUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_2.bmp", 0, false, {480, 214, 501, 259}), kAvailableDown);
    auto* chosen = new HB_UI::Gadget();
    chosen->SetStateCount(1);
    chosen->SetRect({609, 141, 892, 473});
    SetGadget(chosen, kChosen);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_2.bmp", 0, false, {536, 159, 557, 204}), kChosenUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_2.bmp", 0, false, {536, 214, 557, 259}), kChosenDown);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_2.bmp", 0, false, {178, 585, 199, 630}), kDescriptionUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_2.bmp", 0, false, {178, 640, 199, 685}), kDescriptionDown);
    auto* nation = new HB_UI::Gadget();
    nation->SetStateImage(0, "Gizmos\\Star_BW.bmp", 0);
    nation->SetStateImage(1, "Gizmos\\Cross_BW.bmp", 0);
    nation->SetRect({256, 562, 290, 598});
    SetGadget(nation, kNation);
    auto* insignia = new HB_UI::Gadget();
    const char* badges[7] = {"Gizmos\\Army_BW.bmp", "Gizmos\\AB_BW.bmp",  "Gizmos\\Ranger_BW.bmp",
                             "Gizmos\\Heer_BW.bmp", "Gizmos\\Ost_BW.bmp", "Gizmos\\SS_BW.bmp",
                             "Gizmos\\FJ_BW.bmp"};
    // The order of the badges is fixed by InsigniaState, which returns positions in this array:
    // 12004 gives 6, the last picture.
    for (int i = 0; i < 7; ++i) insignia->SetStateImage(i, badges[i], 0);
    insignia->SetRect({547, 560, 611, 598});
    SetGadget(insignia, kInsignia);
    auto* thumbnail = new HB_UI::Gadget();
    thumbnail->SetStateCount(1);
    thumbnail->SetRect({464, 599, 612, 712});
    SetGadget(thumbnail, kThumbnail);
    SetGadget(MakeGroupField({291, 563, 543, 579}, 0), kName);
    SetGadget(MakeGroupField({331, 575, 463, 590}, 0), kSecond);
    SetGadget(MakeGroupField({348, 585, 365, 600}, 1), kMembers);
    SetGadget(MakeGroupField({256, 603, 461, 710}, 0), kDescription);

    availableScroll = chosenScroll = 0;
    // A scenario that cannot be read leaves the lists empty; the player is told why.
    scenarioMissing = false;
    if (Roster() && current_options)
    {
        // The path is kept because the message naming it is shown later, from Update.
        missingScenarioPath = current_options->GetScenarioPath();
        scenarioMissing = !Roster()->LoadForces(missingScenarioPath);
    }
    BuildThumbnails();
    // A network game leaves the remote player's lists alone, since they come from the other
    // machine; a local game leaves out index 2.
    CopyFromRoster(Network() && Roster() ? Roster()->GetRemotePlayerIndex() : 2);
    SelectFirstGroup();
    UpdateStartButton();
    StartFade(false, 0.4f);
    loaded = true;
    // Only a force of this session counts: a new session forgets the other's force.
    const bool pending = remotePending && Network() && HB_Net::TaskForceData::OtherKnown();
    // Cleared before the stored force is passed on, so it is used once. Passing it on has to
    // follow the setting of loaded, because SetRemoteTaskForce merely stores a force while loaded
    // is false.
    remotePending = false;
    if (pending) HB_Net::Screens().SetRemoteTaskForce(pendingAvailable, pendingChosen, pendingPoints);
}

void TaskForceScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    listFont = nullptr;
    thumbnailIndex.clear();
    availableScroll = chosenScroll = 0;
}

// Only starts the fade. Update leaves the screen when the timer runs out; its 0.5 seconds outlast
// the 0.4 second fade, so the change happens on a dark screen.
void TaskForceScreen::OnConnectionLost()
{
    transitionTimer = 0.5f;
    StartFade(true, 0.4f);
    connectionLost = true;
}

// Judges a force received from the other machine. Every entry is checked for a valid type and sane
// counts before the totals are taken over the lists. The cost of the whole chosen list must fit
// the allowance: with 500 points and an initial force worth 300 the allowance is 800, so a cost of
// 800 passes and 801 fails.
bool TaskForceScreen::IsAcceptableTaskForce(const SAI::GroupList& available, const SAI::GroupList& chosen,
                                            std::int32_t points, std::int32_t allowance)
{
    if (available.WasRefused() || chosen.WasRefused()) return false;
    for (const SAI::GroupList* list : {&available, &chosen})
        for (int i = 0; i < list->GetSize(); ++i)
        {
            const SAI::GroupListEntry e = list->GetEntry(i);
            if (!SAI::GroupList::IsValidType(e.type)) return false;
            // An available entry may stand at zero, but a chosen one must hold at least one group.
            if (list == &chosen && e.count <= 0) return false;
            if (e.count < 0 || e.freeCount < 0) return false;
        }
    if (chosen.GetTotalCount() > kMaxChosen || points < 0) return false;
    return static_cast<std::int64_t>(chosen.GetCost()) <= static_cast<std::int64_t>(allowance);
}

// Returns false when the force is refused. A force that comes before Load is stored and answered
// with true although it is unchecked; the check is made when Load hands it on. The lists of the
// remote player are replaced only after the whole force has passed, so a refused one leaves them
// as they were.
bool TaskForceScreen::SetRemoteTaskForce(const SAI::GroupList& available, const SAI::GroupList& chosen,
                                         std::int32_t points)
{
    if (!loaded)
    {
        // A faster machine's force can come before this screen has read the
        // scenario; checked now it would meet no points and end the game.
        pendingAvailable.Assign(available);
        pendingChosen.Assign(chosen);
        pendingPoints = points;
        remotePending = true;
        return true;
    }
    const int r = Roster() ? Roster()->GetRemotePlayerIndex() : 1;
    if (r < 0 || r > 2) return false;
    // What the other player may spend: the scenario's points and what the initial force is worth.
    std::int32_t allowance = 0;
    if (Roster())
    {
        const SAI::GroupList* force = Roster()->GetPlayerGroups(r);
        // Added in 64 bits and then capped, because points and force value together can exceed a
        // 32-bit number: 2147483000 + 1000 becomes 2147483647 instead of turning negative.
        const std::int64_t sum =
            static_cast<std::int64_t>(Roster()->GetPurchasePoints(r)) + (force ? force->GetCost() : 0);
        allowance = static_cast<std::int32_t>(std::min<std::int64_t>(sum, 0x7FFFFFFF));
    }
    if (!IsAcceptableTaskForce(available, chosen, points, allowance))
    {
        // Stays set until the next Load and keeps Update from building a battle.
        remoteRefused = true;
        return false;
    }
    availableLists[r].Assign(available);
    chosenLists[r].Assign(chosen);
    purchasePoints[r] = points;
    return true;
}

// Refills the working lists and points from the roster for the first three players except
// skipIndex. A player without a list in the roster gets an empty one, so nothing from an earlier
// visit remains.
void TaskForceScreen::CopyFromRoster(int skipIndex)
{
    SAI::CPlayerManager* roster = Roster();
    if (!roster) return;
    for (int i = 0; i < roster->GetPlayerCount() && i < 3; ++i)
    {
        if (i == skipIndex) continue;
        if (const SAI::GroupList* reserve = roster->GetPlayerReserve(i))
            availableLists[i].Assign(*reserve);
        else
            availableLists[i].Clear();
        if (const SAI::GroupList* force = roster->GetPlayerGroups(i))
            chosenLists[i].Assign(*force);
        else
            chosenLists[i].Clear();
        purchasePoints[i] = roster->GetPurchasePoints(i);
    }
}

// The point where the choices reach the roster. It must not run earlier: until then the roster's
// groups are the initial force that Reset restores and ReturnRow counts against.
void TaskForceScreen::WriteBackToRoster()
{
    SAI::CPlayerManager* roster = Roster();
    if (!roster) return;
    for (int i = 0; i < roster->GetPlayerCount() && i < 3; ++i)
    {
        // Done before the list is handed over, so the roster receives the compacted reserve.
        availableLists[i].Compact();
        roster->SetPlayerReserve(i, availableLists[i]);
        roster->SetPlayerGroups(i, chosenLists[i]);
        roster->SetPurchasePoints(i, purchasePoints[i]);
    }
}

// Start needs 1 to kMaxChosen groups on the local player's list, whichever side is shown. Whatever
// changes that list has to call this afterwards.
void TaskForceScreen::UpdateStartButton()
{
    const int local = LocalIndex();
    const int total = (local >= 0 && local < 3) ? chosenLists[local].GetTotalCount() : 0;
    if (HB_UI::Gadget* start = GetGadget(kStart)) start->SetEnabled(total >= 1 && total <= kMaxChosen);
}

// Gives each group type in the players' reserves and forces one picture state, numbered from 1 in
// the order met. A type found again, in the other list or with another player, keeps its first
// number. Needs the thumbnail gadget and the loaded forces, and must run before details are shown.
void TaskForceScreen::BuildThumbnails()
{
    SAI::CPlayerManager* roster = Roster();
    HB_UI::Gadget* thumbnail = GetGadget(kThumbnail);
    if (!roster) return;
    int g = 1;
    auto add = [&](const SAI::GroupList* list)
    {
        for (int e = 0; list && e < list->GetSize(); ++e)
        {
            const std::int32_t type = list->GetEntry(e).type;
            if (thumbnailIndex.count(type)) continue;
            const group_row* row = Row(type);
            if (thumbnail && row)
            {
                thumbnail->SetStateCount(g + 1);
                thumbnail->SetStateImage(
                    g, "Thumbnails\\" + std::to_string(row->word[kThumbnailWord]) + ".bmp", 0);
            }
            thumbnailIndex[type] = g;
            ++g;
        }
    };
    for (int i = 0; i < roster->GetPlayerCount(); ++i)
    {
        add(roster->GetPlayerReserve(i));
        add(roster->GetPlayerGroups(i));
    }
}

// Fills the detail area for a type. A negative type or one without a row clears the texts and the
// thumbnail, while the nation and insignia pictures keep their last state.
void TaskForceScreen::ShowGroupDetails(std::int32_t type)
{
    // The cast is unchecked, so it may be used only for slots that Load filled with
    // MakeGroupField.
    auto field = [this](int i) { return static_cast<HB_UI::TextEdit*>(GetGadget(i)); };
    const group_row* row = type >= 0 ? Row(type) : nullptr;
    if (!row)
    {
        if (HB_UI::Gadget* t = GetGadget(kThumbnail)) t->SetState(0);
        for (int i : {kName, kSecond, kMembers, kDescription})
            if (HB_UI::TextEdit* f = field(i)) f->SetText("", true);
        return;
    }
    // The thousands of the key give the nation: a key of 1005 gives 0 and the star, 12003 gives 11
    // and the cross. Other values leave the picture unchanged.
    const std::int32_t nation = row->word[group_row::kKey] / 1000 - 1;
    if (HB_UI::Gadget* g = GetGadget(kNation))
    {
        if (nation == 0) g->SetState(0);
        if (nation == 11) g->SetState(1);
    }
    if (HB_UI::Gadget* g = GetGadget(kInsignia))
        g->SetState(InsigniaState(row->word[kUnitCodeWord], g->state));
    if (HB_UI::Gadget* g = GetGadget(kThumbnail))
    {
        const auto it = thumbnailIndex.find(type);
        // A type without an entry falls back to state 0, the one with no picture.
        g->SetState(it == thumbnailIndex.end() ? 0 : it->second);
    }
    if (HB_UI::TextEdit* f = field(kName)) f->SetText(group_row_name(type), true);
    if (HB_UI::TextEdit* f = field(kSecond)) f->SetText(group_row_second_text(type), true);
    if (HB_UI::TextEdit* f = field(kMembers)) f->SetText(std::to_string(row->member_count()), true);
    if (HB_UI::TextEdit* f = field(kDescription)) f->SetText(group_row_description(type), true);
}

// Prefers the first chosen group, then the first available one, so the detail area is empty only
// when both lists are.
void TaskForceScreen::SelectFirstGroup()
{
    const int p = std::clamp(shownPlayer, 0, 2);
    if (!chosenLists[p].IsEmpty())
        selectedGroupType = chosenLists[p].GetEntry(0).type;
    else if (!availableLists[p].IsEmpty())
        selectedGroupType = availableLists[p].GetEntry(0).type;
    else
        selectedGroupType = -1;
    ShowGroupDetails(selectedGroupType);
}

// Turns the mouse height into a list index, or -1 when the mouse is above the list, below the
// visible rows or past the last entry. With scroll 4, a mouse two full rows below the top edge is
// in row 2 and gives index 6, if the list has at least 7 entries.
int TaskForceScreen::RowUnderMouse(int gadget, int scroll, int size) const
{
    const HB_UI::Gadget* g = GetGadget(gadget);
    if (!g) return -1;
    const ScreenInputRecord& in = CurrentScreenInput();
    const int dy = in.mouseY - g->drawRect.top;
    // Tested before the division, which rounds toward zero and would turn a point just above the
    // list into row 0.
    if (dy < 0) return -1;
    const int row = dy / kRowHeight;
    if (row >= kVisibleRows || row + scroll >= size) return -1;
    return row + scroll;
}

// Moves one group from available to chosen, and only on the local player's own lists, so the other
// side can be looked at but not changed. An index of -1 from RowUnderMouse is ignored.
void TaskForceScreen::BuyRow(int index)
{
    const int p = shownPlayer;
    if (p != LocalIndex() || p < 0 || p > 2) return;
    SAI::GroupList& available = availableLists[p];
    if (index < 0 || index >= available.GetSize()) return;
    // The type is copied out first because Remove changes the list that the index points into.
    const std::int32_t t = available.GetEntry(index).type;
    // Free groups go first and cost nothing; they are groups of the initial force that ReturnRow
    // put back.
    if (available.GetFreeCount(t) > 0)
    {
        chosenLists[p].Add(t);
        available.Remove(t);
    }
    else
    {
        const std::int32_t price = Price(t);
        if (purchasePoints[p] < price) return;
        // Points and the available list are touched only after the chosen list has accepted the
        // group. With 100 points and a price of 60, the first purchase leaves 40 and a second is
        // turned away by the test above.
        if (!chosenLists[p].Add(t)) return;
        available.Remove(t);
        purchasePoints[p] -= price;
    }
    availableScroll = std::min(availableScroll, std::max(0, available.GetSize() - kVisibleRows));
    UpdateStartButton();
}

// The reverse of BuyRow. Groups beyond the initial force were paid for and are refunded; those of
// the initial force go back as free ones, without points. With 2 initially and 3 chosen, the first
// return refunds the price and the next two add free groups, so returning and taking again can't
// gain points.
void TaskForceScreen::ReturnRow(int index)
{
    const int p = shownPlayer;
    if (p != LocalIndex() || p < 0 || p > 2) return;
    SAI::GroupList& chosen = chosenLists[p];
    if (index < 0 || index >= chosen.GetSize()) return;
    const std::int32_t t = chosen.GetEntry(index).type;
    const SAI::GroupList* initial = Roster() ? Roster()->GetPlayerGroups(p) : nullptr;
    const int initialCount = initial ? initial->GetCount(t) : 0;
    // Has to be decided before the Remove below lowers the count.
    if (chosen.GetCount(t) > initialCount)
    {
        availableLists[p].Add(t);
        purchasePoints[p] += Price(t);
    }
    else
    {
        availableLists[p].AddFree(t);
    }
    chosen.Remove(t);
    chosenScroll = std::min(chosenScroll, std::max(0, chosen.GetSize() - kVisibleRows));
    UpdateStartButton();
}

// Moves one row whatever the size of by; only its sign counts. A list no longer than kVisibleRows
// can't scroll down, as the limit is then zero or less.
void TaskForceScreen::ScrollAvailable(int by)
{
    const int size = availableLists[std::clamp(shownPlayer, 0, 2)].GetSize();
    if (by < 0 && availableScroll > 0) --availableScroll;
    if (by > 0 && availableScroll < size - kVisibleRows) ++availableScroll;
}

void TaskForceScreen::ScrollChosen(int by)
{
    const int size = chosenLists[std::clamp(shownPlayer, 0, 2)].GetSize();
    if (by < 0 && chosenScroll > 0) --chosenScroll;
    if (by > 0 && chosenScroll < size - kVisibleRows) ++chosenScroll;
}

// Drops the trades made so far by copying the roster again. The remote player is skipped, because
// a force already received from the other machine would otherwise be overwritten.
void TaskForceScreen::Reset()
{
    CopyFromRoster(Network() && Roster() ? Roster()->GetRemotePlayerIndex() : 2);
    UpdateStartButton();
}

// Looks up a player on the opposite side and shows his lists from the top. Without a roster, or
// when the current player's side is neither 0 nor 1, the view stays as it is.
void TaskForceScreen::ShowOtherSide()
{
    SAI::CPlayerManager* roster = Roster();
    if (!roster) return;
    const int side = roster->GetPlayerSide(shownPlayer);
    if (side != 0 && side != 1) return;
    const int other = roster->FindPlayerBySide(1 - side);
    // No player on the other side: keep showing this one.
    if (other < 0 || other > 2) return;
    shownPlayer = other;
    availableScroll = chosenScroll = 0;
    if (HB_UI::Gadget* s = GetGadget(kSwitch)) s->SetState(roster->GetPlayerSide(other) == 1 ? 1 : 0);
    SelectFirstGroup();
}

// Takes no input during a fade or once a transition has begun, so a second click can't start or
// leave twice. The base class runs first and the gadgets' click flags are read after it.
bool TaskForceScreen::HandleInput(float dt)
{
    if (IsFading() || transition >= 0) return false;
    const bool result = GameWindowClass::HandleInput(dt);
    const int p = std::clamp(shownPlayer, 0, 2);
    for (int i = 0; i <= kDescription; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g) continue;
        if (g->clicked)
        {
            switch (i)
            {
                case kSwitch:
                    ShowOtherSide();
                    break;
                case kStart:
                    startRequested = true;
                    // With no other machine to wait for, both flags are set at once. The build
                    // still comes first, because Update tests dataLoadedReady after the start and
                    // load stages. A network game sets neither here and shows the waiting box
                    // instead.
                    if (!Network())
                    {
                        taskForcesReady = true;
                        dataLoadedReady = true;
                    }
                    else if (HB_Net::NetManager* engine = Engine())
                    {
                        ShowMessageBox(kWaitingForOther, 0, nullptr, nullptr);
                        engine->Enqueue(new HB_Net::TaskForceData(availableLists[p], chosenLists[p],
                                                                  purchasePoints[p], LocalIndex()));
                    }
                    break;
                case kBack:
                    transition = 2;
                    transitionTimer = 0.5f;
                    StartFade(true, 0.4f);
                    // Sent at once, while this machine is still fading out.
                    if (Network()) HB_Net::SendPlayerQuit();
                    break;
                case kReset:
                    Reset();
                    break;
                case kAvailable:
                    BuyRow(RowUnderMouse(kAvailable, availableScroll, availableLists[p].GetSize()));
                    break;
                case kAvailableUp:
                    ScrollAvailable(-1);
                    break;
                case kAvailableDown:
                    ScrollAvailable(1);
                    break;
                case kChosen:
                    ReturnRow(RowUnderMouse(kChosen, chosenScroll, chosenLists[p].GetSize()));
                    break;
                case kChosenUp:
                    ScrollChosen(-1);
                    break;
                case kChosenDown:
                    ScrollChosen(1);
                    break;
                case kDescriptionUp:
                case kDescriptionDown:
                    if (auto* d = static_cast<HB_UI::TextEdit*>(GetGadget(kDescription)))
                    {
                        const int first = d->GetFirstLine();
                        if (i == kDescriptionUp && first > 0) d->SetFirstLine(first - 1);
                        if (i == kDescriptionDown && first < d->GetLineCount() - d->GetVisibleLineCount())
                            d->SetFirstLine(first + 1);
                    }
                    break;
                default:
                    break;
            }
        }
        else if (g->rightClicked && (i == kAvailable || i == kChosen))
        {
            const SAI::GroupList& list = i == kAvailable ? availableLists[p] : chosenLists[p];
            const int row =
                RowUnderMouse(i, i == kAvailable ? availableScroll : chosenScroll, list.GetSize());
            if (row >= 0)
            {
                selectedGroupType = list.GetEntry(row).type;
                ShowGroupDetails(selectedGroupType);
            }
        }
    }
    return result;
}

// Runs at most one stage per call through the chain of branches below: refused force, start
// request, build, loaded data, then the timer. The order of the branches is what keeps the stages
// in sequence when several flags are set together.
void TaskForceScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    // The side plate shows the side whose lists are shown: the switch's own
    // toggle on a click comes after the screen has turned to the other side.
    if (HB_UI::Gadget* plate = GetGadget(kSwitch); plate && Roster())
    {
        // States 0 and 1 are the enabled pictures of the two sides, 2 and 3 the disabled ones:
        // side 1 in a network game gives 2 + 1 = 3.
        const int shown = Roster()->GetPlayerSide(shownPlayer) == 1 ? 1 : 0;
        plate->SetState(plate->enabled ? shown : 2 + shown);
    }
    update_music();
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (scenarioMissing && !IsFading())
    {
        // Shown from here, not from Load: a box pushed during the screen's own push would sit under it.
        scenarioMissing = false;
        ShowMessageBox(kUnableToOpenText + missingScenarioPath, MSGBOX_OK, nullptr, nullptr);
    }
    if (remoteRefused)
    {
        // The other player's force was refused: the game is being ended, nothing is built.
        startRequested = taskForcesReady = false;
    }
    else if (startRequested && taskForcesReady)
    {
        // Takes away the box that says the other player is awaited, so that the loading box
        // doesn't lie on top of it.
        if (Network() && stack) stack->PopScreenIfTop(&TheMessageBox());
        ShowMessageBox(kLoadingWorld, 0, nullptr, nullptr);
        startRequested = taskForcesReady = false;
        // The build is left to the next call, which gives the loading box a chance to be drawn
        // before the long work begins.
        loadPending = true;
    }
    else if (loadPending)
    {
        // Must precede the start of the battle, so that the battle is built from the chosen groups
        // and not from the initial force.
        WriteBackToRoster();
        HB_Net::NetManager* engine = Engine();
        // Off for as long as the battle is being built. It comes back on when the build fails or
        // when dataLoadedReady is handled.
        if (engine) engine->watchdogEnabled = false;
        const std::string name =
            current_options ? std::string(current_options->scenario_name) : std::string();
        const bool built = links.startBattle ? links.startBattle(name) : start_battle(name);
        if (!built)
        {
            // Nothing to fight on: the player hears why, and stays here (a network game is left).
            loadPending = false;
            if (stack) stack->PopScreenIfTop(&TheMessageBox());
            ShowMessageBox(kCorruptScenarioText, MSGBOX_OK, Network() ? &ReturnToMultiplayerScreen : nullptr,
                           nullptr);
            if (engine) engine->watchdogEnabled = true;
            UpdateStartButton();
            return;
        }
        HB_Net::SendDataLoaded();
        if (links.consoleLines) links.consoleLines();
        loadPending = false;
    }
    else if (dataLoadedReady)
    {
        if (stack) stack->PopScreenIfTop(&TheMessageBox());
        // The box stays up through the fade: the battle screen takes it over, still black.
        ShowMessageBox(StartingBattleText(0), 0, nullptr, nullptr);
        // From here HandleInput refuses input, and later calls reach the timer branch, which
        // changes the screen when the time is up.
        transition = 1;
        transitionTimer = kStartingFadeOutSeconds;
        StartFade(true, 0.4f);
        dataLoadedReady = false;
        if (HB_Net::NetManager* engine = Engine()) engine->watchdogEnabled = true;
    }
    else
    {
        transitionTimer -= dt;
        // The box counts through the fade-out too: a still number over a
        // darkening screen reads as a hang on a slow machine.
        if (transition == 1 && StartingBoxShown())
        {
            const std::string text = StartingBattleText(StartingFadeOutPercent(transitionTimer));
            if (TheMessageBox().text != text) TheMessageBox().SetText(text);
        }
        // The timer also runs down when nothing is under way; the tests below then find no
        // transition and no lost connection, and nothing happens.
        if (transitionTimer > 0 || !stack) return;
        // A transition already under way goes first; the lost connection is dealt with only while
        // there is none.
        if (transition < 0 && connectionLost)
        {
            connectionLost = false;
            // Empties the whole stack, boxes included, before the screen to return to is pushed.
            while (stack->PopScreen())
            {
            }
            GameWindowClass* target = links.backTarget ? links.backTarget(-1, true) : nullptr;
            if (target) stack->PushScreen(target, 0);
        }
        else if (transition == 1)
        {
            transition = -1;
            if (HB_Net::NetManager* engine = Engine()) engine->RequestPhase(HB_Net::kPhaseDeployment);
            // Read before the pops, since the box is gone after them. The box lies above this
            // screen and so is removed first, then pushed again over the battle screen to keep the
            // count visible.
            const bool boxShown = IsMessageBoxShown();
            stack->PopScreenIfTop(&TheMessageBox());
            stack->PopScreen();
            stack->PushScreen(&TheInGameScreen(), 0);
            if (boxShown) ShowMessageBox(StartingBattleText(kStartingFadeOutPercent), 0, nullptr, nullptr);
            // The players' set-up begins when the deployment phase change runs, on both machines alike.
        }
        else if (transition == 2)
        {
            transition = -1;
            stack->PopScreen();
            const int kind = current_options ? current_options->game_kind : 0;
            GameWindowClass* target = links.backTarget ? links.backTarget(kind, Network()) : nullptr;
            if (target) stack->PushScreen(target, 0);
        }
    }
}

// Draws the visible part of both lists for the shown player. The 141 is the top of the two list
// gadgets set in Load; it and kRowHeight must agree with what RowUnderMouse uses, or clicks hit a
// different row than the one drawn.
void TaskForceScreen::RenderLists()
{
    if (!listFont) return;
    HB_Util::Font& f = *listFont;
    f.red = f.green = f.blue = 0;
    f.alpha = 255;
    const int p = std::clamp(shownPlayer, 0, 2);
    const SAI::GroupList& available = availableLists[p];
    for (int i = availableScroll; i < std::min(available.GetSize(), availableScroll + kVisibleRows); ++i)
    {
        const SAI::GroupListEntry e = available.GetEntry(i);
        const int y = 141 + kRowHeight * (i - availableScroll);
        const group_row* row = Row(e.type);
        // A type without a database row still gets its line, with an empty name, so the rows below
        // stay in step with their indices.
        f.DrawText(row ? std::string(row->group_name()) : std::string(), 140, y, 0.67f, 0);
        f.DrawText(std::to_string(Price(e.type)), 365, y, 0.67f, 1);
        f.DrawText(std::to_string(e.count), 395, y, 0.67f, 1);
        // The free groups stand in brackets behind the count, which tells the player that the next
        // ones cost nothing.
        if (e.freeCount > 0) f.DrawText("(" + std::to_string(e.freeCount) + ")", 425, y, 0.67f, 1);
    }
    const SAI::GroupList& chosen = chosenLists[p];
    for (int i = chosenScroll; i < std::min(chosen.GetSize(), chosenScroll + kVisibleRows); ++i)
    {
        const SAI::GroupListEntry e = chosen.GetEntry(i);
        const int y = 141 + kRowHeight * (i - chosenScroll);
        const group_row* row = Row(e.type);
        f.DrawText(row ? std::string(row->group_name()) : std::string(), 609, y, 0.67f, 0);
        f.DrawText(std::to_string(Price(e.type)), 834, y, 0.67f, 1);
        f.DrawText(std::to_string(e.count), 864, y, 0.67f, 1);
    }
}

// The fade is drawn last so that it darkens the lists and the points too.
void TaskForceScreen::Render()
{
    GameWindowClass::Render();
    if (listFont)
    {
        RenderLists();
        listFont->DrawText(std::to_string(purchasePoints[std::clamp(shownPlayer, 0, 2)]), 832, 602, 0.8f, 1);
    }
    RenderFade();
}

// Returns the badge position for a unit code. An unknown code gives back current, so the badge
// stays: 1002 gives 1, while 5000 with badge 3 showing gives 3.
std::int32_t InsigniaState(std::int32_t unitCode, std::int32_t current)
{
    switch (unitCode)
    {
        case 1000:
        case 1001:
            return 0;
        case 1002:
            return 1;
        case 1003:
            return 2;
        case 12000:
        case 12001:
            return 3;
        case 12002:
        case 12003:
            return 5;
        case 12004:
        case 12005:
            return 6;
        default:
            return current;
    }
}
