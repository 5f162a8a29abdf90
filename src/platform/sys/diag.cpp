/*
 * Routes debug lines and message boxes to replaceable receivers, each kept in a function-local
 * static. Debug text goes to the sink or else to stderr, under one lock; a box is printed first
 * and then handed to one receiver at most. The box receivers have no lock.
 */
#include "platform/sys/diag.h"

#include <cstdio>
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

MessageBoxPresenter& CurrentPresenter()
{
    static MessageBoxPresenter presenter = nullptr;
    return presenter;
}

// Debug lines come from the start-up's loader thread too: one line at a time
// reaches the sink. Recursive, so a sink may write debug lines itself.
std::recursive_mutex& DebugLock()
{
    static std::recursive_mutex lock;
    return lock;
}
}  // namespace

void DebugOut(std::string_view text)
{
    // Held while the sink runs, so a slow sink delays other threads' lines.
    std::lock_guard<std::recursive_mutex> hold(DebugLock());
    if (CurrentDebugSink())
    {
        CurrentDebugSink()(text);
        return;
    }
    // Written by length, since a view need not end in a null.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

DebugSink SetDebugSink(DebugSink sink)
{
    // Waits out a line in progress: afterwards no other thread is still inside the old sink.
    std::lock_guard<std::recursive_mutex> hold(DebugLock());
    return std::exchange(CurrentDebugSink(), std::move(sink));
}

int MessageBox(std::string_view caption, std::string_view text, BoxIcon icon)
{
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    // The sink comes before the presenter, so a recorded box is not also shown.
    if (CurrentBoxSink())
    {
        CurrentBoxSink()(caption, text);
        return 1;
    }
    if (CurrentPresenter()) CurrentPresenter()(caption, text, icon);
    return 1;
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    return std::exchange(CurrentBoxSink(), std::move(sink));
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    return std::exchange(CurrentPresenter(), presenter);
}

}  // namespace sys
