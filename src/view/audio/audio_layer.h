#pragma once
// The audio layer: every sound and piece of music of the program, on 30 numbered
// sound slots. Slot 0 is the music (looping, full volume, centred); slots 1 to
// channel count - 1 are positional sounds with a volume from a distance and a pan;
// slots 24 to 29 are plain interface sounds (once, full volume, centred).
// kNoSoundSlot (30) means "no slot": what the layer returns when it plays nothing.
//
// Files are game paths under the folders given to open_audio ("Data\\Music",
// "Data\\Effects"), found without regard to case.
//
// Slots age on the real millisecond clock (sys::Milliseconds), not the game clock.
// Volumes and pans are hundredths of a decibel (pan: negative towards the left).
//
// Errors: results are 1 / 0 (or a slot / 30); while the layer is not open (before a
// successful open_audio, after a failed one, after close_audio) every call does
// nothing and reports failure. With the debug switch on, every step writes one line
// to sys::DebugOut. Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/audio/device.h"

using SoundSlot = std::int32_t;
inline constexpr SoundSlot kNoSoundSlot = 30;

// Makes `device` the back end of the next open_audio (tests pass a fake one). Without
// one, open_audio creates the SDL2_mixer device. Closes the layer first when open.
void install_audio_device(std::unique_ptr<audio::Device> device);

// `window` is unused (kept for the callers' sake). `channels` is clamped to 2..24;
// `firstMusic` may be empty. 1 when the layer is open. Opening again closes first.
int open_audio(void* window, int channels, std::string_view musicFolder, std::string_view effectsFolder,
               std::string_view firstMusic, bool debugOutput);
// Releases everything; the layer is closed afterwards. 1, or 0 when it was not open.
// Call it before SDL is shut down.
int close_audio();

// Loads the file into slot 0 and plays it looping; sets music on. 1 or 0.
int play_music(std::string_view file);
// Stops the music at once and clears music on.
int stop_music();
// Open, music on, and slot 0 started at most 6000 ms ago or reported playing.
int is_music_playing();
// Music keep-alive for the screens' updates: restarts "music0.wav" when the music is
// on but no longer playing (a file that failed is tried at most once a second).
int update_music();

// Plays the file once in a free plain slot; never steals one. 1 when it plays.
int play_2d_sound(std::string_view file);
// Plays the file in a positional slot at volume -12 x distance with the pan. One-shot
// sounds beyond 500 are refused. Returns the slot, or kNoSoundSlot when nothing
// started (no free slot without steal, the file missing, the start failed); 0 while closed.
SoundSlot play_3d_sound(std::string_view file, int distance, int pan, bool loop, bool steal);
// Moves a playing positional sound (changes of at most 50 are ignored), or with keep
// false lets it end on the next beat. 1 when open.
int update_3d_sound(SoundSlot slot, int distance, int pan, bool keep);
// Stops a positional slot at once. 1, or 0 for a slot outside 1..channel count - 1.
int stop_3d_sound(SoundSlot slot);
// True when the slot (0..29) holds a sound that is playing; false for any other number.
int is_sound_slot_playing(SoundSlot slot);
// Stops slots 1 to 29 at once and clears their bookkeeping; the music plays on.
int stop_all_sounds();
