#include "platform/kit/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "bmp_writer.h"
#include "support/test_env.h"

namespace
{
using kittest::Bmp24;
using kittest::Rgb;

std::vector<Rgb> Gradient(int w, int h)
{
    std::vector<Rgb> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back({static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50), 7});
    return px;
}

bool Read(const std::string& bytes, kit::Image& out, std::string* error = nullptr)
{
    return kit::ReadBmp(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out, error);
}

void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

TEST(KitBmp, BottomUpAndTopDownGiveTheSamePixels)
{
    const auto px = Gradient(3, 2);  // 3 wide: rows padded by 3 bytes
    kit::Image a, b;
    ASSERT_TRUE(Read(Bmp24(3, 2, px, false), a));
    ASSERT_TRUE(Read(Bmp24(3, 2, px, true), b));
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(a.rgba, b.rgba);
    const std::uint8_t* p = a.Pixel(2, 1);
    EXPECT_EQ(p[0], 80);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(p[3], 255);
}

TEST(KitBmp, BrokenFilesFailWholeAndLeaveTheImage)
{
    const std::string good = Bmp24(3, 2, Gradient(3, 2));
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto edit)
    {
        std::string b = good;
        edit(b);
        cases.push_back({what, b});
    };
    with("bad magic", [](std::string& b) { b[0] = 'X'; });
    with("negative width", [](std::string& b) { Put32(b, 18, static_cast<std::uint32_t>(-3)); });
    with("zero width", [](std::string& b) { Put32(b, 18, 0); });
    with("huge width", [](std::string& b) { Put32(b, 18, 0x7FFFFFFF); });
    with("huge height", [](std::string& b) { Put32(b, 22, 0x40000000); });
    with("most negative height", [](std::string& b) { Put32(b, 22, 0x80000000u); });
    with("zero height", [](std::string& b) { Put32(b, 22, 0); });
    with("8-bit count", [](std::string& b) { Put16(b, 28, 8); });
    with("32-bit count", [](std::string& b) { Put16(b, 28, 32); });
    with("compressed", [](std::string& b) { Put32(b, 30, 1); });
    with("two planes", [](std::string& b) { Put16(b, 26, 2); });
    with("small info header", [](std::string& b) { Put32(b, 14, 12); });
    with("info header past the end", [](std::string& b) { Put32(b, 14, 124); });
    with("offset into the headers", [](std::string& b) { Put32(b, 10, 20); });
    with("offset past the end", [](std::string& b) { Put32(b, 10, 0xFFFFFFF0u); });
    with("pixel array one byte short", [](std::string& b) { b.resize(b.size() - 4); });
    with("headers only", [](std::string& b) { b.resize(54); });
    with("cut inside the header", [](std::string& b) { b.resize(30); });
    cases.push_back({"empty", std::string()});

    for (const auto& c : cases)
    {
        kit::Image img;
        img.width = 1;
        img.height = 1;
        img.rgba = {1, 2, 3, 4};
        std::string error;
        EXPECT_FALSE(Read(c.bytes, img, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(img.width, 1) << c.what;
        EXPECT_EQ(img.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4})) << c.what;
    }
    // The last row's padding may be missing: only its pixels are needed.
    kit::Image img;
    EXPECT_TRUE(Read(good.substr(0, good.size() - 3), img));
}

TEST(KitBmp, RealFiles)
{
    const auto dir = hbtest::RealDataDir();
    if (dir.empty() || !std::filesystem::exists(dir / "bmp")) GTEST_SKIP() << "real data folder not found";
    auto load = [&](const char* name, kit::Image& out, std::string* error)
    {
        std::ifstream f(dir / "bmp" / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (bytes.empty()) ADD_FAILURE() << name << " missing";
        return Read(bytes, out, error);
    };
    kit::Image bottomUp, topDown, refused;
    ASSERT_TRUE(load("Info_R8_G8_B8.bmp", bottomUp, nullptr));
    ASSERT_TRUE(load("Info_R8_G8_B8_Top_Down.bmp", topDown, nullptr));
    EXPECT_EQ(bottomUp.width, 6);
    EXPECT_EQ(bottomUp.height, 6);
    EXPECT_EQ(bottomUp.rgba, topDown.rgba);
    std::string error;
    EXPECT_FALSE(load("Info_8_Bit.bmp", refused, &error));
    EXPECT_NE(error.find("24-bit"), std::string::npos) << error;
    EXPECT_FALSE(load("V3_R5_G6_B5.bmp", refused, &error));
    EXPECT_EQ(refused.width, 0);
}

TEST(KitImage, PngRoundTripAndSearchPath)
{
    hbtest::TempWorkDir dir;
    kit::Image img;
    img.width = 2;
    img.height = 2;
    img.rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6};
    std::filesystem::create_directories(dir.Path() / "Textures" / "Sub");
    ASSERT_TRUE(kit::WritePng(dir.Path() / "Textures" / "Sub" / "Pic.png", img));
    dir.Write("Textures/Plain.bmp", Bmp24(1, 1, {{1, 2, 3}}));
    dir.Write("Textures/Plain.png", "not a png");

    kit::ImageSetPath("textures;other\\");
    ASSERT_EQ(kit::ImagePath().size(), 2u);
    EXPECT_EQ(kit::ImagePath()[0], "textures\\");
    kit::Image back;
    std::string found;
    // No extension: ".bmp" is tried first, then ".png"; subfolders and any case.
    ASSERT_TRUE(kit::ImageReadByName("SUB\\pic", back, &found));
    EXPECT_EQ(found, "textures\\SUB\\pic.png");
    EXPECT_EQ(back.rgba, img.rgba);
    ASSERT_TRUE(kit::ImageReadByName("plain", back, &found));
    EXPECT_EQ(found, "textures\\plain.bmp");
    EXPECT_EQ(back.Pixel(0, 0)[2], 3);
    EXPECT_FALSE(kit::ImageReadByName("plain.png", back));  // broken PNG
    EXPECT_FALSE(kit::ImageReadByName("missing", back));
    EXPECT_TRUE(kit::RegisterImageFormat("BMP", true, false));
    EXPECT_FALSE(kit::RegisterImageFormat("tga", true, false));
    kit::ImageSetPath("");
}

}  // namespace
