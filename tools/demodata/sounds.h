#pragma once
// The demo data's sounds: music, battle ambience, interface clicks and numbered
// effects, all made here from tones and noise as 16-bit PCM wav files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demodata
{

// Writes a 16-bit PCM wav (interleaved samples), through a temporary file renamed
// over the target. False when any write fails.
bool WriteWavFile(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int rate,
                  int channels);

// The effects-folder file name of a sound number: "Snd042.wav" below 1000,
// "1000.wav" from 1000 on. Empty outside 1..99999.
std::string EffectFileName(int number);

// Writes the sound of a number into root/Data/Effects (for sound numbers named by
// data tables, such as the weapons' fire and impact sounds).
bool WriteEffectSound(const std::filesystem::path& root, int number);

// Every sound file of the demo data, relative to the root ("Data/Music/music0.wav").
std::vector<std::string> DemoSoundFiles();

// Writes all of DemoSoundFiles() under root (folders created). False on any failure.
bool WriteDemoSounds(const std::filesystem::path& root);

}  // namespace demodata
