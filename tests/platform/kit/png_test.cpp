// PNG reading: samples come back as stored whatever gamma the file claims,
// and a file is refused before the reader allocates what its header claims.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alloc_probe.h"
#include "platform/kit/image.h"
#include "support/test_env.h"

namespace
{

// One small image in a PNG layout, with the RGBA 8-bit pixels a reader must give.
struct PngCase
{
    const char* what;
    int colorType;
    int depth;
    bool interlaced;
};

constexpr int kW = 5, kH = 3;

// The stored value of channel c of pixel i (8-bit): varied, both ends of the range.
std::uint8_t Sample(int i, int c)
{
    static const std::uint8_t v[] = {0, 255, 1, 128, 200, 17, 64, 254, 99, 3, 180, 77, 33, 240, 5};
    return v[(i * 4 + c * 7) % 15];
}

// Writes the case with libpng (its low-level writer, so a gamma chunk is there
// only when asked for). `gamma` is the gAMA value times 100000, 0 for none.
std::vector<std::uint8_t> WritePngFixture(const PngCase& c, int gamma, std::vector<std::uint8_t>& expected)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> bytes;
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n)
        {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, kW, kH, c.depth, c.colorType,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (gamma) png_set_gAMA_fixed(png, info, gamma);
    const bool palette = c.colorType == PNG_COLOR_TYPE_PALETTE;
    std::vector<png_color> colors;
    std::vector<png_byte> alphas;
    if (palette)
    {
        for (int i = 0; i < kW * kH; ++i)
        {
            colors.push_back({Sample(i, 0), Sample(i, 1), Sample(i, 2)});
            alphas.push_back(Sample(i, 3));
        }
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    if (c.interlaced) png_set_interlace_handling(png);
    const int channels = palette ? 1 : png_get_channels(png, info);
    const int bytesPerSample = c.depth / 8;
    std::vector<std::vector<png_byte>> rows(kH, std::vector<png_byte>(kW * channels * bytesPerSample));
    expected.clear();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const int i = y * kW + x;
            std::uint8_t rgba[4] = {Sample(i, 0), Sample(i, 1), Sample(i, 2), Sample(i, 3)};
            if (!palette && !(c.colorType & PNG_COLOR_MASK_COLOR)) rgba[1] = rgba[2] = rgba[0];
            if (!palette && !(c.colorType & PNG_COLOR_MASK_ALPHA)) rgba[3] = 255;
            expected.insert(expected.end(), rgba, rgba + 4);
            const int stored[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
            for (int ch = 0; ch < channels; ++ch)
            {
                // Grey and alpha: the grey value, then the alpha.
                const int value = palette                                                 ? i
                                  : (c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA && ch == 1) ? stored[3]
                                                                                          : stored[ch];
                png_byte* at = &rows[y][(x * channels + ch) * bytesPerSample];
                if (bytesPerSample == 2)
                {
                    // v x 257: exactly v again when scaled back to 8 bits.
                    at[0] = static_cast<png_byte>(value);
                    at[1] = static_cast<png_byte>(value);
                }
                else
                {
                    at[0] = static_cast<png_byte>(value);
                }
            }
        }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool HasChunk(const std::vector<std::uint8_t>& png, const char* type)
{
    return std::search(png.begin(), png.end(), type, type + 4) != png.end();
}

TEST(KitPng, SamplesAreReadAsStoredWhateverTheGammaChunkSays)
{
    const PngCase cases[] = {
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, false},
        {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false},
        {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
        {"RGBA 8-bit interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    // None, linear, the usual 1/2.2, and an odd one.
    const int gammas[] = {0, 100000, 45455, 220000};
    for (const PngCase& c : cases)
        for (int gamma : gammas)
        {
            std::vector<std::uint8_t> expected;
            const std::vector<std::uint8_t> bytes = WritePngFixture(c, gamma, expected);
            ASSERT_EQ(HasChunk(bytes, "gAMA"), gamma != 0) << c.what;
            kit::Image img;
            std::string error;
            ASSERT_TRUE(kit::ReadPng(bytes.data(), bytes.size(), img, &error)) << c.what << ": " << error;
            ASSERT_EQ(img.width, kW);
            ASSERT_EQ(img.height, kH);
            EXPECT_EQ(img.rgba, expected) << c.what << ", gamma " << gamma;
        }
}

// 16384 x 16384 RGBA with nine bytes of image data: 66 bytes that once made
// the reader allocate 1 GiB before it found the data missing. The same bytes
// are kept as fuzz/regressions/png/huge-dimensions.png.
const std::uint8_t kHugeDimensions[66] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x08, 0x06, 0x00, 0x00, 0x00, 0xA9, 0xC8, 0x10, 0x84, 0x00,
    0x00, 0x00, 0x09, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0xED, 0xC1, 0x31, 0x01, 0x00, 0x00, 0x00, 0xE1,
    0xA8, 0x46, 0xDF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Rewrites the CRC of the chunk whose header starts at `at`.
void FixCrc(std::vector<std::uint8_t>& b, std::size_t at)
{
    const std::uint32_t length =
        static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    PutBe32(b, at + 8 + length, static_cast<std::uint32_t>(crc32(0, &b[at + 4], 4 + length)));
}

TEST(KitPng, SizesAreCheckedBeforeAnythingIsAllocated)
{
    std::vector<std::uint8_t> expected;
    const std::vector<std::uint8_t> good =
        WritePngFixture({"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, 0, expected);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases{
        {"16384 x 16384 with nine bytes of data",
         std::vector<std::uint8_t>(std::begin(kHugeDimensions), std::end(kHugeDimensions))}};
    auto with = [&](const char* what, auto edit)
    {
        std::vector<std::uint8_t> b = good;
        edit(b);
        cases.push_back({what, b});
    };
    // The header chunk's fields start at 16: width, height, depth, colour type.
    with("4096 x 4097: past the pixel limit",
         [](auto& b) { PutBe32(b, 16, 4096), PutBe32(b, 20, 4097), FixCrc(b, 8); });
    with("width past the side limit",
         [](auto& b) { PutBe32(b, 16, 16385), PutBe32(b, 20, 1), FixCrc(b, 8); });
    with("zero height", [](auto& b) { PutBe32(b, 20, 0), FixCrc(b, 8); });
    with("2000 x 2000 from a few bytes",
         [](auto& b) { PutBe32(b, 16, 2000), PutBe32(b, 20, 2000), FixCrc(b, 8); });
    with("unknown colour type", [](auto& b) { b[25] = 5, FixCrc(b, 8); });
    with("header chunk not first", [](auto& b) { std::memcpy(&b[12], "IHDQ", 4); });
    with("header chunk too long", [](auto& b) { PutBe32(b, 8, 14); });
    with("chunk length past the end", [&](auto& b) { PutBe32(b, 33, 0x7FFFFFF0); });
    with("bad header CRC", [](auto& b) { b[29] ^= 1; });
    with("bad signature", [](auto& b) { b[1] = 'Q'; });
    with("no end chunk", [](auto& b) { b.resize(b.size() - 12); });
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({"cut", std::vector<std::uint8_t>(good.begin(), good.begin() + cut)});

    for (const Case& c : cases)
    {
        kit::Image img;
        img.width = 1;
        img.height = 1;
        img.rgba = {1, 2, 3, 4};
        std::string error;
        kittest::LargestAllocation probe;
        EXPECT_FALSE(kit::ReadPng(c.bytes.data(), c.bytes.size(), img, &error))
            << c.what << " " << c.bytes.size();
        EXPECT_LT(probe.Bytes(), 1u << 20) << c.what << " " << c.bytes.size();
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(img.width, 1) << c.what;
        EXPECT_EQ(img.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4})) << c.what;
    }
    // The good file still reads, and a large image whose data is all there is
    // not mistaken for a hostile one.
    kit::Image img;
    ASSERT_TRUE(kit::ReadPng(good.data(), good.size(), img));
    EXPECT_EQ(img.rgba, expected);
    kit::Image big;
    big.width = 1024;
    big.height = 1024;
    big.rgba.assign(std::size_t{1024} * 1024 * 4, 0);  // one colour: the best case for deflate
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(kit::WritePng(dir.Path() / "big.png", big));
    std::ifstream in(dir.Path() / "big.png", std::ios::binary);
    const std::vector<std::uint8_t> bigBytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(kit::ReadPng(bigBytes.data(), bigBytes.size(), img)) << bigBytes.size() << " bytes";
    EXPECT_EQ(img.width, 1024);
}

}  // namespace
