#include "demodata/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace demodata
{
namespace
{
namespace fs = std::filesystem;

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A fixed generator so that the data set is the same on every machine.
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

using Buffer = std::vector<double>;

Buffer Silence(double seconds)
{
    return Buffer(static_cast<std::size_t>(seconds * kRate), 0.0);
}

// Adds a sine note with short attack and release ramps, so that notes never click.
void AddTone(Buffer& b, double at, double seconds, double freq, double amp, double freqEnd = -1.0)
{
    if (freqEnd < 0) freqEnd = freq;
    const std::size_t start = static_cast<std::size_t>(at * kRate);
    const std::size_t n = static_cast<std::size_t>(seconds * kRate);
    const double ramp = std::min(0.01 * kRate, n / 4.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < n && start + i < b.size(); ++i)
    {
        const double t = static_cast<double>(i) / n;
        const double env = std::min({1.0, i / ramp, (n - i) / ramp});
        phase += 2.0 * kPi * (freq + (freqEnd - freq) * t) / kRate;
        b[start + i] += amp * env * std::sin(phase);
    }
}

// Adds a noise burst that dies away exponentially; `smooth` (0..1) low-passes it.
void AddBurst(Buffer& b, double at, double seconds, double decay, double amp, double smooth, Noise& noise)
{
    const std::size_t start = static_cast<std::size_t>(at * kRate);
    const std::size_t n = static_cast<std::size_t>(seconds * kRate);
    double y = 0.0;
    for (std::size_t i = 0; i < n && start + i < b.size(); ++i)
    {
        y = smooth * y + (1.0 - smooth) * noise.Next();
        const double env = std::exp(-static_cast<double>(i) / (decay * kRate)) * std::min(1.0, i / 20.0);
        b[start + i] += amp * env * y;
    }
}

// Brings the loudest sample to `peak` (of full scale) and converts.
std::vector<std::int16_t> ToPcm(const Buffer& b, double peak)
{
    double top = 0.0;
    for (double v : b) top = std::max(top, std::abs(v));
    const double scale = top > 0.0 ? peak * 32767.0 / top : 0.0;
    std::vector<std::int16_t> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(b[i] * scale, -32767.0, 32767.0)));
    return out;
}

double NoteHz(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// A four-bar arpeggio (A minor, F, C, G) that loops without a seam.
Buffer Music()
{
    Buffer b = Silence(4.0);
    const int chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}};
    for (int bar = 0; bar < 4; ++bar)
    {
        AddTone(b, bar, 1.0, NoteHz(chords[bar][0] - 24), 0.35);
        for (int step = 0; step < 8; ++step)
            AddTone(b, bar + step * 0.125, 0.12, NoteHz(chords[bar][step % 3] + (step >= 4 ? 12 : 0)), 0.25);
    }
    return b;
}

Buffer Birds()
{
    Noise noise(17);
    Buffer b = Silence(3.0);
    AddBurst(b, 0.0, 3.0, 1e9, 0.08, 0.97, noise);
    const double chirps[] = {0.2, 0.32, 0.9, 1.5, 1.62, 1.74, 2.4};
    for (int i = 0; i < 7; ++i) AddTone(b, chirps[i], 0.08, 2800.0 + 200.0 * i, 0.3, 4200.0 + 150.0 * i);
    return b;
}

Buffer DistantBattle()
{
    Noise noise(29);
    Buffer b = Silence(3.0);
    AddBurst(b, 0.0, 3.0, 1e9, 0.15, 0.995, noise);
    for (double at : {0.4, 1.3, 1.45, 2.2}) AddBurst(b, at, 0.6, 0.15, 0.8, 0.96, noise);
    return b;
}

Buffer Beep(double freq, double seconds)
{
    Buffer b = Silence(seconds);
    AddTone(b, 0.0, seconds, freq, 0.6);
    return b;
}

Buffer Click(double freq, std::uint32_t seed)
{
    Noise noise(seed);
    Buffer b = Silence(0.05);
    AddTone(b, 0.0, 0.04, freq, 0.5, freq * 0.7);
    AddBurst(b, 0.0, 0.05, 0.006, 0.4, 0.3, noise);
    return b;
}

Buffer Static()
{
    Noise noise(5);
    Buffer b = Silence(0.3);
    AddBurst(b, 0.0, 0.3, 0.2, 0.5, 0.1, noise);
    return b;
}

// Effects below 1000: a shot or blow, heavier for the larger numbers.
Buffer Shot(int number)
{
    Noise noise(static_cast<std::uint32_t>(number) * 7919u);
    const bool large = number > 400;
    Buffer b = Silence(large ? 0.8 : 0.4);
    AddBurst(b, 0.0, b.size() / static_cast<double>(kRate), (large ? 0.12 : 0.04) + (number % 7) * 0.01, 1.0,
             large ? 0.9 : 0.6, noise);
    return b;
}

// An engine's loop (604-607: a wheeled or tracked vehicle, moving or idle): a
// low hum with its harmonics and a rumble of cylinder firings. Whole cycles of
// whole-hertz notes in one second, so the loop has no seam.
Buffer Engine(int number)
{
    const bool tracked = number >= 606;
    const bool moving = number == 604 || number == 606;
    const int base = tracked ? (moving ? 46 : 33) : (moving ? 62 : 45);
    const int firing = base / 2;
    Buffer b = Silence(1.0);
    for (std::size_t i = 0; i < b.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * kPi * base * h * t) / h;
        v *= 0.75 + 0.25 * std::sin(2.0 * kPi * firing * t);
        b[i] = v;
    }
    Noise noise(static_cast<std::uint32_t>(number));
    double y = 0.0;
    for (double& v : b)
    {
        y = 0.97 * y + 0.03 * noise.Next();
        v += (tracked ? 2.5 : 1.5) * y;
    }
    return b;
}

// Spoken events (1000 on): two voiced syllables at a pitch of the number.
Buffer Voice(int number)
{
    Buffer b = Silence(0.3);
    const double f0 = 130.0 + (number % 13) * 9.0;
    for (int syllable = 0; syllable < 2; ++syllable)
        for (int harmonic = 1; harmonic <= 4; ++harmonic)
            AddTone(b, syllable * 0.15, 0.13, f0 * harmonic * (syllable ? 1.1 : 1.0), 0.4 / harmonic);
    return b;
}

// The sound numbers of the spoken-event table and of the effects the battle names.
std::vector<int> EffectNumbers()
{
    std::vector<int> numbers = {1, 2, 7, 42, 150, 601, 604, 605, 606, 607, 703, 704, 705, 801, 999};
    std::vector<int> speech;
    for (int n = 1000; n <= 1017; ++n) speech.push_back(n);
    for (int n = 1100; n <= 1137; ++n) speech.push_back(n);
    for (int n = 1200; n <= 1205; ++n) speech.push_back(n);
    for (int n : speech) numbers.push_back(n);
    for (int n : speech) numbers.push_back(n + 11000);
    return numbers;
}

struct Named
{
    const char* path;
    Buffer (*make)();
};

const Named kFixed[] = {
    {"Data/Music/music0.wav", Music},
    {"Data/Music/birds.wav", Birds},
    {"Data/Music/amb_gunshotsnobirds(lower).wav", DistantBattle},
    {"Data/Effects/highbeep.wav", [] { return Beep(1760.0, 0.08); }},
    {"Data/Effects/ClickA.wav", [] { return Click(900.0, 1); }},
    {"Data/Effects/ClickB.wav", [] { return Click(1100.0, 2); }},
    {"Data/Effects/ClickC.wav", [] { return Click(1300.0, 3); }},
    {"Data/Effects/ClickD.wav", [] { return Click(1500.0, 4); }},
    {"Data/Effects/ClickF.wav", [] { return Click(700.0, 6); }},
    {"Data/Effects/MouseClick.wav", [] { return Click(2000.0, 7); }},
    {"Data/Effects/quickstatic.wav", Static},
};

bool WriteSound(const fs::path& file, const Buffer& b)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return !ec && WriteWavFile(file, ToPcm(b, 0.8), kRate, 1);
}

void PutLe(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool WriteWavFile(const fs::path& file, const std::vector<std::int16_t>& samples, int rate, int channels)
{
    if (rate <= 0 || channels < 1 || channels > 2) return false;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    PutLe(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLe(bytes, 16, 4);
    PutLe(bytes, 1, 2);  // PCM
    PutLe(bytes, static_cast<std::uint32_t>(channels), 2);
    PutLe(bytes, static_cast<std::uint32_t>(rate), 4);
    PutLe(bytes, static_cast<std::uint32_t>(rate * channels * 2), 4);
    PutLe(bytes, static_cast<std::uint32_t>(channels * 2), 2);
    PutLe(bytes, 16, 2);
    bytes += "data";
    PutLe(bytes, dataBytes, 4);
    for (std::int16_t s : samples) PutLe(bytes, static_cast<std::uint16_t>(s), 2);

    fs::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
        {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

std::string EffectFileName(int number)
{
    if (number < 1 || number > 99999) return {};
    char name[16];
    std::snprintf(name, sizeof name, number < 1000 ? "Snd%03d.wav" : "%d.wav", number);
    return name;
}

bool WriteEffectSound(const fs::path& root, int number)
{
    const std::string name = EffectFileName(number);
    if (name.empty()) return false;
    const bool engine = number >= 604 && number <= 607;
    return WriteSound(root / "Data" / "Effects" / name, engine          ? Engine(number)
                                                        : number < 1000 ? Shot(number)
                                                                        : Voice(number));
}

std::vector<std::string> DemoSoundFiles()
{
    std::vector<std::string> files;
    for (const Named& n : kFixed) files.emplace_back(n.path);
    for (int number : EffectNumbers()) files.push_back("Data/Effects/" + EffectFileName(number));
    return files;
}

bool WriteDemoSounds(const fs::path& root)
{
    for (const Named& n : kFixed)
        if (!WriteSound(root / n.path, n.make())) return false;
    for (int number : EffectNumbers())
        if (!WriteEffectSound(root, number)) return false;
    return true;
}

}  // namespace demodata
