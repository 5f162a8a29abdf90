#pragma once
// Dirt kick-ups and grenade explosions: animated camera-facing billboards in
// fixed pools. Callers start an effect and forget it; the pool ends it when
// its frames run out. A new effect takes the first free record, or record 0
// when every record is in use. Random choices (followers' sizes, texture
// variants) come from the presentation generator.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/kit/types.h"
#include "view/registry.h"
#include "view/render_list.h"

namespace kit
{
struct Texture;
}

struct DirtKickupRecord
{
    float size = 1.0f;
    float frameTimer = 0.0f;
    kit::V3 position{};
    std::int32_t frame = 0;
    float frameTime = 1.0f / 33.0f;
    std::int32_t kind = 0;
    std::uint8_t active = 0;
    std::int32_t trailFlag = 0;
    float followInterval = -1.0f;
    float followTimer = 0.0f;
    kit::V3 followOffset{};
};

class DirtKickupController final : public Renderable, public Updateable
{
public:
    static constexpr std::int32_t kRecords = 200;
    static constexpr std::int32_t kFrames = 15;

    DirtKickupController();
    ~DirtKickupController();

    // The record used; the trail fields are the caller's to set on it.
    std::int32_t AddKickup(float x, float y, float z, float size, std::int32_t kind, float frameTime);
    void Clear();
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
    std::int32_t ActiveCount() const;

    std::array<DirtKickupRecord, kRecords> records{};

private:
    kit::Texture* textures_[kFrames] = {};
};

struct GrenadeExplosionRecord
{
    float size = 1.0f;
    float frameTimer = 0.0f;
    kit::V3 position{};
    std::int32_t frame = 0;
    std::int32_t smokeFrame = 0;
    kit::V3 smokePosition{};
    float frameTime = 1.0f / 15.0f;
    std::int32_t kind = 0;
    std::int32_t variant = 0;
    std::int32_t craterHeading = 0;
    std::uint8_t craterFlag = 0;
    std::uint8_t active = 0;
    std::uint8_t craterMade = 0;
    std::uint8_t debrisMade = 0;
    std::int32_t source = 0;
};

// Debris from an explosion (position, size, kind, variant); empty: the running
// battle's own debris table.
using DebrisSpawner = std::function<void(const kit::V3&, float, std::int32_t, std::int32_t)>;
// On at start; the console's "rocks" command switches it.
extern bool DebrisSwitch;

class GrenadeExplosionController final : public Renderable, public Updateable
{
public:
    static constexpr std::int32_t kRecords = 20;
    static constexpr std::int32_t kLifeFrames = 90;
    static constexpr std::int32_t kBillboardFrames = 45;
    static constexpr std::int32_t kTexturePlaces = 540;

    // Reads no pictures: they load with the first battle's world (LoadTextures)
    // or, at the latest, with the first explosion.
    GrenadeExplosionController();
    ~GrenadeExplosionController();

    // Reads the explosion and smoke frames once; later calls do nothing.
    void LoadTextures();
    bool TexturesLoaded() const { return texturesLoaded_; }

    // kind 0 armour-piercing, 1 high explosive, 2 fire, 3 smoke (others drawn as 0).
    std::int32_t AddExplosion(std::int32_t source, float x, float y, float z, float size, std::int32_t kind,
                              float heading, bool craterFlag, float frameTime);
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
    std::int32_t ActiveCount() const;
    static void SetDebrisSpawner(DebrisSpawner spawner);

    std::array<GrenadeExplosionRecord, kRecords> records{};

private:
    kit::Texture* textures_[kTexturePlaces] = {};
    bool texturesLoaded_ = false;
};
