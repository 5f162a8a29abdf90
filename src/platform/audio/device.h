#pragma once
// The sound output: a fixed set of numbered channels, each holding one loaded
// sound that plays once or looping with its own volume and pan.
//
// Volumes and pans are in hundredths of a decibel. Volume: 0 is full, negative
// attenuates, at or below kMinimumVolume is silence (never an error). Pan: negative
// attenuates the right side by |pan| (left stays full), positive the left side.
//
// Call order: Open, then any channel call, then Close. Main thread only.
// Errors: calls return false (or do nothing); nothing throws. A closed device, or a
// channel number outside 0..Channels()-1, answers false to everything.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace audio
{

inline constexpr int kMinimumVolume = -10000;
inline constexpr int kMaximumPan = 10000;

class Device
{
public:
    virtual ~Device() = default;

    // Opens the output with `channels` channels. False when no output could be opened
    // (no sound device): the device stays closed and every later call answers false.
    virtual bool Open(int channels) = 0;
    // Stops every channel and frees every loaded sound. Harmless when closed.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Channels() const = 0;

    // Stops the channel and gives it the sound of the wav file. False when the file
    // cannot be read; the channel is then empty. Only RIFF WAVE files are read, and
    // a file that failed is not read again before Close.
    virtual bool Load(int channel, const std::filesystem::path& file) = 0;
    // Stops the channel and empties it.
    virtual void Unload(int channel) = 0;
    // Starts the channel's sound from the beginning, once or looping until stopped.
    virtual bool Play(int channel, bool loop) = 0;
    // Volume and pan take effect at once, also while the channel plays.
    virtual bool SetVolume(int channel, int hundredthsDb) = 0;
    virtual bool SetPan(int channel, int hundredthsDb) = 0;
    virtual void Stop(int channel) = 0;
    // Lets the channel play on for `ms` milliseconds (at least 1), then stops it.
    virtual void StopAfter(int channel, std::uint32_t ms) = 0;
    virtual bool IsPlaying(int channel) const = 0;
};

// The device on SDL2_mixer. Loaded sounds are cached by file; once the cache holds
// more than `cacheBytes`, the least recently loaded sounds that no channel holds are
// freed. A sound held by a channel (playing or not) is never freed before Close.
// Without a sound device Open fails and one debug line says so.
std::unique_ptr<Device> CreateMixerDevice(std::size_t cacheBytes = std::size_t{32} << 20);

// Linear gain of a volume: 10^(v / 2000), 1 for v >= 0, 0 at or below kMinimumVolume.
float GainFromHundredths(int hundredthsDb);

struct StereoGain
{
    float left = 1.0f;
    float right = 1.0f;
};
// Per-side gains of a pan (clamped to +-kMaximumPan).
StereoGain PanGains(int pan);

}  // namespace audio
