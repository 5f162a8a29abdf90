#pragma once
// Images for textures: 24-bit BMP (our own reader, every header field
// checked) and PNG. Pixels are RGBA, 8 bits per channel, top row first.
//
// Errors: readers return false with a short reason and leave `out` unchanged.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/types.h"

namespace kit
{

using Image = gfx::Image;

// Uncompressed 24-bit BMP, bottom-up or top-down (negative height). Other bit
// counts, compression, sizes past 16384 and pixel arrays shorter than the
// header promises are refused.
bool ReadBmp(const std::uint8_t* data, std::size_t size, Image& out, std::string* error = nullptr);
// Any PNG layout, samples as stored (a gamma chunk is ignored, 16-bit samples
// are scaled to 8). Refused before any pixel memory is allocated: sides past
// 16384, more than 4096 x 4096 pixels, image data too short to inflate to the
// size the header claims, chunks that do not fit the file or no end chunk.
bool ReadPng(const std::uint8_t* data, std::size_t size, Image& out, std::string* error = nullptr);
// By the name's extension (".bmp" or ".png", any case).
bool ReadImageFile(std::string_view gamePath, Image& out, std::string* error = nullptr);

// Writes RGBA as PNG (screenshots, failing-test pictures). False on failure.
bool WritePng(const std::filesystem::path& file, const Image& image);

// Image formats the engine was told about ("bmp", "png"); reading only.
bool RegisterImageFormat(std::string_view extension, bool reader, bool writer);

// The search path: folders separated by ';' (each may end in '\\' or not).
void ImageSetPath(std::string_view paths);
const std::vector<std::string>& ImagePath();

// Finds and reads `name` along the search path. A name without an extension
// tries ".bmp" then ".png". `found` receives the game path that was read.
bool ImageReadByName(std::string_view name, Image& out, std::string* found = nullptr);

}  // namespace kit
