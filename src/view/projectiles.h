#pragma once
// Thrown grenades flying in an arc from the thrower to the target. The
// projectile only flies, spins, follows the ground once it comes down and ends
// when its flight time has run out; the thrower keeps its own explosion timer.
// 200 at most; the 201st replaces record 0.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/kit/types.h"
#include "sim/shells.h"
#include "view/registry.h"
#include "view/render_list.h"

struct ClumpMesh;
namespace kit
{
struct Texture;
}

struct ProjectileRecord
{
    std::int32_t kind = 0;  // model 0 or 1; others fly undrawn
    kit::V3 position{}, velocity{}, target{};
    float spinRateA = 0.0f, spinRateB = 0.0f;
    float spinA = 0.0f, spinB = 0.0f;
    float elapsed = 0.0f;
    float flightTime = 0.0f;
    std::uint8_t active = 0;
};

class ProjectileController final : public Renderable, public Updateable
{
public:
    static constexpr std::int32_t kRecords = 200;
    static constexpr float kGravity = kGrenadeGravity;
    // The shortest flight a launch makes (a flat throw with no arc would have none).
    static constexpr float kMinFlightTime = kGrenadeMinFlightSeconds;

    // Reads the two grenade models; a missing one leaves its kind undrawn.
    ProjectileController();
    ~ProjectileController();

    // Rises at least `arc` above the start and comes down at the target's x and z.
    // The record; the caller reads its flight time and sets the spin rates.
    std::int32_t Launch(std::int32_t kind, float arc, float sx, float sy, float sz, float tx, float ty,
                        float tz);
    std::int32_t AddProjectile(std::int32_t kind, float x, float y, float z, float vx, float vy, float vz,
                               float flightTime);
    void Clear();
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
    bool HasModel(int kind) const { return kind >= 0 && kind < 2 && meshes_[kind] != nullptr; }

    std::array<ProjectileRecord, kRecords> records{};

private:
    std::unique_ptr<ClumpMesh> meshes_[2];
    kit::Texture* textures_[2] = {};
};
