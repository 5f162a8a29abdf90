#pragma once
// The battle's smoke and fire as the view draws them (the emitters are the
// battle's, env/world/smokes.h): a released particle is placed and given its
// frame from the presentation generator when the view plays the release's
// record; every frame step animates frames and drift; the particles are drawn
// as camera-facing billboards.
//
// Smoke is drawn as puffs, never as one stretched sprite: each puff leaves its
// source rising fast and slows, is carried downwind the faster the higher it
// has risen above where it left (whatever the ground's height in the world),
// grows as it goes and thins to nothing by the end of its life. A plume is the
// emitter's puffs of all ages together.

#include <cstdint>

#include "env/world/smokes.h"
#include "view/registry.h"
#include "view/render_list.h"

namespace kit
{
struct Texture;
}

class SmokeView final : public Renderable, public Updateable
{
public:
    // The emitters stay the caller's and must outlive the view.
    explicit SmokeView(SmokeController& smokes);
    ~SmokeView();

    // The release of `particle` by `emitter` (of smoke kind `kind`, standing at `position`).
    void Release(std::int32_t emitter, std::int32_t particle, std::int32_t kind, const kit::V3& position);
    // Frames and drift of one emitter's live particles, each by the age it has
    // gained in the battle since it was last animated: while the battle stands
    // (paused, or a turn waiting) its smoke stands too, however many frames
    // the view draws meanwhile.
    static void Animate(SmokeEmitter& emitter);

    // How one live particle is drawn now: the centre of its square, its width
    // and height in world units and its alpha (0 to 1).
    struct Puff
    {
        kit::V3 centre{};
        float width = 0.0f, height = 0.0f, alpha = 0.0f;
    };
    static Puff PuffOf(const SmokeEmitter& emitter, const SmokeParticle& particle);
    // The way smoke drifts (a unit vector in the ground plane) and how fast
    // high smoke moves along it, units per second.
    static constexpr float kWindX = 0.92f, kWindZ = 0.39f, kWindSpeed = 0.8f;
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }

private:
    SmokeController& smokes_;
    kit::Texture* textures_[4][16] = {};
};
