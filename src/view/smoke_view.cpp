#include "view/smoke_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "util/random.h"
#include "view/camera.h"
#include "view/effects_draw.h"

namespace
{
constexpr float kFrameTime = 1.0f / 15.0f;
// How long a puff of smoke stays to be seen, at most.
constexpr float kSeenSeconds = 24.0f;

const EffectVertex kSquare[4] = {
    {-0.5f, -0.5f, 0, 0, 1, 0, 0, 0},
    {0.5f, -0.5f, 0, 0, 1, 0, 1, 0},
    {-0.5f, 0.5f, 0, 0, 1, 0, 0, 1},
    {0.5f, 0.5f, 0, 0, 1, 0, 1, 1},
};

int Rand()
{
    return HB_Util::PresentationRand();
}
}  // namespace

SmokeView::SmokeView(SmokeController& smokes)
    : Renderable(122, "Smokes"), Updateable(-890, "Smokes"), smokes_(smokes)
{
    char name[64], mask[64];
    for (int f = 0; f < 16; ++f)
    {
        const int a = f / 10, b = f % 10;
        if (f < 8)
        {
            std::snprintf(name, sizeof name, "hb_us_brownsmoke_xq00%d%d", a, b);
            std::snprintf(mask, sizeof mask, "hb_us_greysmokenew_xq00%d%dmask", a, b);
            textures_[0][f] = ReadEffectTexture(name, mask);
            textures_[2][f] = ReadEffectTexture(name, mask);
        }
        std::snprintf(name, sizeof name, "hb_us_whitesmoke_xq00%d%d", a, b);
        std::snprintf(mask, sizeof mask, "hb_us_greysmokenew_xq00%d%dmask", a, b);
        textures_[1][f] = ReadEffectTexture(name, mask);
        std::snprintf(name, sizeof name, "fire_zw00%d%d", a, b);
        std::snprintf(mask, sizeof mask, "fire_zw00%d%dmask", a, b);
        textures_[3][f] = ReadEffectTexture(name, mask);
    }
}

SmokeView::~SmokeView()
{
    for (auto& row : textures_)
        for (kit::Texture*& t : row) ReleaseEffectTexture(t);
}

void SmokeView::Release(std::int32_t emitter, std::int32_t particle, std::int32_t kind,
                        const kit::V3& position)
{
    // The draws are made whatever became of the particle since, so that the generator runs
    // the same; only a particle still alive in its emitter takes them.
    SmokeParticle unused;
    SmokeParticle* p = &unused;
    float spread = 1.0f;
    if (emitter >= 0 && emitter < SmokeController::kEmitters)
    {
        SmokeEmitter& e = smokes_.emitters[static_cast<std::size_t>(emitter)];
        if (e.inUse && e.kind == kind && particle >= 0 &&
            particle < static_cast<std::int32_t>(e.particles.size()) &&
            !e.particles[static_cast<std::size_t>(particle)].dead)
        {
            p = &e.particles[static_cast<std::size_t>(particle)];
            if (std::isfinite(e.startSize)) spread = std::clamp(0.3f * e.startSize, 1.0f, 4.0f);
        }
    }
    const int frames = SmokeEmitter::FrameCount(kind);
    if (kind != 3)
    {
        p->position = position;
        if (kind != 1) p->position.y += 0.5f;
        // Puffs leave from around the source, not from one point, and each
        // goes with the wind at a pace of its own, so that they do not stack
        // into a pillar.
        p->position.x += (static_cast<float>(Rand() % 100) * 0.02f - 0.99f) * spread;
        p->frame = Rand() % frames;
        p->loopFrame = p->frame;
        p->frameTimer = static_cast<float>(Rand() % 100) * 0.01f * kFrameTime;
        p->position.z += (static_cast<float>(Rand() % 100) * 0.02f - 0.99f) * spread;
        p->drift = 0.75f + 0.005f * static_cast<float>(Rand() % 100);
        p->origin = p->position;
    }
    else
    {
        p->position = p->origin = position;
        p->frame = Rand() % 16;
        p->loopFrame = p->frame;
        p->frameTimer = 0.0f;
        p->drift = 0.0291f;
    }
    p->shownAge = p->age;
}

void SmokeView::Animate(SmokeEmitter& e)
{
    const int n = SmokeEmitter::FrameCount(e.kind);
    for (SmokeParticle& p : e.particles)
    {
        if (p.dead) continue;
        const float dt = p.age - p.shownAge;
        p.shownAge = p.age;
        if (!(dt > 0.0f) || !std::isfinite(dt)) continue;
        p.frameTimer += dt;
        int guard = 0;
        while (p.frameTimer >= kFrameTime && guard++ < 1000)
        {
            p.frameTimer -= kFrameTime;
            if (e.kind == 3)
            {
                p.frame = (p.frame + 1) % 16;
                if (p.frame == p.loopFrame) p.frame = p.loopFrame = Rand() % 16;
            }
            else if (++p.frame >= n)
                p.frame = 2 - n;
        }
        if (guard >= 1000) p.frameTimer = 0.0f;
        switch (e.kind)
        {
            case 1:
            {
                // A screen rolls slowly downwind and hardly rises.
                p.position.x += kWindX * 0.35f * dt;
                p.position.z += kWindZ * 0.35f * dt;
                p.position.y += 0.09f * dt;
                break;
            }
            case 3:
                if (std::abs(std::trunc(p.origin.x - p.position.x)) > 0.39f) p.drift = -p.drift;
                p.position.x += 0.35f * p.drift;
                break;
            default:
            {
                // Smoke leaves its source fast and slows: a fire's goes on rising,
                // a shell's or a support strike's soon only spreads; the wind
                // takes it the more the higher it has risen.
                const float burst = 2.0f * std::max(0.0f, 1.0f - p.age / 3.0f);
                const float rise = e.kind == 4 ? 0.35f * (0.3f + 1.5f * burst) : 0.2f + 0.35f * burst;
                const float height = std::clamp(p.position.y - p.origin.y, 0.0f, 60.0f);
                const float pace = p.drift > 0.5f && p.drift < 1.5f ? p.drift : 1.0f;
                const float carry = pace * (kWindSpeed * (0.5f + 0.5f * std::min(height / 6.0f, 1.0f)) +
                                            0.35f * 0.04f * height);
                p.position.y += rise * dt;
                p.position.x += kWindX * carry * dt;
                p.position.z += kWindZ * carry * dt;
                break;
            }
        }
    }
}

void SmokeView::Update(float)
{
    for (SmokeEmitter& e : smokes_.emitters)
        if (e.inUse && !e.finished) Animate(e);
}

SmokeView::Puff SmokeView::PuffOf(const SmokeEmitter& e, const SmokeParticle& p)
{
    Puff puff;
    const float u = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    const float s = e.startSize + u * (e.endSize - e.startSize);
    puff.centre = p.position;
    if (e.kind == 3)
    {
        puff.width = puff.height = s;
        puff.alpha = 0.5f;
        return puff;
    }
    // Every puff swells as it goes, and stands about as tall as it is wide:
    // a stretched square stood as a pillar over its source.
    const float swell = 1.0f + 0.6f * u;
    if (e.kind == 1)
    {
        // A smoke screen stays thick while it hides, then thins away.
        puff.width = 2.0f * s * swell;
        puff.height = 1.3f * s * swell;
        const float in = 0.3f + 0.7f * std::min(u / 0.05f, 1.0f);
        const float out = u < 0.55f ? 1.0f : 1.0f - (u - 0.55f) / 0.45f;
        puff.alpha = 0.9f * in * out * out;
    }
    else
    {
        puff.width = s * swell;
        // A support strike's smoke spreads out low as it ages.
        puff.height = (e.kind == 4 ? 0.9f - 0.3f * u : 0.9f) * s * swell;
        // Densest just after it leaves the source, then thinning to nothing;
        // a long-lived puff (a fire's smoke lives a minute) is gone to the eye
        // within kSeenSeconds, so its plume stays a short drifting trail.
        const float seen = p.lifetime > kSeenSeconds ? std::clamp(p.age / kSeenSeconds, 0.0f, 1.0f) : u;
        const float in = 0.3f + 0.7f * std::min(seen / 0.08f, 1.0f);
        const float left = seen < 0.08f ? 1.0f : 1.0f - (seen - 0.08f) / 0.92f;
        puff.alpha = 0.75f * in * left * left;
    }
    // Lifted by a third of its height: the ground cuts no hard edge into its soft foot.
    puff.centre.y += puff.height * 0.35f;
    return puff;
}

void SmokeView::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device) return;
    EffectStates states(*device);
    states.BeginBlended(gfx::Blend::InvSrcAlpha);
    states.SetDepth(true, false);
    float cam[3];
    BattleCamera.GetPosition(cam);
    for (const SmokeEmitter& e : smokes_.emitters)
    {
        if (!e.inUse || e.finished) continue;
        for (const SmokeParticle& p : e.particles)
        {
            if (p.dead) continue;
            const Puff puff = PuffOf(e, p);
            if (!(puff.alpha > 0.0f)) continue;
            const float fade =
                NearFade({cam[0], cam[1], cam[2]}, puff.centre, std::max(puff.width, puff.height));
            if (fade <= 0.0f) continue;
            states.SetAlpha(puff.alpha * fade);
            kit::V3 d{puff.centre.x - cam[0], puff.centre.y - cam[1], puff.centre.z - cam[2]};
            if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d.z = -1.0f;
            gfx::Matrix4 m = BillboardMatrix(puff.centre, d, 1.0f);
            for (int c = 0; c < 3; ++c)
            {
                m.m[0][c] *= puff.width;
                m.m[1][c] *= puff.height;
                m.m[2][c] *= puff.width;
            }
            device->SetTransform(gfx::Transform::World, m);
            const int row = e.kind == 4 ? 1 : (e.kind >= 0 && e.kind < 4 ? e.kind : 0);
            SetStageTexture(*device, textures_[row][std::abs(p.frame) & 15]);
            device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kSquare, 4, kQuadIndices,
                                         6);
        }
    }
}
