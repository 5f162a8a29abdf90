#pragma once
// Smoke screens, wreck smoke and fires: particle emitters releasing particles
// at a steady rate. 25 emitters. This is the battle's side of them:
// SimulationTick (the battle's turns only, never while paused or stalled)
// starts and ages particles, ends emitters and keeps the terrain grid's smoke
// and fire marks equal to the emitters in use. Nothing random decides an
// emitter's life.
//
// The view draws them (view/smoke_view.h): each release is a record of the
// battle's presentation list, on which the view places the particle and picks
// its frame from the presentation generator, and every frame step it animates
// frames and drift. A particle's place, frame and drift are the view's.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/kit/types.h"

class terrain_grid;
namespace HB_Util
{
class StateHash;
}

struct SmokeParticle
{
    std::uint8_t dead = 1;
    float age = 0.0f;
    float frameTimer = 0.0f;
    float lifetime = 0.0f;
    kit::V3 position{}, origin{};
    float drift = 0.0f;
    std::int32_t loopFrame = 0;
    std::int32_t frame = 0;  // the texture is abs(frame)
    std::int32_t kind = 0;
    // The view's: the age up to which it has moved the particle and turned its
    // frames, so that it moves by the battle's time, still while the battle is.
    float shownAge = 0.0f;
};

// The fire's effects on the battle (burning units, damaging buildings); installed
// by the battle code, empty until then.
struct FireHooks
{
    std::function<void(const kit::V3&, float radius)> burnUnits;
    std::function<void(const kit::V3&, float strength)> damageBuilding;
};

class SmokeEmitter
{
public:
    static int FrameCount(std::int32_t kind);
    void Start(std::int32_t count, const kit::V3& position, float lifetime, std::int32_t respawns,
               float startSize, float endSize, std::int32_t kind, const FireHooks& hooks);
    // Particles age and are released (each release a record for the view, naming
    // emitter `index`); deterministic.
    void Tick(float dt, const FireHooks& hooks, std::int32_t index);

    std::vector<SmokeParticle> particles;
    kit::V3 position{};
    std::int32_t respawnsLeft = 0;
    float respawnTimer = 0.0f, respawnInterval = 0.0f, lifetime = 0.0f;
    float startSize = 1.0f, endSize = 1.0f;
    std::int32_t kind = 0;
    std::int32_t liveCount = 0;
    std::uint8_t inUse = 0, finished = 0;
};

class SmokeController
{
public:
    static constexpr std::int32_t kEmitters = 25;

    // Emitter number. With all 25 in use emitter 0 is stopped (its fire's cells
    // freed) and restarted; the in-use count always equals the emitters in use.
    std::int32_t AddSmoke(std::int32_t count, float x, float y, float z, float lifetime,
                          std::int32_t respawns, float startSize, float endSize, std::int32_t kind);
    void RemoveSmoke(std::int32_t n);
    void Clear();
    void SimulationTick(float dt);

    // The battle's grid (null: no marks); it must outlive its place here.
    void SetTerrainGrid(terrain_grid* grid);
    void SetFireHooks(FireHooks hooks) { hooks_ = std::move(hooks); }
    std::int32_t InUse() const { return inUse_; }
    // The emitters' simulation side (lives, releases, ages), not where particles drift.
    void FeedState(HB_Util::StateHash& hash) const;

    std::array<SmokeEmitter, kEmitters> emitters{};

private:
    void ClearSmokeMarks();
    void AddSmokeMarks();
    void Stop(std::int32_t n);

    std::int32_t inUse_ = 0;
    terrain_grid* grid_ = nullptr;
    FireHooks hooks_;
};
