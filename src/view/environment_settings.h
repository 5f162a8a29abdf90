#pragma once
// A world's atmosphere: fog colour, start and end, the three sky texture
// names, and the ambient and sun values stored beside them. Built-in defaults
// until a world's chunk 6 replaces them; a world without chunk 6 keeps the
// previous values. Main thread only.

#include <cstdint>
#include <string>

namespace kit
{
struct Camera;
}
namespace gfx
{
class Device;
}
class FileStream;
class SkyClass;

// The fog a frame is drawn with: colour (also the clear colour) and linear
// start and end as device distances.
struct DrawnFog
{
    std::uint8_t red = 0, green = 0, blue = 0;
    float start = 0.0f, end = 0.0f;
    std::uint32_t Argb() const;
};

class EnvironmentSettings
{
public:
    static constexpr std::int32_t kChunkBodySize = 2364;
    static constexpr float kFogScale = 1600.0f;  // device fog distances per unit fraction

    EnvironmentSettings();

    // Chunk 6 body; false (nothing changed) when the body is not 2364 bytes or short.
    bool Read(FileStream& stream, std::int64_t bodyEnd);
    bool ReadBody(const std::uint8_t* body, std::int64_t size);
    // Camera fog plane = far clip x fog start; sky textures background, cloud, horizon.
    void Apply(kit::Camera* camera, SkyClass* sky);
    // Linear table fog (colour from the bytes below); nothing without a device.
    // The render loop calls it at the start of each frame's passes.
    void SetFogStates(gfx::Device* device) const;
    std::uint32_t FogArgb() const;

    // The fog over a battle in a weather (0 clear, 1 rain, 2 light fog, 3 heavy
    // fog, 4 night): clear, and any value outside 0-4, keep this world's own
    // fog. The weather's distances are measured from the ground, so they are
    // pushed out by the camera's height above it: from high up the men below
    // stay in sight and only the far field fades. Changes nothing here.
    DrawnFog FogFor(std::int32_t weather, float cameraAboveGround) const;
    static void SetFogStates(gfx::Device* device, const DrawnFog& fog);

    float unused[2] = {-1.0f, -1.0f};
    float fogStart = 0.8f;
    float fogEnd = 0.99f;
    std::int32_t fogColor[3] = {198, 166, 208};
    float ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    float sun[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    float sunDirectionX = 0.5f, sunDirectionZ = 0.5f;
    std::string cloudTexture = "textures\\Sky7.bmp";
    std::string backgroundTexture = "textures\\SkyBG_Standardblue2.bmp";
    std::string horizonTexture = "textures\\Horizon2.bmp";

    // The fog colour as bytes (what the frame is cleared to) and the table
    // fog density the render loop hands the kit.
    std::uint8_t fogRed = 198, fogGreen = 166, fogBlue = 208;
    float fogTable = 0.0f;

private:
    void SyncBytes();
};
