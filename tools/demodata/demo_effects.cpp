/*
 * Computes the effects' pictures texel by texel and writes them as uncompressed bitmaps, along
 * with a model and a texture for two grenades. Colour helpers and a seeded lattice noise feed the
 * shape functions for clouds, puffs, dirt and tracers, whose results go through one bitmap encoder
 * as colour pictures or grey masks. Entries is the single table of names and recipes: the file
 * list reads its paths and the writer runs its recipes, so the two stay in step. The noise depends
 * on its arguments alone, which keeps the bytes equal from run to run.
 */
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

// A 24-bit bottom-up BMP of w x h.
std::string Bmp(int w, int h, const std::function<Colour(int, int)>& pixel)
{
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of colour and
    // a row of 16. The widths 16, 32 and 64 need no padding.
    const int row = (w * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(row * h);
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
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header. Readers find
    // the fields by position, so their order and widths must not change.
    u32(54 + dataSize);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(w));
    u32(static_cast<std::uint32_t>(h));
    u16(1);
    u16(24);
    u32(0);
    u32(dataSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // With a positive height the bottom row is stored first, so y runs down here while the
    // callback still sees y = 0 as the top row. Texels are stored blue, green, red.
    for (int y = h - 1; y >= 0; --y)
    {
        for (int x = 0; x < w; ++x)
        {
            const Colour c = pixel(x, y);
            out.push_back(static_cast<char>(c.b));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.r));
        }
        for (int p = w * 3; p < row; ++p) out.push_back(0);
    }
    return out;
}
std::string Bmp(const std::function<Colour(int, int)>& pixel)
{
    return Bmp(kSize, kSize, pixel);
}

// The clamp comes before the cast, which would otherwise wrap: 1.2 would be 306 and come out as 50
// instead of 255.
std::uint8_t Byte(float v)
{
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
}
Colour Grey(float v)
{
    const std::uint8_t b = Byte(v);
    return {b, b, b};
}
// t is clamped, so callers may pass sums that stray a little outside 0..1. A falling channel works
// too: 200 to 100 at t = 0.25 gives 175.
Colour Mix(Colour a, Colour b, float t)
{
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    auto m = [t](std::uint8_t x, std::uint8_t y)
    { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}
Colour Scale(Colour c, float k)
{
    auto m = [k](std::uint8_t x) { return Byte(x / 255.0f * k); };
    return {m(c.r), m(c.g), m(c.b)};
}

// Smooth value noise in [0, 1] over a lattice of `cells` per side, fixed by the seed.
float Noise(float x, float y, int cells, unsigned seed)
{
    // The lattice wraps at `cells`, so the noise repeats with period 1 and callers can slide their
    // coordinates past 1 without a seam. The second modulo brings negative indices back into
    // range: -1 with 5 cells becomes 4. The mixing stays in unsigned arithmetic, where overflow
    // wraps by rule.
    auto hash = [seed, cells](int i, int j)
    {
        i = ((i % cells) + cells) % cells;
        j = ((j % cells) + cells) % cells;
        unsigned h = static_cast<unsigned>(i) * 374761393u + static_cast<unsigned>(j) * 668265263u +
                     seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const float fx = x * cells, fy = y * cells;
    const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
    // u and v are the position inside the cell. The curve is flat at 0 and 1, so neighbouring
    // cells join without a crease when the four corners are blended.
    float u = fx - i, v = fy - j;
    u = u * u * (3 - 2 * u);
    v = v * v * (3 - 2 * v);
    const float a = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * u;
    const float b = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * u;
    return a + (b - a) * v;
}

// Rises from 0 at e0 to 1 at e1. The edges must differ, as their distance divides; with e0 above
// e1 the same formula falls instead, which TracerTaper uses.
float Smoothstep(float e0, float e1, float x)
{
    const float t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0f), 1.0f);
    return t * t * (3 - 2 * t);
}

// A billowing cloud: 1 inside `radius` (a fraction of the half width), thinning
// to 0 over a ragged edge; frame and seed turn the billows.
float Cloud(int x, int y, int size, float radius, int frame, unsigned seed)
{
    // d is the distance from the centre as a fraction of the half width. The billow moves the edge
    // between 0.75 and 1.25 of the radius: with radius 0.6 and billow 0.5 the cloud is full up to
    // 0.33 and gone from 0.6 on. Only the coarse noise drifts with the frame.
    const float u = (x + 0.5f) / size - 0.5f, v = (y + 0.5f) / size - 0.5f;
    const float d = std::sqrt(u * u + v * v) * 2.0f;
    const float billow = 0.65f * Noise(u + 0.5f + frame * 0.013f, v + 0.5f - frame * 0.02f, 5, seed) +
                         0.35f * Noise(u + 0.5f, v + 0.5f, 11, seed + 7);
    const float edge = radius * (0.75f + 0.5f * billow);
    return 1.0f - Smoothstep(edge * 0.55f, edge, d);
}

constexpr int kCloudSize = 64;

// Frame f of 45 of an explosion: a hot flash that swells into a cloud of dust
// and smoke, darkening and thinning out. `dust` is the cloud's colour.
float BlastRadius(int f)
{
    // The root makes the cloud swell fast at first and slowly later: 0.6 at frame 0, 0.775 at
    // frame 11, 0.95 at frame 44.
    return 0.6f + 0.35f * std::sqrt(f / 44.0f);
}
std::string BlastPicture(int f, Colour flash, Colour dust, unsigned seed)
{
    return Bmp(kCloudSize, kCloudSize,
               [=](int x, int y)
               {
                   const float t = f / 44.0f;
                   // The flash is a smaller cloud inside the blast, with its own seed so that its
                   // edge does not copy the mask's.
                   const float inner = Cloud(x, y, kCloudSize, BlastRadius(f) * 0.55f, f, seed + 3);
                   // The flash burns out in the first third of a second.
                   const float hot = inner * std::fmax(0.0f, 1.0f - f / 6.0f);
                   const float shade =
                       0.75f + 0.5f * Noise((x + 0.5f) / kCloudSize, (y + 0.5f) / kCloudSize, 9, seed + f);
                   Colour c = Scale(dust, shade * (1.0f - 0.35f * t));
                   return Mix(c, flash, hot);
               });
}
std::string BlastMask(int f, unsigned seed)
{
    return Bmp(kCloudSize, kCloudSize,
               [=](int x, int y)
               {
                   const float t = f / 44.0f;
                   // Frames 0 to 24 keep full strength, as 24 / 44 is just under 0.55. After that
                   // the mask falls evenly to zero at frame 44, so the blast ends without a jump.
                   const float fade = t < 0.55f ? 1.0f : 1.0f - (t - 0.55f) / 0.45f;
                   return Grey(Cloud(x, y, kCloudSize, BlastRadius(f), f, seed) * 0.95f * fade);
               });
}
// The smoke over an explosion is added light: a faint haze, never a lit disc.
std::string HazePicture(int f, Colour tint, unsigned seed)
{
    return Bmp(kCloudSize, kCloudSize,
               [=](int x, int y)
               {
                   const float n =
                       Noise((x + 0.5f) / kCloudSize + f * 0.02f, (y + 0.5f) / kCloudSize, 6, seed);
                   return Scale(tint, 0.6f + 0.4f * n);
               });
}
std::string HazeMask(int f, unsigned seed)
{
    // The radius is fixed: unlike the blast, the haze neither grows nor fades, only its edge
    // moves.
    return Bmp(kCloudSize, kCloudSize,
               [=](int x, int y) { return Grey(0.5f * Cloud(x, y, kCloudSize, 0.85f, f, seed)); });
}
// A puff of a smoke plume: a soft billowing ball, densest in its middle and
// thinning to nothing well inside the square, so that a puff drawn on the
// ground shows no edge of its square; its frames turn the billows slowly.
float PuffDensity(int x, int y, int f, unsigned seed)
{
    const float u = (x + 0.5f) / kCloudSize - 0.5f, v = (y + 0.5f) / kCloudSize - 0.5f;
    const float d = std::sqrt(u * u + v * v) * 2.0f;
    const float turn = f * 0.04f;
    const float billow = 0.6f * Noise(u + 0.5f + turn, v + 0.5f - 0.5f * turn, 4, seed) +
                         0.4f * Noise(u + 0.5f - turn, v + 0.5f + turn, 9, seed + 5);
    // Even with a billow of 0 the argument reaches 0.8 at d = 1, so the density is gone on the
    // circle that touches the square's sides. A billow of 1 pulls the end in to about d = 0.62.
    return 1.0f - Smoothstep(0.1f, 0.8f, d * (0.8f + 0.5f * billow));
}
std::string PuffPicture(int f, Colour light, Colour shade, unsigned seed)
{
    return Bmp(kCloudSize, kCloudSize,
               [=](int x, int y)
               {
                   // Lit from above: the upper billows lighter, the lower ones in shade.
                   const float n =
                       Noise((x + 0.5f) / kCloudSize + f * 0.03f, (y + 0.5f) / kCloudSize, 5, seed + 11);
                   const float up = 1.0f - (y + 0.5f) / kCloudSize;
                   return Mix(shade, light, 0.3f + 0.4f * up + 0.7f * (n - 0.5f));
               });
}
std::string PuffMask(int f, unsigned seed)
{
    return Bmp(kCloudSize, kCloudSize,
               [=](int x, int y) { return Grey(0.85f * PuffDensity(x, y, f, seed)); });
}

// A puff of earth thrown up by a bullet, rising and thinning over 15 frames.
std::string DirtMask(int f)
{
    return Bmp(
        [=](int x, int y)
        {
            // The puff stands on its lower edge (row 15 is the ground).
            const float t = f / 14.0f;
            // v is turned over to count up from the ground. Dividing u and v by their own extents
            // gives an ellipse whose upper half fills the picture, growing from 0.7 to 0.95 high.
            const float u = (x + 0.5f) / kSize - 0.5f, v = 1.0f - (y + 0.5f) / kSize;
            const float height = 0.7f + 0.25f * t, width = 0.4f + 0.1f * t;
            const float d = std::sqrt((u / width) * (u / width) + (v / height) * (v / height));
            const float n = Noise((x + 0.5f) / kSize, (y + 0.5f) / kSize, 4, 11u + f);
            // The last factor fades with the square of the time: a quarter is lost by frame 7, and
            // frame 14 is entirely black.
            const float a = (1.0f - Smoothstep(0.5f, 1.0f, d * (0.8f + 0.4f * n))) * (1.0f - t * t);
            return Grey(a * 0.9f);
        });
}

// A tracer streak: a thin white-hot core with a narrow coloured glow across its
// width (u), tapering at both ends along its length (v). Across 32 texels the
// core is a few centimetres of the 1.44-unit strip.
constexpr int kTracerWidth = 32, kTracerLength = 64;
float TracerCore(int x)
{
    const float u = (x + 0.5f) / kTracerWidth - 0.5f;
    return std::exp(-(u / 0.045f) * (u / 0.045f));
}
float TracerGlow(int x)
{
    const float u = (x + 0.5f) / kTracerWidth - 0.5f;
    return 0.25f * std::exp(-(u / 0.06f) * (u / 0.06f));
}
float TracerTaper(int y)
{
    const float v = (y + 0.5f) / kTracerLength;
    // One end fades in over the first tenth of the length. The second factor has its edges
    // reversed, so it falls from 1 at v = 0.75 through one half at 0.875 to 0 at v = 1.
    return Smoothstep(0.0f, 0.1f, v) * Smoothstep(1.0f, 0.75f, v);
}
std::string TracerPicture(Colour glow)
{
    return Bmp(kTracerWidth, kTracerLength,
               [=](int x, int)
               {
                   // The colour follows the core's share of the light, while the strength is left
                   // to the mask. Outward the core dies sooner than the glow, so the plain glow
                   // colour remains. The test below keeps a sum of zero from dividing.
                   const float core = TracerCore(x), halo = TracerGlow(x);
                   const float sum = core + halo;
                   return Mix(glow, Colour{255, 245, 215}, sum > 0 ? core / sum : 0.0f);
               });
}
std::string TracerMask()
{
    // Core and glow add up to about 1.12 in the middle, so the sum is cut at 1 before the taper is
    // applied.
    return Bmp(kTracerWidth, kTracerLength,
               [](int x, int y)
               { return Grey(std::fmin(1.0f, TracerCore(x) + TracerGlow(x)) * TracerTaper(y)); });
}

// A flat colour with faint diagonal stripes, up to 18 brighter, which the frame shifts by one
// texel. Bright channels stop at 255: 250 with a step of 12 does not wrap.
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

// One texture file and how to make its bytes. The writer asks for picture first, then mask, so
// colour and frame count only when neither is set.
struct Entry
{
    std::string path;  // under textures/effects, without ".bmp"
    Colour colour;
    int frame;
    bool mask;
    std::function<std::string()> picture;  // when set, the file's bytes
};

// Builds the table anew on each call without drawing anything, since pictures are stored as
// functions that the writer runs later. The lambdas therefore copy what they need; a reference to
// a loop variable or local array would be dead by then.
std::vector<Entry> Entries()
{
    std::vector<Entry> e;
    char name[96];
    auto add = [&e](const std::string& n, Colour c, int frame, bool mask) {
        e.push_back({n, c, frame, mask, nullptr});
    };
    auto art = [&e](const std::string& n, std::function<std::string()> picture) {
        e.push_back({n, {}, 0, false, std::move(picture)});
    };
    for (int f = 0; f < 15; ++f)
    {
        std::snprintf(name, sizeof name, "DirtKick/Dirt_a_00%d%d", f / 10, f % 10);
        add(name, {120, 90, 50}, f, false);
        art(std::string(name) + "mask", [f] { return DirtMask(f); });
    }
    // These arrays and the colour arrays below share the index k. Two kinds use the same names
    // exp_he and smk_he1_, and only their folders keep the files apart.
    const char* const dirs[4] = {"AP_exp", "HE_exp", "fire_exp", "SM_exp"};
    const char* const exp[4] = {"exp_ap", "exp_he", "exp_fe", "exp_he"};
    const char* const smk[4] = {"smk_ap1_", "smk_he1_", "smk_fe2_", "smk_he1_"};
    const Colour flash[4] = {{255, 235, 170}, {255, 200, 90}, {255, 140, 40}, {240, 240, 230}};
    // Armour-piercing and high-explosive throw up earth; fire leaves black smoke; smoke shells white.
    const Colour dust[4] = {{120, 105, 85}, {105, 90, 70}, {45, 40, 38}, {210, 210, 205}};
    const Colour haze[4] = {{40, 36, 30}, {44, 38, 30}, {60, 36, 16}, {70, 70, 70}};
    for (int k = 0; k < 4; ++k)
    {
        for (int set = 1; set <= 2; ++set)
            for (int f = 0; f < 45; ++f)
            {
                // The seed is all that tells the two sets of a kind apart: HE_exp has 110 and 120,
                // and its haze takes 150.
                const unsigned seed = static_cast<unsigned>(k * 100 + set * 10);
                std::snprintf(name, sizeof name, "%s/%s%d_00%d%d", dirs[k], exp[k], set, f / 10, f % 10);
                art(name, [=] { return BlastPicture(f, flash[k], dust[k], seed); });
                // The suffix is Mask here but mask for dirt and fire. The spelling matters on a
                // file system that tells cases apart.
                art(std::string(name) + "Mask", [=] { return BlastMask(f, seed); });
            }
        for (int f = 0; f < 16; ++f)
        {
            const unsigned seed = static_cast<unsigned>(k * 100 + 50);
            std::snprintf(name, sizeof name, "%s/%s00%d%d", dirs[k], smk[k], f / 10, f % 10);
            art(name, [=] { return HazePicture(f, haze[k], seed); });
            art(std::string(name) + "Mask", [=] { return HazeMask(f, seed); });
        }
    }
    for (int f = 0; f < 16; ++f)
    {
        const int a = f / 10, b = f % 10;
        // The brown smoke has 8 frames, the white smoke and the fire have 16.
        if (f < 8)
        {
            std::snprintf(name, sizeof name, "hb_us_brownsmoke_xq00%d%d", a, b);
            art(name, [f] { return PuffPicture(f, {128, 112, 86}, {70, 60, 46}, 300); });
        }
        std::snprintf(name, sizeof name, "hb_us_whitesmoke_xq00%d%d", a, b);
        art(name, [f] { return PuffPicture(f, {236, 236, 232}, {150, 150, 148}, 310); });
        std::snprintf(name, sizeof name, "hb_us_greysmokenew_xq00%d%dmask", a, b);
        art(name, [f] { return PuffMask(f, 320); });
        std::snprintf(name, sizeof name, "fire_zw00%d%d", a, b);
        add(name, {255, 140, 30}, f, false);
        add(std::string(name) + "mask", {}, f, true);
    }
    const struct
    {
        const char* name;
        const char* mask;
        Colour glow;
    } tracers[] = {
        {"Tracer0", "Tracer0Mask", {255, 175, 80}},
        {"Tracer0_rifle", "Tracer0Mask_rifle", {255, 175, 80}},
        {"Tracer0_sub", "Tracer0Mask_sub", {255, 160, 60}},
        {"Tracer0_AT", "Tracer0Mask_AT", {255, 90, 30}},
        {"Tracer0_flame", "Tracer0Mask_flame", {255, 110, 20}},
        {"Tracer0_mg", "Tracer0Mask_mg", {255, 120, 40}},
        {"Tracer0_Tank", "Tracer0Mask_tank", {255, 100, 40}},
        {"Tracer0_pistol", "Tracer0Mask_pistol", {255, 170, 70}},
        {"Tracer0_light_mg", "Tracer0Mask_light_mg", {255, 130, 45}},
    };
    for (const auto& t : tracers)
    {
        // Copies just the colour, as t refers to a local table that is gone when the function
        // runs. The nine masks are equal bytes under different names.
        art(t.name, [glow = t.glow] { return TracerPicture(glow); });
        art(t.mask, [] { return TracerMask(); });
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
    // The number shifts the stripes of the marks, which repeat after four: 1 and 5 come out alike.
    // The six masks are the same picture.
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

// Holds what WriteDemoEffects puts under textures/effects. The two grenade textures lie in
// textures/models and are not in the list.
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
        // The bytes are taken before the clump is destroyed, and nothing needs it afterwards, so
        // the later returns have no clump to free.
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
        // Picture has to be asked first: art entries carry mask = false and an empty colour, and
        // would otherwise come out as a near-black square.
        const std::string bytes = e.picture ? e.picture() : e.mask ? mask : Solid(e.colour, e.frame);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace demodata
