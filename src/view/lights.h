#pragma once
// The battlefield's lighting: one ambient light and 64 placed light records
// from the world file (chunk 23). Each record that is on keeps a kit light
// (in the environment's world while active); ApplyToDevice copies the same
// lights to the drawing device around the environment's own drawing, and
// RestoreDevice takes them back off.
//
// Call order: ApplyToDevice reads and keeps the device's lighting and ambient
// states before it changes them; RestoreDevice writes them back and disables
// the lights it enabled, so no pass leaves light state behind.
// Main thread only.

#include <cstdint>

#include "platform/gfx/device.h"
#include "view/registry.h"

namespace kit
{
struct Light;
}
class FileStream;

struct PlacedLight
{
    char name[20] = "UnNamed";
    std::uint8_t on = 0;
    std::int32_t kind = 0;  // 1 point, 2 spot, else directional
    std::int32_t reserved = 0;
    float range = 0;
    float diffuse[4] = {}, specular[4] = {}, ambient[4] = {};
    float attenuation[3] = {};
    float falloff = 1.0f;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, -1, 0};
    float theta = 0.2617994f;  // 15 degrees
    float phi = 0.43633232f;   // 25 degrees
    std::uint8_t reservedBytes[48] = {};
    std::int32_t reserved2 = 0;
    kit::Light* light = nullptr;
    gfx::Light description;
    std::uint8_t dirty = 0;
    std::uint8_t active = 0;

    void SwitchOff()
    {
        on = 0;
        dirty = 1;
    }
    // Builds the device description and the kit light from the fields (only when on).
    void BuildDescription();
    void BuildKitLight();
    void DestroyKitLight();
};

class LightSystemClass final : public Updateable
{
public:
    static constexpr int kLightCount = 64;
    static constexpr std::int32_t kChunkBodySize = 11668;
    static constexpr std::int32_t kRecordSize = 182;

    LightSystemClass();
    ~LightSystemClass();

    // Chunk 23 body; false (nothing changed) when it is short or sized wrong.
    bool ReadFromStream(FileStream& stream, std::int64_t bodyEnd);
    // Parses a chunk 23 body held in memory (same rules).
    bool ReadBody(const std::uint8_t* body, std::int64_t size);
    void SetAmbient(float r, float g, float b, float a);
    void Update(float dt) override;
    // Switches off every record that is on; they leave the world at the next tick.
    void Reset();
    // Nothing when already applied or without a device. At most the device's light count.
    void ApplyToDevice();
    void RestoreDevice();
    // The device lights go to; null (the default) is the kit's device.
    void SetDevice(gfx::Device* device) { device_ = device; }

    PlacedLight& Record(int i) { return lights_[i]; }
    const float* Ambient() const { return ambient_; }
    kit::Light* AmbientLight() const { return ambientLight_; }
    bool IsApplied() const { return applied_ != 0; }
    std::int32_t AppliedCount() const { return appliedCount_; }

private:
    float ambient_[4] = {0.6f, 0.6f, 0.6f, 0.6f};
    std::int32_t appliedCount_ = 0;
    std::uint32_t savedAmbient_ = 0;
    std::uint32_t savedLighting_ = 0;
    PlacedLight lights_[kLightCount];
    std::int32_t reserved_ = 0;
    std::uint8_t applied_ = 0;
    kit::Light* ambientLight_ = nullptr;
    gfx::Device* device_ = nullptr;
};

// ARGB of a colour in 0..1 (each part x 255, truncated; alpha in the top byte).
std::uint32_t ColourToArgb(const float (&c)[4]);
