#include "view/audio/audio_layer.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio/device.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "platform/sys/path.h"
#include "view/audio/detail/audio_layer_internal.h"

namespace
{

constexpr int kSlotCount = 30;
constexpr int kMaxChannels = 24;
constexpr int kPlainFirst = 24;
constexpr int kPlainCount = 6;
constexpr int kNoVolume = -99999;
constexpr std::size_t kMaxFolderLength = 259;
constexpr std::uint32_t kReuseGuardMs = 1000;
constexpr std::uint32_t kMusicGraceMs = 6000;
constexpr std::uint32_t kBeatMs = 500;
constexpr std::uint32_t kMusicRetryMs = 1000;
constexpr int kDeadBand = 50;
constexpr int kOneShotRange = 500;

struct Layer
{
    bool open = false;
    bool musicOn = false;
    bool debug = false;
    void* window = nullptr;
    int channels = kMaxChannels;
    int plainCount = kPlainCount;
    std::string effectsFolder;
    std::string musicFolder;
    int musicFiles = 0;
    // Stands for the music manager, its audiopaths and buffers: present and open
    // exactly while the layer is open.
    std::unique_ptr<audio::Device> device;
    std::array<SoundSlotState, kSlotCount> slots{};
    // The keep-alive's memory of the last music file that failed.
    std::string failedMusic;
    std::uint32_t failedAt = 0;
};

Layer& L()
{
    static Layer layer;
    return layer;
}

__attribute__((format(printf, 1, 2))) void Message(const char* format, ...)
{
    if (!L().debug) return;
    char buffer[640];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    sys::DebugOut(std::string(buffer) + "\n");
}

bool Ready()
{
    const Layer& l = L();
    return l.open && l.device && l.device->IsOpen();
}

bool is_valid_segment(SoundSlot slot, const char* operation)
{
    if (slot >= 0 && slot < kSlotCount) return true;
    Message("Warning, invalid segment #%d! (%s)", slot, operation);
    return false;
}

// Positional audiopaths exist only below the channel count.
bool is_valid_audiopath(int audiopath)
{
    if (audiopath >= 0 && audiopath < L().channels) return true;
    Message("Warning, invalid audiopath #%d!", audiopath);
    return false;
}

bool IsPositional(SoundSlot slot)
{
    return slot >= 1 && slot < kMaxChannels;
}

// -12 hundredths per unit of distance, kept far from int overflow.
int VolumeForDistance(int distance)
{
    long long v = -12LL * distance;
    return static_cast<int>(std::clamp(v, -1000000LL, 1000000LL));
}

void ResetSlot(SoundSlotState& s)
{
    s.started = false;
    s.startTime = 0;
    s.volume = kNoVolume;
    s.pan = 0;
}

std::string Join(std::string_view folder, std::string_view file)
{
    std::string path(folder);
    path += '\\';
    path += file;
    return path;
}

}  // namespace

void install_audio_device(std::unique_ptr<audio::Device> device)
{
    if (L().open) close_audio();
    L().device = std::move(device);
}

int get_number_of_music_files()
{
    Message("Begin get_number_of_music_files() search for music files.");
    int count = 0;
    for (const std::string& name : sys::FindFiles(Join(L().musicFolder, "music*.wav")))
    {
        Message("get_number_of_music_files() located file %s.", name.c_str());
        ++count;
    }
    Message("...get_number_of_music_files() located %d music files.", count);
    return count;
}

int open_audio(void* window, int channels, std::string_view musicFolder, std::string_view effectsFolder,
               std::string_view firstMusic, bool debugOutput)
{
    Layer& l = L();
    if (l.open) close_audio();
    l.debug = debugOutput;
    Message("Begin open_audio()");
    l.window = window;
    l.channels = std::clamp(channels, 2, kMaxChannels);
    l.slots.fill(SoundSlotState{});
    l.plainCount = kPlainCount;
    l.musicOn = false;
    l.failedMusic.clear();

    // Folder names longer than the game's buffers are refused rather than cut short.
    if (musicFolder.empty() || effectsFolder.empty() || musicFolder.size() > kMaxFolderLength ||
        effectsFolder.size() > kMaxFolderLength)
    {
        Message("...open_audio() failed, no paths");
        return 0;
    }
    l.musicFolder.assign(musicFolder);
    l.effectsFolder.assign(effectsFolder);
    l.musicFiles = get_number_of_music_files();
    if (l.musicFiles == 0)
    {
        Message("...open_audio() failed, no music files found.");
        return 0;
    }

    if (!l.device) l.device = audio::CreateMixerDevice();
    // Every slot is one channel of the device, the plain slots included.
    if (!l.device->Open(kSlotCount))
    {
        Message("open_audio() failed, could not init music manager.");
        return 0;
    }
    Message("open_audio() succesfully initialized music manager.");
    Message("open_audio() succesfully created music audiopath #%d.", 0);
    for (int n = 1; n < l.channels; ++n)
    {
        Message("open_audio() succesfully created audiopath #%d.", n);
        Message("open_audio() succesfully retrieved s3d buffer #%d.", n);
    }

    l.open = true;
    Message("...open_audio() succeeded.");
    Message("......1 music channel available.");
    Message("......%d 2d channels available.", l.plainCount);
    Message("......%d 3d channels available.", l.channels - 1);
    if (!firstMusic.empty()) play_music(firstMusic);
    return 1;
}

int close_audio()
{
    Layer& l = L();
    if (!l.open) return 0;
    Message("Begin close_audio().");
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (l.slots[slot].segment && l.device) l.device->Unload(slot);
        l.slots[slot] = SoundSlotState{};
    }
    if (l.device) l.device->Close();
    l.open = false;
    l.musicOn = false;
    Message("...close_audio() succeeded.");
    return 1;
}

int clear_segment(SoundSlot slot)
{
    if (!Ready() || !is_valid_segment(slot, "clear_segment")) return 0;
    SoundSlotState& s = L().slots[slot];
    ResetSlot(s);
    if (s.segment) L().device->Stop(slot);
    return 1;
}

int load_segment_wav_file(std::string_view folder, std::string_view file, SoundSlot slot, int audiopath)
{
    if (!Ready() || !is_valid_segment(slot, "load_segment_wav_file") || !is_valid_audiopath(audiopath))
        return 0;
    Layer& l = L();
    const std::string path = Join(folder, file);
    Message("Loading segment #%d with %s.", slot, path.c_str());
    clear_segment(slot);
    l.device->Unload(slot);
    l.slots[slot].segment = false;
    // File names are the game's own; anything that is not a plain name cannot be loaded.
    if (!sys::IsPlainName(file, false, kMaxFolderLength) || !l.device->Load(slot, sys::ResolvePath(path)))
    {
        Message("Could not create segment #%d from %s.", slot, path.c_str());
        return 0;
    }
    l.slots[slot].segment = true;
    Message("...segment loaded");
    return 1;
}

int play_segment(bool loop, SoundSlot slot, int audiopath, int volume, int pan)
{
    if (!Ready() || !is_valid_segment(slot, "play_segment") || !is_valid_audiopath(audiopath)) return 0;
    Layer& l = L();
    SoundSlotState& s = l.slots[slot];
    if (!s.segment) return 0;
    // Only positional slots pan; the others are always centred.
    if (!l.device->SetPan(slot, IsPositional(slot) ? pan : 0)) return 0;
    if (!l.device->SetVolume(slot, volume)) return 0;
    if (!l.device->Play(slot, loop)) return 0;
    s.started = true;
    s.startTime = sys::Milliseconds();
    s.volume = volume;
    s.pan = pan;
    Message("...segment playing.");
    return 1;
}

int update_segment(SoundSlot slot, int volume, int pan, bool keep)
{
    if (!Ready() || !is_valid_segment(slot, "update_segment") || !is_valid_audiopath(slot)) return 0;
    Layer& l = L();
    SoundSlotState& s = l.slots[slot];
    if (!s.segment) return 0;
    if (!keep)
    {
        // Beats of 500 ms counted from the start; the sound plays on until the next one.
        const std::uint32_t elapsed = sys::Milliseconds() - s.startTime;
        l.device->StopAfter(slot, kBeatMs - elapsed % kBeatMs);
        return 1;
    }
    if (std::llabs(static_cast<long long>(volume) - s.volume) <= kDeadBand &&
        std::llabs(static_cast<long long>(pan) - s.pan) <= kDeadBand)
        return 1;
    if (IsPositional(slot) && !l.device->SetPan(slot, pan)) return 0;
    if (!l.device->SetVolume(slot, volume))
    {
        Message("Failed update segment #%d.", slot);
        return 0;
    }
    s.volume = volume;
    s.pan = pan;
    Message("updated segment #%d.", slot);
    return 1;
}

SoundSlot find_free_sound_slot(SoundSlot first, SoundSlot end, bool steal)
{
    Layer& l = L();
    first = std::clamp(first, 0, kSlotCount);
    end = std::clamp(end, first, kSlotCount);
    const std::uint32_t now = sys::Milliseconds();
    SoundSlot earliest = kNoSoundSlot;
    for (SoundSlot slot = first; slot < end; ++slot)
    {
        const SoundSlotState& s = l.slots[slot];
        if (!s.segment || !s.started) return slot;
        // A sound just started may not yet be reported playing: keep it for a second.
        const bool playing = l.device && l.device->IsPlaying(slot);
        if (now - s.startTime > kReuseGuardMs && !playing) return slot;
        if (earliest == kNoSoundSlot || s.startTime < l.slots[earliest].startTime) earliest = slot;
    }
    return steal ? earliest : kNoSoundSlot;
}

int play_music(std::string_view file)
{
    if (!Ready() || file.empty()) return 0;
    Layer& l = L();
    const std::string name(file);
    Message("play_music(%s)", name.c_str());
    const char* failure = nullptr;
    if (!load_segment_wav_file(l.musicFolder, file, 0, 0))
        failure = "...could not load music segment.";
    else if (!play_segment(true, 0, 0, 0, 0))
        failure = "...could not play music segment.";
    if (failure)
    {
        Message("%s", failure);
        Message("...play_music() failed.");
        l.failedMusic = name;
        l.failedAt = sys::Milliseconds();
        return 0;
    }
    l.musicOn = true;
    l.failedMusic.clear();
    Message("...play_music() succeeded.");
    return 1;
}

int stop_music()
{
    int result = clear_segment(0);
    L().musicOn = false;
    return result;
}

int is_music_playing()
{
    if (!Ready() || !L().musicOn) return 0;
    const SoundSlotState& music = L().slots[0];
    if (music.started && sys::Milliseconds() - music.startTime <= kMusicGraceMs) return 1;
    return music.segment && L().device->IsPlaying(0) ? 1 : 0;
}

int update_music()
{
    if (!Ready()) return 0;
    Layer& l = L();
    if (l.musicOn && !is_music_playing())
    {
        static constexpr std::string_view kKeepAlive = "music0.wav";
        const bool backingOff =
            l.failedMusic == kKeepAlive && sys::Milliseconds() - l.failedAt < kMusicRetryMs;
        if (!backingOff) play_music(kKeepAlive);
    }
    return 1;
}

int play_2d_sound(std::string_view file)
{
    if (!Ready()) return 0;
    Layer& l = L();
    // With no plain slot usable, 30 reaches the load and is refused there.
    SoundSlot slot = find_free_sound_slot(kPlainFirst, kPlainFirst + l.plainCount, false);
    if (!load_segment_wav_file(l.effectsFolder, file, slot, 0)) return 0;
    return play_segment(false, slot, 0, 0, 0);
}

SoundSlot play_3d_sound(std::string_view file, int distance, int pan, bool loop, bool steal)
{
    if (!Ready()) return 0;
    Layer& l = L();
    if (!loop && distance > kOneShotRange) return kNoSoundSlot;
    SoundSlot slot = find_free_sound_slot(1, l.channels, steal);
    if (slot == kNoSoundSlot) return kNoSoundSlot;
    if (load_segment_wav_file(l.effectsFolder, file, slot, slot) &&
        play_segment(loop, slot, slot, VolumeForDistance(distance), pan))
        return slot;
    // A sound that did not start owns no slot: its caller must not move or stop
    // whatever takes the slot next.
    clear_segment(slot);
    return kNoSoundSlot;
}

int update_3d_sound(SoundSlot slot, int distance, int pan, bool keep)
{
    if (!Ready()) return 0;
    update_segment(slot, VolumeForDistance(distance), pan, keep);
    return 1;
}

int stop_3d_sound(SoundSlot slot)
{
    if (!Ready() || slot < 1 || slot >= L().channels) return 0;
    L().device->Stop(slot);
    return 1;
}

int is_sound_slot_playing(SoundSlot slot)
{
    if (!Ready() || slot < 0 || slot >= kSlotCount) return 0;
    return L().slots[slot].segment && L().device->IsPlaying(slot) ? 1 : 0;
}

int stop_all_sounds()
{
    if (!Ready()) return 0;
    Layer& l = L();
    for (int slot = 1; slot < kSlotCount; ++slot)
    {
        ResetSlot(l.slots[slot]);
        if (l.slots[slot].segment) l.device->Stop(slot);
    }
    return 1;
}

SoundSlotState sound_slot_state(SoundSlot slot)
{
    if (slot < 0 || slot >= kSlotCount) return {};
    return L().slots[slot];
}

int audio_channel_count()
{
    return L().channels;
}
