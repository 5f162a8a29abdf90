#include "env/view/environment_settings.h"

#include <cstring>
#include <vector>

#include "env/view/sky.h"
#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/kit/camera.h"

namespace
{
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
    if (bodyEnd - stream.Tell() != kChunkBodySize) return false;
    std::vector<std::uint8_t> body(kChunkBodySize);
    if (!stream.Read(body.data(), body.size())) return false;
    return ReadBody(body.data(), kChunkBodySize);
}

bool EnvironmentSettings::ReadBody(const std::uint8_t* b, std::int64_t size)
{
    if (!b || size != kChunkBodySize) return false;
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
    SyncBytes();
    return true;
}

void EnvironmentSettings::Apply(kit::Camera* camera, SkyClass* sky)
{
    if (camera) kit::CameraSetFogDistance(camera, kit::CameraGetFarClip(camera) * fogStart);
    if (sky)
    {
        sky->SetBackgroundTexture(backgroundTexture);
        sky->SetCloudTexture(cloudTexture);
        sky->SetHorizonTexture(horizonTexture);
    }
}

std::uint32_t EnvironmentSettings::FogArgb() const
{
    return 0xFF000000u | (std::uint32_t{fogRed} << 16) | (std::uint32_t{fogGreen} << 8) | fogBlue;
}

void EnvironmentSettings::SetFogStates(gfx::Device* d) const
{
    if (!d) return;
    using RS = gfx::RenderState;
    d->SetRenderState(RS::FogEnable, 1);
    d->SetRenderState(RS::FogTableMode, gfx::Fog::Linear);
    d->SetRenderState(RS::FogColor, FogArgb());
    d->SetRenderStateFloat(RS::FogStart, fogStart * kFogScale);
    d->SetRenderStateFloat(RS::FogEnd, fogEnd * kFogScale);
}
