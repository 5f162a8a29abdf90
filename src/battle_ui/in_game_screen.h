#pragma once
// The battle screen: stays on the stack through the whole battle. It draws the
// HUD band (y 553-768) with the group panel row and the soldier slots, the
// jump map, the chat line and log, the clock and "PAUSED"; it routes each
// input pass either to its own gadgets (cursor over the band or the jump map)
// or to the order controller, and handles the order hot keys, chat, pause and
// the surrender request. Orders never go straight into the battle: the order
// controller sends them through the turn engine.
//
// What the screen needs of the program around it comes through
// BattleScreenLinks (start-up installs it; tests install fakes). An empty link
// does nothing. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ui/draw2d.h"
#include "ui/font.h"
#include "ui/game_window.h"
#include "ui/screen_id.h"
#include "ui/texture.h"

class OrderControllerClass;
class full_group;
class soldier;

struct BattleScreenLinks
{
    OrderControllerClass* orders = nullptr;
    // The input controller's selected soldier.
    std::function<soldier*()> selectedSoldier;
    std::function<void(soldier*)> setSelectedSoldier;
    // The camera follows the soldier.
    std::function<void(soldier&)> followSoldier;
    // Camera position (x, y, z) and yaw in radians; false without a camera.
    std::function<bool(float (&position)[3], float& yaw)> cameraPose;
    std::function<void(float x, float y, float z)> placeCamera;
    // The ground height at (x, z); 0 without land.
    std::function<float(float x, float z)> groundHeight;
    // The battlefield's extent W x D in world units.
    std::function<void(float& width, float& depth)> worldExtent;
    // Unload: the level, then the battle's results.
    std::function<void()> unloadLevel;
    std::function<void()> endBattleResults;
    std::function<void()> pushSurrenderPopUp;
    std::function<void()> pushBriefing;
    // Leaving the battle: the debriefing, or after a lost connection the multiplayer screen.
    std::function<void()> pushDebriefing;
    // Whether the side holds every victory location, and whether the battlefield has any
    // (empty: the map manager's answer).
    std::function<bool(int side)> sideHoldsAllLocations;
    std::function<bool()> anyVictoryLocation;
    std::function<void()> pushMultiplayer;
    // The 0-5 action state of a group.
    std::function<std::int32_t(const full_group&)> groupActionState;
    // Sounds by name: "2d" click sounds and "music" tracks.
    std::function<void(const char* kind, const std::string& file)> sound;
    // The loaded world file's path (the jump map's picture is named after it).
    std::function<std::string()> worldName;
};
void SetBattleScreenLinks(BattleScreenLinks links);
BattleScreenLinks& GetBattleScreenLinks();
// The order controller of the battle screen and the orders menu (null: none).
OrderControllerClass* BattleOrderController();

inline constexpr std::int32_t kBattleScreenHudTop = 553;
// The battle screen's CurrentScreenId.
inline constexpr std::int32_t SCREEN_IN_GAME = kBattleScreenId;

// The box over the black screens between the battle's build and the deployment.
inline constexpr const char* kStartingBattleStep = "Starting the battle";
std::string StartingBattleText(int percent);
// The starting box is the one shown now.
bool StartingBoxShown();
// How far the count gets while the task-force screen fades out (its 0.5 s
// from the build's end to the battle screen); the battle screen's wait for
// the deployment counts on from there, so the number never goes back.
inline constexpr int kStartingFadeOutPercent = 20;
inline constexpr float kStartingFadeOutSeconds = 0.5f;
// The count when `remaining` of the fade-out's seconds are left: 0 at its
// start, kStartingFadeOutPercent at its end.
int StartingFadeOutPercent(float remaining);
// The battle screen's count after `awaitedSeconds` of waiting for the
// deployment, which comes about two frames of turns after the screen: from
// kStartingFadeOutPercent up to 99 and never back, however long the wait and
// whatever the turn engine's figures (none, zero or absurd: 10 turns of 67 ms).
int StartingWaitBoxPercent(float awaitedSeconds, std::int64_t frameLength, std::int32_t millisecondsPerTurn);

class InGameScreen : public GameWindowClass
{
public:
    static constexpr int kPanels = 20;
    static constexpr int kSlots = 12;
    static constexpr int kFirstSlotGadget = 8;

    InGameScreen();
    bool HandleInput(float dt) override;
    void Render() override;
    // The HUD band's picture, drawn first thing by Render.
    bool OpaqueCover(HB_Util::Rect& out) const override { return BackgroundCover(out); }
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    void SelectSoldier(std::int32_t soldierSlot);
    void SelectGroupPanel(std::int32_t position);
    void OnGroupIconClicked(std::int32_t position);
    void OnSoldierSlotClicked(std::int32_t slot);
    // The host's fade-in event: the screen comes out of black and the starting box closes.
    void StartFadeIn();
    // The fade-in is no longer awaited: the starting box, if still shown, closes.
    void StopAwaitingFadeIn();
    // What the box over the black screen says while the deployment phase is
    // being reached: "Starting the battle: <n>%".
    std::string StartingText() const;
    void UpdateGroupIcons();
    void RefreshHud();
    void RenderHud();
    // While the fade-in is awaited: the battlefield's map, dimmed, behind the starting box.
    void RenderStartingBackdrop();

    // Panel p's origin x, and soldier slot s's origin.
    static std::int32_t PanelX(int p) { return 15 + 50 * p; }
    static void SlotOrigin(int s, std::int32_t& x, std::int32_t& y);
    // "Pvt." ... by side and rank; empty outside the tables.
    static std::string RankAbbreviation(std::int32_t side, std::int32_t rank);
    // The HUD clock texts of a game time: minutes, and ":" with two digits of seconds.
    static void ClockTexts(std::int32_t gameTimeMs, std::string& minutes, std::string& seconds);
    // Once the HUD's START is given (`startGiven` in the deployment) and until
    // the battle's clock first moves, a turn waiting for its cover is the
    // battle starting: how far that wait has come (`coverWait`, 0-99, -1 for
    // none); -1 otherwise. The START button then reads "STARTING" and the
    // clock shows the share.
    static int StartingWaitPercent(bool deployment, bool startGiven, bool battle, std::int32_t gameTimeMs,
                                   int coverWait);
    static std::string WeatherText(std::int32_t weather);
    // "JumpMaps\<world>_jump.bmp" for the loaded world's path (folders and extension dropped);
    // empty for an empty name.
    static std::string JumpMapFile(const std::string& worldPath);
    // A group icon's picture without its state and ".bmp": the side's folder and the icon
    // number of the group's data-base row; empty without the row or for another side.
    static std::string GroupIconBase(int side, int groupRow);
    // The jump-map pixel of a world point on a W x D battlefield (truncated); false for an empty extent.
    static bool JumpMapPoint(float x, float z, float width, float depth, std::int32_t& px, std::int32_t& py);
    // The camera marker's corners (0 top left, 1 top right, 2 bottom left, 3 bottom right of the
    // picture) about the pivot, turned by the camera's yaw in radians.
    static void CameraArrowCorners(float pivotX, float pivotY, float yaw, HB_UI::Vertex2D (&v)[4]);
    // Moves the marker's corners by the least that puts them all on the jump map
    // (839, 5)-(1019, 185): the camera may stand up to 20 units beyond the
    // battlefield's edges, and the marker then shows at the map's edge.
    static void KeepOnJumpMap(HB_UI::Vertex2D (&v)[4]);
    // The group dots and the camera marker over the jump map.
    void RenderJumpMap();
    // Pictures of a HUD state: group icon, order symbol by order kind, state and strength lights.
    static std::int32_t OrderSymbolState(std::int32_t orderKind);
    static std::int32_t StrengthLightState(std::int32_t strength, std::int32_t full);
    static std::int32_t StateLightState(std::int32_t strength, std::int32_t full, std::int32_t actionState,
                                        std::int32_t status);
    static std::int32_t MoraleState(std::int32_t condition, std::int32_t moraleLevel);
    static std::int32_t HealthState(std::int32_t condition);
    // The ammunition type a soldier's HUD shows: the chosen type, else the type in use, else 0.
    static std::int32_t AmmoTypeShown(std::int32_t chosenType, std::int32_t typeInUse);
    // The ammunition picture's state of a type: 1-5 for types 0-4, else 0.
    static std::int32_t AmmoState(std::int32_t type);
    bool IsOverHud(std::int32_t x, std::int32_t y) const;
    void OpenChat();
    void CloseChat();

    // End of battle (battle_end_flow.cpp).
    void SetBattleOver() { battleOver = true; }
    // The local player's surrender has left for the turn engine; it runs some
    // turns later, and the screen says so meanwhile.
    void NoteSurrenderSent() { surrenderSent = true; }
    // How far the way to the debriefing has come: 0 not on it, 1 surrender
    // sent, 2 battle over and the end announced, 3 both sides done, the
    // debriefing next. Each step is one of kEndOfBattleSteps.
    static constexpr std::int32_t kEndOfBattleSteps = 3;
    std::int32_t EndOfBattleStep() const;
    // The line shown under the heading for a step; empty for 0.
    static std::string EndOfBattleStepText(std::int32_t step);
    // The battle's turn has waited this long for the other machine's turn
    // before the screen says so (a wait of a frame or two is the game's pace).
    static constexpr std::uint32_t kPeerWaitShownMs = 2000;
    // What the screen says after `waitedMs` of such a wait for the player
    // named `name` (none: the other player): a heading and a line; both empty
    // below kPeerWaitShownMs.
    static void PeerWaitTexts(std::uint32_t waitedMs, const std::string& name, std::string& heading,
                              std::string& line);
    void SetEndBattleReady() { endReady = true; }
    void OnConnectionLost() { connectionLost = true; }
    void UpdateVictoryCountdown();
    void RenderVictoryCountdown();
    // The time-limit and decided tests, the connection-lost exit and the exit
    // sequence; true when the screen has left the stack.
    bool UpdateEndOfBattle(float dt);
    // The countdown's texts for r ms left: minutes, and ":" with two digits of seconds.
    static void CountdownTexts(std::int32_t remainingMs, std::string& minutes, std::string& seconds);

    float endDelay = 1.0f;
    // From the load to the host's fade-in event the screen is black: the
    // loading box stays up over it, counting the phase change's turns.
    bool awaitingFadeIn = false;
    float awaitedSeconds = 0.0f;
    // StartingWaitPercent now, and whether the START button shows it.
    int startingPercent = -1;
    bool startingShown = false;
    std::int32_t nextGadgetIndex = 8;
    std::int32_t selectedRow = -1;
    full_group* selectedGroup = nullptr;
    std::int32_t localSide = 0;
    std::int32_t selectedSlot = -1;
    soldier* selectedSoldier = nullptr;
    bool battleOver = false;
    bool surrenderRequested = false;
    bool surrenderSent = false;
    bool connectionLost = false;
    bool endReady = false;
    bool endSent = false;
    bool chatOpen = false;
    // This pass's keys went to the chat line (HandleChatKeys).
    bool chatTookKeys = false;
    bool highlightShown = false;
    bool victoryCountdownRunning = false;
    std::int32_t victoryCountdownEnd = 0;  // game ms
    std::array<std::int32_t, kPanels> rowGroup;
    std::array<HB_Util::RefPtr<HB_UI::Gadget>, kPanels> rowIcon, rowOrderSymbol, rowStateLight,
        rowStrengthLight;
    std::array<std::int32_t, kSlots> slotSoldier;
    std::array<HB_Util::RefPtr<HB_UI::Gadget>, kSlots> slotBackground, slotMorale, slotHealth, slotWeapon,
        slotAmmo, slotGrenade, slotSmoke, slotPanzerfaust;
    // Weapon picture number to the weapon pictures' state, in the order the local side's men carry them.
    std::map<std::int32_t, std::int32_t> weaponPictures;
    std::array<std::string, kSlots> slotName;
    std::string groupName, groupText;
    HB_Util::RefPtr<HB_Util::Font> hudFont, chatFont;
    HB_Util::RefPtr<HB_Util::Bitmap> blueDot, redDot, yellowDot, soldierHighlight;
    HB_Util::RefPtr<HB_Util::Texture> cameraArrow;

protected:
    // The chat line has this pass's text from HandleChatKeys, in typed order.
    void PassTypedText(const ScreenInputRecord& in) override;

private:
    // Enter, Escape and the typed text as the chat line takes them, in the
    // order typed: Enter opens the line or sends it, and what follows it in
    // the pass goes to the line it opened (or to none once it is sent). True
    // when the chat line was open or opened in this pass: its keys are then
    // the line's and no battle key's.
    bool HandleChatKeys(const ScreenInputRecord& in);
    void HandleHudClicks();
    void HotKeys();
    void SendChat();
    void JumpMapClick(std::int32_t x, std::int32_t y);
    void BuildGroupPanel();
    void BuildSoldierSlots();
    void ChooseOrderUnit();
    void PlaceHighlight();
    void MaybeOpenOrdersMenu(bool able);
    void PlaySound(const char* kind, const std::string& file);
    void CancelOrder();
    void LeaveFallenSelection();
};

// Whether the jump map is shown and answered (the options record's flag).
bool BattleJumpMapShown();
// True before the first Update, then exactly while the turn engine is in phase 3.
extern bool deploymentPhase;
extern bool briefingRequested;

InGameScreen& TheInGameScreen();
