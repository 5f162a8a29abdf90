#pragma once
// The audio layer's internal steps, open to its tests. Same conventions as
// env/audio/audio_layer.h.

#include <cstdint>
#include <string_view>

#include "view/audio/audio_layer.h"

int load_segment_wav_file(std::string_view folder, std::string_view file, SoundSlot slot, int audiopath);
int play_segment(bool loop, SoundSlot slot, int audiopath, int volume, int pan);
int update_segment(SoundSlot slot, int volume, int pan, bool keep);
int clear_segment(SoundSlot slot);
SoundSlot find_free_sound_slot(SoundSlot first, SoundSlot end, bool steal);
int get_number_of_music_files();

// What the layer remembers of a slot.
struct SoundSlotState
{
    bool segment = false;
    // Set by a start, cleared with the slot: the clock may read 0 at a real start.
    bool started = false;
    std::uint32_t startTime = 0;
    int volume = -99999;
    int pan = 0;
};
SoundSlotState sound_slot_state(SoundSlot slot);
int audio_channel_count();
