/*
 * Runs a battle's set-up in slices and keeps the message box current between them. After a slice,
 * StartBattleShowingProgress hands the step and per cent to ShowBattleLoading, which updates the
 * text and, if the last drawing is old enough, pumps events and calls DrawScreens. The draw time
 * and frame count last for the whole run of the program, not for one battle.
 */
#include "app/loading_view.h"

#include <utility>

#include "app/app_main.h"
#include "app/main_loop.h"
#include "platform/kit/draw/camera.h"
#include "platform/sys/window/events.h"
#include "scenario/battle_life_cycle.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "view/camera.h"

namespace
{
std::uint32_t lastDrawn = 0;
bool drawnOnce = false;
int framesDrawn = 0;
LoadingDraw drawHook = nullptr;

// The screens alone on a cleared picture: the world being built is not drawn.
void DrawScreens()
{
    if (drawHook)
    {
        drawHook();
        ++framesDrawn;
        return;
    }
    kit::Camera* camera = BattleCamera.GetRwCamera();
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!camera || !stack) return;
    kit::CameraClear(camera, kit::RGBA{0, 0, 0, 255}, kit::kClearImage | kit::kClearZ);
    if (kit::CameraBeginUpdate(camera))
    {
        stack->Render();
        kit::CameraEndUpdate(camera);
    }
    kit::CameraShowRaster(camera);
    ++framesDrawn;
}
}  // namespace

std::string LoadingText(const char* step, int percent)
{
    return std::string(step ? step : "") + ": " + std::to_string(percent) + "%";
}

void ShowBattleLoading(const char* step, int percent)
{
    if (!IsMessageBoxShown()) return;
    MessageBoxScreen& box = TheMessageBox();
    const std::string text = LoadingText(step, percent);
    if (box.text != text) box.SetText(text);
    const std::uint32_t now = GetTimeMs();
    // The unsigned difference stays right when the clock wraps: from 4294967290 to 50 it is 56,
    // still under 100. The flag lets the first report draw whatever the clock reads.
    if (drawnOnce && now - lastDrawn < kLoadingRedrawMs) return;
    drawnOnce = true;
    lastDrawn = now;
    sys::PumpEvents();
    DrawScreens();
}

bool StartBattleShowingProgress(std::string_view name)
{
    battle_setup setup(name);
    bool more = true;
    while (more)
    {
        more = setup.advance(kLoadingSliceMs);
        // Progress is read after the last slice too, so the closing state is reported before the
        // loop ends.
        const battle_loading shown = setup.progress();
        if (shown.step) ShowBattleLoading(shown.step, shown.percent);
    }
    // The drawing is prepared from the world the set-up loaded (or the failure told).
    SyncBattleWorld();
    return setup.succeeded();
}

int LoadingFramesDrawn()
{
    return framesDrawn;
}

LoadingDraw SetLoadingDraw(LoadingDraw draw)
{
    // Handing back the former hook lets the caller restore it.
    return std::exchange(drawHook, draw);
}
