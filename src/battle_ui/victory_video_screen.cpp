/*
 * Plays the result video for the local player's side, then hands over to the debriefing screen.
 * Load chooses and opens the video, Update handles skipping, timing and leaving, and Render
 * advances the picture. Render and Update share the playing flag: the end of the video or a key
 * press clears it, and a countdown then runs before the change of screen. If no video could be
 * opened, the first Update leaves at once.
 */
#include "battle_ui/victory_video_screen.h"

#include "battle_ui/debriefing_screen.h"
#include "platform/sys/diag.h"
#include "sai/player_manager.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "view/audio/audio_layer.h"

namespace
{
ResultVideoOpener opener = &HB_Util::Video::Open;
}  // namespace

std::string ResultVideoName(int side, int level)
{
    // Keeps the table index in range; Load passes level -1 for a side it cannot use and gets an
    // empty name back.
    if (side < 0 || side > 1 || level < 0 || level > 4) return {};
    return kResultVideos[side][level];
}

ResultVideoOpener SetResultVideoOpener(ResultVideoOpener next)
{
    const ResultVideoOpener old = opener;
    // An empty opener restores the default, so the stored one can be called unchecked.
    opener = next ? next : &HB_Util::Video::Open;
    return old;
}

VictoryVideoScreen& TheVictoryVideoScreen()
{
    static VictoryVideoScreen screen;
    return screen;
}

VictoryVideoScreen::VictoryVideoScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE;
}

VictoryVideoScreen::~VictoryVideoScreen()
{
    video = nullptr;
}

void VictoryVideoScreen::Load()
{
    if (loaded) return;
    stop_music();
    GameWindowClass::Load();
    video = nullptr;
    noVideoReason.clear();
    if (CurrentScreenId != 13)
    {
        noVideoReason = "not reached from the debriefing (screen " + std::to_string(CurrentScreenId) + ")";
    }
    else
    {
        const SAI::CPlayerManager* roster = SAI::current_player_manager;
        const int side = roster ? roster->GetLocalPlayerSide() : -1;
        const int level = (side == 0 || side == 1) ? SideResultLevel(side) : -1;
        const std::string name = ResultVideoName(side, level);
        std::string error;
        // The order matters: the opener runs only once side and name are both valid.
        if (side != 0 && side != 1)
            noVideoReason = "the local player has no side";
        else if (name.empty())
            noVideoReason = "side " + std::to_string(side) + " has no result";
        else if (video = opener(name, &error); !video)
            noVideoReason = "cannot play " + GetVideoFolder() + name + (error.empty() ? "" : ": " + error);
    }
    // Without a video the screen only blinks: the log says why.
    if (!video) sys::DebugOut("VictoryVideoScreen::Load() - no result video: " + noVideoReason + "\n");
    SetBackground(0, "Common\\BlackFade.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_UI::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    loaded = true;
    playing = true;
    afterVideoTimer = 4.0f;
}

void VictoryVideoScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    video = nullptr;
}

void VictoryVideoScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    auto leave = [&]
    {
        // With no controller the screen stays, and the next Update tries again.
        if (!stack) return;
        stack->PopScreenIfTop(this);
        stack->PushScreen(&TheDebriefingScreen(), 0);
    };
    if (!video)
    {
        leave();
        return;
    }
    if (playing)
    {
        const ScreenInputRecord& in = CurrentScreenInput();
        if (in.IsHeldOrWentDown(UiKey::Space) || in.IsHeldOrWentDown(UiKey::Escape) ||
            in.IsHeldOrWentDown(UiKey::Enter) || in.IsHeldOrWentDown(UiKey::KeypadEnter) ||
            in.IsMouseButtonDownOrPressed(0))
            playing = false;
    }
    if (!playing)
    {
        // Counting starts in the same Update that sees the key: with dt 0.5, the 4 seconds run out
        // on the eighth Update, that one included.
        afterVideoTimer -= dt;
        if (afterVideoTimer <= 0)
        {
            leave();
            return;
        }
    }
    video->AddTime(dt);
}

void VictoryVideoScreen::Render()
{
    GameWindowClass::Render();
    // Once playing is false the video is no longer updated, though Update still adds time to it.
    if (video && playing && !video->Update()) playing = false;
}
