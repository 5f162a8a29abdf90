#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/detail/wave_file.h"
#include "platform/audio/device.h"
#include "platform/sys/diag.h"

namespace audio
{
namespace
{

constexpr int kMaxChannels = 64;

// Gains read by the mixer thread while the main thread changes them.
struct ChannelGain
{
    std::atomic<float> left{1.0f};
    std::atomic<float> right{1.0f};
};

// Runs on the mixer thread on the channel's own copy of the samples (signed 16-bit
// stereo, fixed at open). A float gain keeps the volume curve finer than the
// mixer's 129 volume steps.
void ApplyGain(int /*channel*/, void* stream, int len, void* udata)
{
    const auto* gain = static_cast<const ChannelGain*>(udata);
    const float gl = gain->left.load(std::memory_order_relaxed);
    const float gr = gain->right.load(std::memory_order_relaxed);
    if (gl == 1.0f && gr == 1.0f) return;
    auto* s = static_cast<Sint16*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(Sint16));
    for (int i = 0; i < frames; ++i)
    {
        float l = s[2 * i] * gl;
        float r = s[2 * i + 1] * gr;
        s[2 * i] = static_cast<Sint16>(std::clamp(l, -32768.0f, 32767.0f));
        s[2 * i + 1] = static_cast<Sint16>(std::clamp(r, -32768.0f, 32767.0f));
    }
}

class MixerDevice final : public Device
{
public:
    explicit MixerDevice(std::size_t cacheBytes) : cacheLimit_(cacheBytes) {}
    ~MixerDevice() override { Close(); }
    MixerDevice(const MixerDevice&) = delete;
    MixerDevice& operator=(const MixerDevice&) = delete;

    bool Open(int channels) override
    {
        Close();
        if (channels < 1 || channels > kMaxChannels) return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            NoDevice(SDL_GetError());
            return false;
        }
        // Only the rate may differ from what we ask: the gain effect relies on 16-bit stereo.
        if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0)
        {
            NoDevice(Mix_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        if (Mix_AllocateChannels(channels) != channels)
        {
            sys::DebugOut("MixerDevice::Open() - could not allocate the channels.\n");
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Keep every channel out of the mixer's own free-channel search.
        Mix_ReserveChannels(channels);
        channels_ = channels;
        for (int c = 0; c < channels_; ++c)
        {
            held_[c] = nullptr;
            gains_[c].left = 1.0f;
            gains_[c].right = 1.0f;
            volume_[c] = 0;
            pan_[c] = 0;
        }
        open_ = true;
        return true;
    }

    void Close() override
    {
        if (!open_) return;
        Mix_HaltChannel(-1);
        for (auto& [path, entry] : cache_) Mix_FreeChunk(entry.chunk);
        cache_.clear();
        failed_.clear();
        cacheBytes_ = 0;
        held_.fill(nullptr);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open_ = false;
        channels_ = 0;
    }

    bool IsOpen() const override { return open_; }
    int Channels() const override { return channels_; }

    bool Load(int channel, const std::filesystem::path& file) override
    {
        if (!Valid(channel)) return false;
        Unload(channel);
        const std::string key = file.string();
        auto it = cache_.find(key);
        if (it == cache_.end())
        {
            // A file that failed once fails again: it is not read at every play.
            if (failed_.count(key)) return false;
            Mix_Chunk* chunk = LoadChecked(file);
            if (!chunk)
            {
                failed_.insert(key);
                return false;
            }
            it = cache_.emplace(key, CacheEntry{chunk, 0}).first;
            cacheBytes_ += chunk->alen;
        }
        it->second.lastUse = ++useCounter_;
        held_[channel] = it->second.chunk;
        Trim();
        return true;
    }

    void Unload(int channel) override
    {
        if (!Valid(channel)) return;
        Mix_HaltChannel(channel);
        held_[channel] = nullptr;
    }

    bool Play(int channel, bool loop) override
    {
        if (!Valid(channel) || !held_[channel]) return false;
        // Halting drops the channel's effects; registering before the start means
        // no sample is mixed without the gain.
        Mix_HaltChannel(channel);
        Mix_UnregisterAllEffects(channel);
        if (!Mix_RegisterEffect(channel, ApplyGain, nullptr, &gains_[channel])) return false;
        Mix_Volume(channel, MIX_MAX_VOLUME);
        return Mix_PlayChannel(channel, held_[channel], loop ? -1 : 0) == channel;
    }

    bool SetVolume(int channel, int hundredthsDb) override
    {
        if (!Valid(channel)) return false;
        volume_[channel] = hundredthsDb;
        Publish(channel);
        return true;
    }

    bool SetPan(int channel, int hundredthsDb) override
    {
        if (!Valid(channel)) return false;
        pan_[channel] = hundredthsDb;
        Publish(channel);
        return true;
    }

    void Stop(int channel) override
    {
        if (Valid(channel)) Mix_HaltChannel(channel);
    }

    void StopAfter(int channel, std::uint32_t ms) override
    {
        if (!Valid(channel)) return;
        // 0 would mean "never expire" to the mixer.
        int ticks = static_cast<int>(std::clamp<std::uint32_t>(ms, 1, 60000));
        Mix_ExpireChannel(channel, ticks);
    }

    bool IsPlaying(int channel) const override { return Valid(channel) && Mix_Playing(channel) != 0; }

private:
    struct CacheEntry
    {
        Mix_Chunk* chunk;
        std::uint64_t lastUse;
    };

    bool Valid(int channel) const { return open_ && channel >= 0 && channel < channels_; }

    // The library gets only a checked copy in memory, never the file itself.
    static Mix_Chunk* LoadChecked(const std::filesystem::path& file)
    {
        std::vector<std::uint8_t> bytes, wave;
        if (!detail::ReadSoundFile(file, bytes) || !detail::CleanWave(bytes, wave))
        {
            sys::DebugOut("MixerDevice::Load() - " + file.string() + " is not a wav file we can play.\n");
            return nullptr;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
        if (!rw) return nullptr;
        return Mix_LoadWAV_RW(rw, 1);
    }

    void Publish(int channel)
    {
        const float g = GainFromHundredths(volume_[channel]);
        const StereoGain p = PanGains(pan_[channel]);
        gains_[channel].left.store(g * p.left, std::memory_order_relaxed);
        gains_[channel].right.store(g * p.right, std::memory_order_relaxed);
    }

    bool Held(const Mix_Chunk* chunk) const
    {
        return std::find(held_.begin(), held_.begin() + channels_, chunk) != held_.begin() + channels_;
    }

    // Drops the least recently loaded sounds that no channel holds.
    void Trim()
    {
        while (cacheBytes_ > cacheLimit_)
        {
            auto victim = cache_.end();
            for (auto it = cache_.begin(); it != cache_.end(); ++it)
            {
                if (Held(it->second.chunk)) continue;
                if (victim == cache_.end() || it->second.lastUse < victim->second.lastUse) victim = it;
            }
            if (victim == cache_.end()) return;
            cacheBytes_ -= victim->second.chunk->alen;
            Mix_FreeChunk(victim->second.chunk);
            cache_.erase(victim);
        }
    }

    void NoDevice(const char* why)
    {
        sys::DebugOut(std::string("MixerDevice::Open() - no sound device (") + why + "), sound is off.\n");
    }

    bool open_ = false;
    int channels_ = 0;
    std::array<Mix_Chunk*, kMaxChannels> held_{};
    std::array<ChannelGain, kMaxChannels> gains_;
    std::array<int, kMaxChannels> volume_{};
    std::array<int, kMaxChannels> pan_{};
    std::map<std::string, CacheEntry> cache_;
    std::set<std::string> failed_;
    std::size_t cacheLimit_;
    std::size_t cacheBytes_ = 0;
    std::uint64_t useCounter_ = 0;
};

}  // namespace

std::unique_ptr<Device> CreateMixerDevice(std::size_t cacheBytes)
{
    return std::make_unique<MixerDevice>(cacheBytes);
}

}  // namespace audio
