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

// A modal box: always "caption: text" on stderr; a real SDL box when a display
// is present and no sink is installed. Returns 1 (OK).
int MessageBox(std::string_view caption, std::string_view text, BoxIcon icon);

using MessageBoxSink = std::function<void(std::string_view caption, std::string_view text)>;
// Replaces the box sink (tests record boxes instead of showing them). Returns the old one.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

}  // namespace sys
