/*
 * Turns a world's fixed-size atmosphere chunk into settings and derives from them the fog a frame
 * is drawn with. Reading checks the size before it changes a field, then refreshes the byte copy
 * of the fog colour, which the drawing side uses in place of the stored integers. Applying passes
 * the results to the camera and sky, while the fog states are computed for a weather and sent to
 * the device separately.
 */
#include "view/environment_settings.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/camera.h"
#include "view/sky.h"

namespace
{
// Clamps instead of wrapping: 300 becomes 255 and -5 becomes 0, where a bare cast would give 44
// and 251.
std::uint8_t ColourByte(std::int32_t v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// An 80-byte name block, terminated at 79 whatever the file holds.
std::string NameBlock(const std::uint8_t* p)
{
    char buffer[80];
    std::memcpy(buffer, p, 79);
    buffer[79] = 0;
    return buffer;
}
}  // namespace

EnvironmentSettings::EnvironmentSettings()
{
    SyncBytes();
}

void EnvironmentSettings::SyncBytes()
{
    fogRed = ColourByte(fogColor[0]);
    fogGreen = ColourByte(fogColor[1]);
    fogBlue = ColourByte(fogColor[2]);
}

bool EnvironmentSettings::Read(FileStream& stream, std::int64_t bodyEnd)
{
    // The size is checked before anything is read, so a wrong length leaves both the settings and
    // the stream position alone.
    if (bodyEnd - stream.Tell() != kChunkBodySize) return false;
    std::vector<std::uint8_t> body(kChunkBodySize);
    if (!stream.Read(body.data(), body.size())) return false;
    return ReadBody(body.data(), kChunkBodySize);
}

bool EnvironmentSettings::ReadBody(const std::uint8_t* b, std::int64_t size)
{
    if (!b || size != kChunkBodySize) return false;
    // Values are copied out byte by byte because the buffer promises no alignment for a float or
    // an integer.
    auto f = [b](int at)
    {
        float v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    auto i = [b](int at)
    {
        std::int32_t v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    // Three runs of three 4-byte values: for k = 2 the offsets are 8, 20 and 44. The fourth
    // ambient and sun components are not in the file and keep their values.
    for (int k = 0; k < 3; ++k)
    {
        ambient[k] = f(4 * k);
        sun[k] = f(12 + 4 * k);
        fogColor[k] = i(36 + 4 * k);
    }
    sunDirectionX = f(24);
    sunDirectionZ = f(32);
    fogStart = f(48);
    cloudTexture = NameBlock(b + 52);
    backgroundTexture = NameBlock(b + 132);
    horizonTexture = NameBlock(b + 212);
    unused[0] = f(292);
    unused[1] = f(296);
    fogEnd = f(316);
    // The colour bytes are copies, so they must be refreshed whenever fogColor changes.
    SyncBytes();
    return true;
}

void EnvironmentSettings::Apply(kit::Camera* camera, SkyClass* sky)
{
    // With a far clip of 1000 and the default start of 0.8 the fog plane lies at 800.
    if (camera) kit::CameraSetFogDistance(camera, kit::CameraGetFarClip(camera) * fogStart);
    if (sky)
    {
        sky->SetBackgroundTexture(backgroundTexture);
        sky->SetCloudTexture(cloudTexture);
        sky->SetHorizonTexture(horizonTexture);
    }
}

std::uint32_t DrawnFog::Argb() const
{
    // The default colour 198, 166, 208 gives 0xFFC6A6D0.
    return 0xFF000000u | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
}

std::uint32_t EnvironmentSettings::FogArgb() const
{
    return DrawnFog{fogRed, fogGreen, fogBlue, 0.0f, 0.0f}.Argb();
}

DrawnFog EnvironmentSettings::FogFor(std::int32_t weather, float cameraAboveGround) const
{
    // Ends near where the weather hides a man from another (light fog about
    // 125 units); the sky dome lies beyond them all, so it takes the fog's colour.
    static constexpr DrawnFog kWeather[5] = {
        {},
        {150, 156, 164, 90.0f, 420.0f},  // rain: a grey haze
        {206, 210, 214, 40.0f, 135.0f},  // light fog: pale mist
        {184, 188, 192, 8.0f, 70.0f},    // heavy fog
        {26, 32, 46, 5.0f, 85.0f},       // night: dark blue-grey
    };
    // Also keeps the table index in range; entry 0 is only a filler. With the default settings the
    // result runs from 1280 to 1584.
    if (weather < 1 || weather > 4)
        return {fogRed, fogGreen, fogBlue, fogStart * kFogScale, fogEnd * kFogScale};
    DrawnFog fog = kWeather[weather];
    // A height that is negative, infinite or not a number counts as 0, and the lift stops at 1000.
    // Light fog seen from 50 up runs from 90 to 185: both ends move together, so the depth of the
    // fade stays the same.
    const float lift = std::isfinite(cameraAboveGround) && cameraAboveGround > 0.0f
                           ? std::fmin(cameraAboveGround, 1000.0f)
                           : 0.0f;
    fog.start += lift;
    fog.end += lift;
    return fog;
}

void EnvironmentSettings::SetFogStates(gfx::Device* d) const
{
    // Weather 0 selects the world's own fog, for which the height is not used.
    SetFogStates(d, FogFor(0, 0.0f));
}

void EnvironmentSettings::SetFogStates(gfx::Device* d, const DrawnFog& fog)
{
    if (!d) return;
    using RS = gfx::RenderState;
    d->SetRenderState(RS::FogEnable, 1);
    d->SetRenderState(RS::FogTableMode, gfx::Fog::Linear);
    d->SetRenderState(RS::FogColor, fog.Argb());
    d->SetRenderStateFloat(RS::FogStart, fog.start);
    d->SetRenderStateFloat(RS::FogEnd, fog.end);
}
