#pragma once
// A scripted sound device: records what the layer asks of it and reports playing
// only what the test says is playing.

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/device.h"

namespace hbtest
{

struct FakeChannel
{
    std::string file;  // file name of the loaded sound, empty when none
    bool playing = false;
    bool loop = false;
    int volume = 0;
    int pan = 0;
    int plays = 0;
    std::uint32_t stopAfter = 0;  // last StopAfter, 0 when none
};

struct FakeScript
{
    bool failOpen = false;
    bool failPlay = false;
    bool failSetVolume = false;
    std::set<std::string> unreadable;  // file names whose load fails
    // Filled by the device.
    std::array<FakeChannel, 30> ch{};
    int opens = 0;
    int closes = 0;
    int loads = 0;
    bool open = false;
};

class FakeDevice final : public audio::Device
{
public:
    explicit FakeDevice(FakeScript& s) : s_(s) {}

    bool Open(int channels) override
    {
        ++s_.opens;
        if (s_.failOpen || channels != 30) return false;
        s_.open = true;
        s_.ch = {};
        return true;
    }
    void Close() override
    {
        if (s_.open) ++s_.closes;
        s_.open = false;
    }
    bool IsOpen() const override { return s_.open; }
    int Channels() const override { return s_.open ? 30 : 0; }

    bool Load(int c, const std::filesystem::path& file) override
    {
        if (!Ok(c)) return false;
        Unload(c);
        ++s_.loads;
        std::error_code ec;
        const std::string name = file.filename().string();
        if (s_.unreadable.count(name) || !std::filesystem::is_regular_file(file, ec)) return false;
        s_.ch[c].file = name;
        return true;
    }
    void Unload(int c) override
    {
        if (!Ok(c)) return;
        s_.ch[c].playing = false;
        s_.ch[c].file.clear();
    }
    bool Play(int c, bool loop) override
    {
        if (!Ok(c) || s_.ch[c].file.empty() || s_.failPlay) return false;
        s_.ch[c].loop = loop;
        ++s_.ch[c].plays;
        // The test decides when the sound is reported playing.
        return true;
    }
    bool SetVolume(int c, int v) override
    {
        if (!Ok(c) || s_.failSetVolume) return false;
        s_.ch[c].volume = v;
        return true;
    }
    bool SetPan(int c, int p) override
    {
        if (!Ok(c)) return false;
        s_.ch[c].pan = p;
        return true;
    }
    void Stop(int c) override
    {
        if (Ok(c)) s_.ch[c].playing = false;
    }
    void StopAfter(int c, std::uint32_t ms) override
    {
        if (Ok(c)) s_.ch[c].stopAfter = ms;
    }
    bool IsPlaying(int c) const override { return Ok(c) && s_.ch[c].playing; }

private:
    bool Ok(int c) const { return s_.open && c >= 0 && c < 30; }
    FakeScript& s_;
};

}  // namespace hbtest
