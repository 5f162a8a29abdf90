#pragma once
// Captures the final mix of the open SDL2_mixer output (any driver, the dummy one
// included) as summed squares per side, to measure volume and pan.

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace hbtest
{

class MixCapture
{
public:
    MixCapture() { Mix_SetPostMix(&MixCapture::Hook, this); }
    ~MixCapture() { Mix_SetPostMix(nullptr, nullptr); }
    MixCapture(const MixCapture&) = delete;
    MixCapture& operator=(const MixCapture&) = delete;

    double Left() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return left_;
    }
    double Right() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return right_;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_);
        left_ = right_ = 0.0;
    }

private:
    static void Hook(void* udata, Uint8* stream, int len)
    {
        auto* self = static_cast<MixCapture*>(udata);
        const auto* s = reinterpret_cast<const Sint16*>(stream);
        double l = 0.0, r = 0.0;
        for (int i = 0; i + 1 < len / 2; i += 2)
        {
            l += double(s[i]) * s[i];
            r += double(s[i + 1]) * s[i + 1];
        }
        std::lock_guard<std::mutex> lock(self->m_);
        self->left_ += l;
        self->right_ += r;
    }

    mutable std::mutex m_;
    double left_ = 0.0;
    double right_ = 0.0;
};

// Waits until no channel plays (bounded), then for two more mixer buffers so that
// the last mixed samples have reached the capture.
inline void WaitForSilence(int limitMs = 3000)
{
    for (int waited = 0; Mix_Playing(-1) > 0 && waited < limitMs; waited += 5) SDL_Delay(5);
    SDL_Delay(60);
}

// Sum of squares of a mono tone, as it reaches each side at full gain.
inline double Energy(const std::vector<std::int16_t>& samples)
{
    double e = 0.0;
    for (std::int16_t v : samples) e += double(v) * v;
    return e;
}

inline double Decibels(double measured, double expected)
{
    return 10.0 * std::log10(measured / expected);
}

inline std::vector<std::int16_t> Tone(double seconds, double freq = 440.0, int rate = 44100)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(
            std::lround(16000.0 * std::sin(2.0 * 3.14159265358979 * freq * i / rate)));
    return s;
}

}  // namespace hbtest
