#pragma once
// Reading a wav file before the mixer library sees it. The library trusts the
// sizes a file claims (it allocates a claimed data chunk whole, and leaks its
// file on some short files), so the mixer is only ever given bytes checked here.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace audio::detail
{

// Reads a regular file whole; false (and `out` unchanged) when it cannot be read.
bool ReadSoundFile(const std::filesystem::path& file, std::vector<std::uint8_t>& out);

// Checks a RIFF WAVE file against its real length and writes a plain copy for
// the mixer: the header, the first whole "fmt " chunk and the first "data"
// chunk, the data cut to what the file holds (in whole blocks of the format).
// Other chunks are left out. False, `out` unchanged, for anything that is not a
// RIFF WAVE file with both chunks.
bool CleanWave(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& out);

}  // namespace audio::detail
