#include "platform/sys/diag.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace sys
{
namespace
{
DebugSink& CurrentDebugSink()
{
    static DebugSink sink;
    return sink;
}

MessageBoxSink& CurrentBoxSink()
{
    static MessageBoxSink sink;
    return sink;
}

// Debug lines come from the start-up's loader thread too: one line at a time
// reaches the sink. Recursive, so a sink may write debug lines itself.
std::recursive_mutex& DebugLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool DisplayPresent()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}
}  // namespace

void DebugOut(std::string_view text)
{
    std::lock_guard<std::recursive_mutex> hold(DebugLock());
    if (CurrentDebugSink())
    {
        CurrentDebugSink()(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

DebugSink SetDebugSink(DebugSink sink)
{
    std::lock_guard<std::recursive_mutex> hold(DebugLock());
    return std::exchange(CurrentDebugSink(), std::move(sink));
}

int MessageBox(std::string_view caption, std::string_view text, BoxIcon icon)
{
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    if (CurrentBoxSink())
    {
        CurrentBoxSink()(caption, text);
        return 1;
    }
    if (DisplayPresent())
    {
        Uint32 flags = icon == BoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                       : icon == BoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
        std::string c(caption), t(text);
        SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr);
    }
    return 1;
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    return std::exchange(CurrentBoxSink(), std::move(sink));
}

}  // namespace sys
