#pragma once
// Guards that put a process-wide test hook back when they go out of scope,
// also when a failed assertion ends the test early. Hold one as a local or as
// a fixture member; never restore a hook by a call at the end of a test.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/sys/clock.h"
#include "platform/sys/diag.h"

namespace hbtest
{

// Runs `undo` once when it goes away.
class OnExit
{
public:
    explicit OnExit(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~OnExit()
    {
        if (undo_) undo_();
    }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    std::function<void()> undo_;
};

// The millisecond clock reads `source` while the guard lives, the system clock after.
class MillisecondSourceGuard
{
public:
    explicit MillisecondSourceGuard(std::function<std::uint32_t()> source)
    {
        sys::SetMillisecondSource(std::move(source));
    }
    ~MillisecondSourceGuard() { sys::SetMillisecondSource({}); }
    MillisecondSourceGuard(const MillisecondSourceGuard&) = delete;
    MillisecondSourceGuard& operator=(const MillisecondSourceGuard&) = delete;
};

// The performance counter reads `source` while the guard lives, the system counter after.
class PerformanceSourceGuard
{
public:
    PerformanceSourceGuard(std::function<std::int64_t()> source, std::int64_t frequency)
    {
        sys::SetPerformanceSource(std::move(source), frequency);
    }
    ~PerformanceSourceGuard() { sys::SetPerformanceSource({}); }
    PerformanceSourceGuard(const PerformanceSourceGuard&) = delete;
    PerformanceSourceGuard& operator=(const PerformanceSourceGuard&) = delete;
};

// Debug lines go to `sink` while the guard lives; the sink before comes back after.
class DebugSinkGuard
{
public:
    explicit DebugSinkGuard(sys::DebugSink sink) : old_(sys::SetDebugSink(std::move(sink))) {}
    ~DebugSinkGuard() { sys::SetDebugSink(std::move(old_)); }
    DebugSinkGuard(const DebugSinkGuard&) = delete;
    DebugSinkGuard& operator=(const DebugSinkGuard&) = delete;

private:
    sys::DebugSink old_;
};

// Message boxes go to `sink` while the guard lives; the sink before comes back after.
class MessageBoxSinkGuard
{
public:
    explicit MessageBoxSinkGuard(sys::MessageBoxSink sink) : old_(sys::SetMessageBoxSink(std::move(sink))) {}
    ~MessageBoxSinkGuard() { sys::SetMessageBoxSink(std::move(old_)); }
    MessageBoxSinkGuard(const MessageBoxSinkGuard&) = delete;
    MessageBoxSinkGuard& operator=(const MessageBoxSinkGuard&) = delete;

private:
    sys::MessageBoxSink old_;
};

// An environment variable set to `value` (removed for nullopt) while the guard
// lives; its former value, or its absence, comes back after.
class EnvironmentGuard
{
public:
    EnvironmentGuard(std::string name, const std::optional<std::string>& value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        Set(value);
    }
    ~EnvironmentGuard() { Set(old_); }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    void Set(const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace hbtest
