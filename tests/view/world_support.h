#pragma once
// Helpers of the world-file tests: little-endian byte building, a headless
// environment that shuts down with the test, and debug-line capture.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "env/world/world_bytes.h"
#include "support/guards.h"
#include "view/environment.h"

namespace worldtest
{

// The simulation side of the environment for one test.
class HeadlessEnvironment
{
public:
    HeadlessEnvironment() { InitEnvironmentHeadless(); }
    ~HeadlessEnvironment() { ShutdownEnvironmentSystem(); }
    HeadlessEnvironment(const HeadlessEnvironment&) = delete;
    HeadlessEnvironment& operator=(const HeadlessEnvironment&) = delete;
    EnvironmentObjects Objects() const
    {
        EnvironmentObjects o;
        GetEnvironmentObjects(o);
        return o;
    }
};

// Debug lines collected while it lives.
class DebugLines
{
public:
    DebugLines() : guard_([this](std::string_view s) { text += std::string(s); }) {}
    std::string text;

private:
    hbtest::DebugSinkGuard guard_;
};

}  // namespace worldtest
