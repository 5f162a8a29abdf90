#pragma once
// The battle's craters and burn marks: flat decals on the ground, drawn before
// the 3D world without depth testing. The view keeps one pool, emptied with
// every world it loads or unloads (so one per battle); craters only accumulate.

#include <array>
#include <cstdint>

#include "platform/kit/types.h"
#include "view/render_list.h"

namespace kit
{
struct Texture;
}

struct ShellHoleRecord
{
    kit::V3 position{};
    std::uint8_t active = 0;
    std::int32_t texture = 0;
    float scale = 0.0f;
    float heading = 0.0f;
};

class ShellHole final : public Renderable
{
public:
    static constexpr std::int32_t kRecords = 2000;

    ShellHole();
    ~ShellHole();

    // The record used, or -1 once 2000 craters were added in this battle.
    // Fires (kind 2) with the flag set take "Burn_a", others with it "Blast_C",
    // without it "Blast_A" or "Blast_B" at random (presentation generator).
    std::int32_t AddHole(const kit::V3& position, std::int32_t kind, float heading, float size, bool flag);
    // Every crater gone; 2000 may be added again.
    void Clear();
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }

    std::array<ShellHoleRecord, kRecords> records{};
    std::int32_t added = 0;
    std::int32_t next = 0;

private:
    kit::Texture* textures_[5] = {};
};

// The view's crater pool (null without a view); the explosions add to it.
extern ShellHole* TheShellHoles;
