#include "demodata/demo_effects.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <utility>

#include "demodata/demo_scenery.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"

namespace demodata
{
namespace fs = std::filesystem;
namespace
{
constexpr int kSize = 16;

struct Colour
{
    std::uint8_t r, g, b;
};

// A 24-bit bottom-up BMP of size x size.
std::string Bmp(const std::function<Colour(int, int)>& pixel)
{
    const int row = (kSize * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(row * kSize);
    std::string out;
    auto u16 = [&out](std::uint32_t v)
    {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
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
    u32(kSize);
    u32(kSize);
    u16(1);
    u16(24);
    u32(0);
    u32(dataSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = kSize - 1; y >= 0; --y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const Colour c = pixel(x, y);
            out.push_back(static_cast<char>(c.b));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.r));
        }
        for (int p = kSize * 3; p < row; ++p) out.push_back(0);
    }
    return out;
}

std::string Solid(Colour c, int frame)
{
    return Bmp(
        [c, frame](int x, int y)
        {
            const int shade = ((x + y + frame) % 4) * 6;
            auto add = [shade](std::uint8_t v)
            { return static_cast<std::uint8_t>(v > 255 - shade ? 255 : v + shade); };
            return Colour{add(c.r), add(c.g), add(c.b)};
        });
}

// Opaque in the middle, fading to clear at the edge.
std::string RoundMask()
{
    return Bmp(
        [](int x, int y)
        {
            const float dx = (static_cast<float>(x) + 0.5f) / kSize - 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) / kSize - 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
            const float a = d < 0.6f ? 1.0f : d > 1.0f ? 0.0f : (1.0f - d) / 0.4f;
            const auto v = static_cast<std::uint8_t>(std::lround(a * 255.0f));
            return Colour{v, v, v};
        });
}

struct Entry
{
    std::string path;  // under textures/effects, without ".bmp"
    Colour colour;
    int frame;
    bool mask;
};

std::vector<Entry> Entries()
{
    std::vector<Entry> e;
    char name[96];
    auto add = [&e](const std::string& n, Colour c, int frame, bool mask) {
        e.push_back({n, c, frame, mask});
    };
    for (int f = 0; f < 15; ++f)
    {
        std::snprintf(name, sizeof name, "DirtKick/Dirt_a_00%d%d", f / 10, f % 10);
        add(name, {120, 90, 50}, f, false);
        add(std::string(name) + "mask", {}, f, true);
    }
    const char* const dirs[4] = {"AP_exp", "HE_exp", "fire_exp", "SM_exp"};
    const char* const exp[4] = {"exp_ap", "exp_he", "exp_fe", "exp_he"};
    const char* const smk[4] = {"smk_ap1_", "smk_he1_", "smk_fe2_", "smk_he1_"};
    const Colour fireball[4] = {{255, 220, 120}, {255, 170, 40}, {255, 110, 20}, {230, 230, 230}};
    for (int k = 0; k < 4; ++k)
    {
        for (int set = 1; set <= 2; ++set)
            for (int f = 0; f < 45; ++f)
            {
                std::snprintf(name, sizeof name, "%s/%s%d_00%d%d", dirs[k], exp[k], set, f / 10, f % 10);
                add(name, fireball[k], f, false);
                add(std::string(name) + "Mask", {}, f, true);
            }
        for (int f = 0; f < 16; ++f)
        {
            std::snprintf(name, sizeof name, "%s/%s00%d%d", dirs[k], smk[k], f / 10, f % 10);
            add(name, {90, 90, 90}, f, false);
            add(std::string(name) + "Mask", {}, f, true);
        }
    }
    for (int f = 0; f < 16; ++f)
    {
        const int a = f / 10, b = f % 10;
        if (f < 8)
        {
            std::snprintf(name, sizeof name, "hb_us_brownsmoke_xq00%d%d", a, b);
            add(name, {110, 95, 70}, f, false);
        }
        std::snprintf(name, sizeof name, "hb_us_whitesmoke_xq00%d%d", a, b);
        add(name, {225, 225, 225}, f, false);
        std::snprintf(name, sizeof name, "hb_us_greysmokenew_xq00%d%dmask", a, b);
        add(name, {}, f, true);
        std::snprintf(name, sizeof name, "fire_zw00%d%d", a, b);
        add(name, {255, 140, 30}, f, false);
        add(std::string(name) + "mask", {}, f, true);
    }
    const char* const tracers[][2] = {
        {"Tracer0", "Tracer0Mask"},
        {"Tracer0_rifle", "Tracer0Mask_rifle"},
        {"Tracer0_sub", "Tracer0Mask_sub"},
        {"Tracer0_AT", "Tracer0Mask_AT"},
        {"Tracer0_flame", "Tracer0Mask_flame"},
        {"Tracer0_mg", "Tracer0Mask_mg"},
        {"Tracer0_Tank", "Tracer0Mask_tank"},
        {"Tracer0_pistol", "Tracer0Mask_pistol"},
        {"Tracer0_light_mg", "Tracer0Mask_light_mg"},
    };
    for (const auto& t : tracers)
    {
        add(t[0], {255, 240, 150}, 0, false);
        add(t[1], {}, 0, true);
    }
    for (const char* m : {"hb_us_muzzleflashsmall_xq", "hb_us_muzzleflash_xq", "hb_us_muzzleflashfront_xq"})
    {
        add(m, {255, 230, 120}, 0, false);
        add(std::string(m) + "mask", {}, 0, true);
    }
    // Unit markers, order arrows, the vehicle shadow and blood marks.
    const std::pair<const char*, Colour> marks[] = {
        {"Mark0", {80, 160, 255}},
        {"Mark1", {255, 80, 60}},
        {"Mark2", {90, 220, 90}},
        {"Mark3", {255, 255, 90}},
        {"Mark4", {255, 60, 200}},
        {"Mark5", {60, 230, 200}},
        {"Mark7", {255, 255, 255}},
        {"Mark8", {200, 200, 255}},
        {"attackArrowTextureYellow", {255, 230, 0}},
        {"ArrowTexturered", {230, 30, 30}},
        {"ArrowTextureorange", {255, 140, 0}},
        {"ArrowTextureyellow", {240, 240, 60}},
        {"attackArrowTexturered", {255, 40, 40}},
        {"ArrowTexturegrey", {150, 150, 150}},
        {"veh_shadow2", {20, 20, 20}},
    };
    for (const auto& [n, c] : marks) add(n, c, 0, false);
    for (const char* m : {"US_M_0", "GE_M_0", "com_0", "US_M_2", "mkfire", "mkassualt", "mkmarch",
                          "mkcaution", "mksmoke", "veh_shadow2mask"})
        add(m, {}, 0, true);
    for (int i = 1; i <= 6; ++i)
    {
        add("BMark" + std::to_string(i), {120, 10, 10}, i, false);
        add("Blood0" + std::to_string(i), {}, i, true);
    }
    add("Blast_A", {50, 40, 30}, 0, false);
    add("Blast_A_Mask", {}, 0, true);
    add("Blast_B", {60, 45, 30}, 1, false);
    add("Blast_B_Mask", {}, 1, true);
    add("Blast_C", {40, 35, 30}, 2, false);
    add("Blast_C_Mask", {}, 2, true);
    add("Burn_a", {25, 20, 20}, 0, false);
    add("burn_a_Mask", {}, 0, true);
    return e;
}
}  // namespace

std::vector<std::string> DemoEffectTextureFiles()
{
    std::vector<std::string> files;
    for (const Entry& e : Entries()) files.push_back("textures/effects/" + e.path + ".bmp");
    return files;
}

bool WriteDemoEffects(const fs::path& root)
{
    // The two thrown grenades: small boxes, textured, under models\ and textures\Models\.
    const char* const grenades[2] = {"hb_us_grenade_xq", "hb_ge_grenade_xq"};
    const Colour tints[2] = {{70, 90, 50}, {90, 90, 80}};
    for (int k = 0; k < 2; ++k)
    {
        kit::Clump* clump = MakeSceneryBox({-0.05f, -0.08f, -0.05f}, {0.05f, 0.08f, 0.05f}, grenades[k]);
        if (!clump) return false;
        const std::vector<std::uint8_t> bytes = kit::ClumpToBytes(clump);
        kit::ClumpDestroy(clump);
        const fs::path model = root / "models" / (std::string(grenades[k]) + ".dff");
        const fs::path texture = root / "textures" / "models" / (std::string(grenades[k]) + ".bmp");
        std::error_code ec;
        fs::create_directories(model.parent_path(), ec);
        fs::create_directories(texture.parent_path(), ec);
        std::ofstream m(model, std::ios::binary | std::ios::trunc);
        m.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ofstream t(texture, std::ios::binary | std::ios::trunc);
        const std::string picture = Solid(tints[k], k);
        t.write(picture.data(), static_cast<std::streamsize>(picture.size()));
        if (bytes.empty() || !m || !t) return false;
    }
    const std::string mask = RoundMask();
    for (const Entry& e : Entries())
    {
        const fs::path file = root / "textures" / "effects" / (e.path + ".bmp");
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) return false;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string bytes = e.mask ? mask : Solid(e.colour, e.frame);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace demodata
