#pragma once
// Plain value types shared by the drawing device and the 3D kit.

#include <cstdint>
#include <vector>

namespace gfx
{

struct Vec3
{
    float x = 0, y = 0, z = 0;
};

// A 4 x 4 matrix in rows; points are row vectors multiplied on the left, so the
// translation sits in the fourth row (m[3][0..2]).
struct Matrix4
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Colour with float channels 0..1.
struct ColorF
{
    float r = 0, g = 0, b = 0, a = 0;
};

// An RGBA image with 8 bits per channel, rows top-down, no padding.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* Pixel(int x, int y) const
    {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    std::uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Packs 0..255 channels into the device's ARGB colour word.
constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

}  // namespace gfx
