#pragma once
// Diagnostics: the debug-output line sink and the message box.
// Both write to stderr by default; tests install sinks to capture them.

#include <functional>
#include <string>
#include <string_view>

namespace sys
{

// One debug line ("Function() - message\n"); written as given, no line end added.
// Safe from any thread: lines reach the sink one at a time.
void DebugOut(std::string_view text);

using DebugSink = std::function<void(std::string_view)>;
// Replaces the debug sink; an empty function restores stderr. Returns the old one.
DebugSink SetDebugSink(DebugSink sink);

enum class BoxIcon
{
    Error,
    Warning,
    Information
};

// A modal box: always "caption: text" on stderr; then the sink when one is
// installed, else the presenter when one is. Returns 1 (OK).
int MessageBox(std::string_view caption, std::string_view text, BoxIcon icon);

using MessageBoxSink = std::function<void(std::string_view caption, std::string_view text)>;
// Replaces the box sink (tests record boxes instead of showing them). Returns the old one.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// Shows the box on the display (window.h's ShowMessageBoxesOnDisplay installs
// one); null by default, so a program without a window writes boxes to stderr
// alone. Returns the old one.
using MessageBoxPresenter = void (*)(std::string_view caption, std::string_view text, BoxIcon icon);
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace sys
