#pragma once
// The audio layer on the scripted device, a scripted clock and a captured debug output,
// in a fresh work folder holding the sound files.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_device.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/audio/audio_layer.h"
#include "view/audio/detail/audio_layer_internal.h"

namespace hbtest
{

class AudioLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Folder and file names in other cases than the game writes them.
        dir.Write("data/MUSIC/music0.wav", "wav");
        dir.Write("data/MUSIC/Birds.WAV", "wav");
        for (const char* f :
             {"ClickD.wav", "highbeep.wav", "snd001.wav", "Snd042.WAV", "1000.wav", "engine.wav"})
            dir.Write(std::string("data/Effects/") + f, "wav");
        clock.emplace([this] { return now; });
        sink.emplace([this](std::string_view line) { lines.emplace_back(line); });
        install_audio_device(std::make_unique<FakeDevice>(script));
        device.emplace(
            []
            {
                close_audio();
                install_audio_device(nullptr);
            });
    }

    int Open(int channels = 24, bool debug = true)
    {
        return open_audio(nullptr, channels, "Data\\Music", "Data\\Effects", "", debug);
    }

    // The debug lines since the last call, each without its line end.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        for (std::string& l : lines)
        {
            EXPECT_FALSE(l.empty());
            EXPECT_EQ(l.back(), '\n') << l;
            if (!l.empty() && l.back() == '\n') l.pop_back();
            out.push_back(l);
        }
        lines.clear();
        return out;
    }

    FakeChannel& Ch(int slot) { return script.ch[slot]; }

    TempWorkDir dir;
    FakeScript script;
    std::uint32_t now = 100000;
    std::vector<std::string> lines;
    // Put back in reverse order: the layer closes while the clock and sink still are ours.
    std::optional<MillisecondSourceGuard> clock;
    std::optional<DebugSinkGuard> sink;
    std::optional<OnExit> device;
};

}  // namespace hbtest
