/*
 * Supplies the presenter that puts message boxes on screen through SDL, skipping it when the
 * environment names no usable display.
 */
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/sys/diag.h"
#include "platform/sys/window/window.h"

namespace sys
{
namespace
{
bool DisplayPresent()
{
    // The environment is read instead of SDL's state, so this also answers before video is up.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void ShowOnDisplay(std::string_view caption, std::string_view text, BoxIcon icon)
{
    if (!DisplayPresent()) return;
    const Uint32 flags = icon == BoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                         : icon == BoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                    : SDL_MESSAGEBOX_INFORMATION;
    // A string_view need not end in a null character, which SDL's C strings must.
    const std::string c(caption), t(text);
    SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr);
}
}  // namespace

void ShowMessageBoxesOnDisplay()
{
    SetMessageBoxPresenter(&ShowOnDisplay);
}

}  // namespace sys
