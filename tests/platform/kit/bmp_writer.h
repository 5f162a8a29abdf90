#pragma once
// Writes small 24-bit BMP files for the kit's tests.

#include <cstdint>
#include <string>
#include <vector>

namespace kittest
{

struct Rgb
{
    std::uint8_t r, g, b;
};

// Rows top first in `pixels`; stored bottom-up unless topDown.
inline std::string Bmp24(int width, int height, const std::vector<Rgb>& pixels, bool topDown = false)
{
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(stride * height);
    std::string out;
    auto u16 = [&](std::uint32_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "BM";
    u32(54 + dataSize);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(topDown ? -height : height));
    u16(1);
    u16(24);
    u32(0);
    u32(dataSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int row = 0; row < height; ++row)
    {
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x)
        {
            const Rgb& p = pixels[static_cast<std::size_t>(y) * width + x];
            out += static_cast<char>(p.b);
            out += static_cast<char>(p.g);
            out += static_cast<char>(p.r);
        }
        for (int pad = width * 3; pad < stride; ++pad) out += '\0';
    }
    return out;
}

}  // namespace kittest
