#pragma once
// The battle's smoke and fire as the view draws them (the emitters are the
// battle's, env/world/smokes.h): a released particle is placed and given its
// frame from the presentation generator when the view plays the release's
// record; every frame step animates frames and drift; the particles are drawn
// as camera-facing billboards.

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
    // Frames and drift of one emitter's live particles.
    static void Animate(SmokeEmitter& emitter, float dt);
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }

private:
    SmokeController& smokes_;
    kit::Texture* textures_[4][16] = {};
};
