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
    if (emitter >= 0 && emitter < SmokeController::kEmitters)
    {
        SmokeEmitter& e = smokes_.emitters[static_cast<std::size_t>(emitter)];
        if (e.inUse && e.kind == kind && particle >= 0 &&
            particle < static_cast<std::int32_t>(e.particles.size()) &&
            !e.particles[static_cast<std::size_t>(particle)].dead)
            p = &e.particles[static_cast<std::size_t>(particle)];
    }
    const int frames = SmokeEmitter::FrameCount(kind);
    if (kind != 3)
    {
        p->position = position;
        if (kind != 1) p->position.y += 0.5f;
        p->position.x += static_cast<float>(Rand() % 100) * 0.02f;
        p->frame = Rand() % frames;
        p->loopFrame = p->frame;
        p->frameTimer = static_cast<float>(Rand() % 100) * 0.01f * kFrameTime;
    }
    else
    {
        p->position = p->origin = position;
        p->frame = Rand() % 16;
        p->loopFrame = p->frame;
        p->frameTimer = 0.0f;
        p->drift = 0.0291f;
    }
}

void SmokeView::Animate(SmokeEmitter& e, float dt)
{
    if (dt == 0.0f || !std::isfinite(dt)) return;
    const int n = SmokeEmitter::FrameCount(e.kind);
    for (SmokeParticle& p : e.particles)
    {
        if (p.dead) continue;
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
                p.position.x += 0.35f * dt;
                p.position.y += 0.006f;
                break;
            case 3:
                if (std::abs(std::trunc(p.origin.x - p.position.x)) > 0.39f) p.drift = -p.drift;
                p.position.x += 0.35f * p.drift;
                break;
            default:
                p.position.y += 0.35f * dt;
                p.position.x += 0.35f * 0.04f * std::min(p.position.y, 60.0f) * dt;
                break;
        }
    }
}

void SmokeView::Update(float dt)
{
    for (SmokeEmitter& e : smokes_.emitters)
        if (e.inUse && !e.finished) Animate(e, dt);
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
            const float u = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
            float alpha = 1.0f;
            if (e.kind == 3)
                alpha = 0.5f;
            else if (e.kind != 1)
                alpha = u <= 0.25f ? 4.0f * u : 1.0f - (u - 0.25f) * 1.3333334f;
            const float s = e.startSize + u * (e.endSize - e.startSize);
            kit::V3 scale{s, s, s};
            if (e.kind == 0) scale.y = 1.5f * s + 5.0f * u;
            if (e.kind == 1) scale.x = 3.0f * s + 4.0f * u;
            if (e.kind == 2) scale.y = 1.5f * s + 50.0f * u;
            // A support target's marker smoke: a plume, as kind 0's. Stretched up by 50
            // it stood as a white column to the top of the view.
            if (e.kind == 4) scale.y = 1.5f * s + 5.0f * u;
            const float fade = NearFade({cam[0], cam[1], cam[2]}, p.position,
                                        std::max(std::fabs(scale.x), std::fabs(scale.y)));
            if (fade <= 0.0f) continue;
            states.SetAlpha(alpha * fade);
            kit::V3 d{p.position.x - cam[0], p.position.y - cam[1], p.position.z - cam[2]};
            if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d.z = -1.0f;
            gfx::Matrix4 m = BillboardMatrix(p.position, d, 1.0f);
            for (int c = 0; c < 3; ++c)
            {
                m.m[0][c] *= scale.x;
                m.m[1][c] *= scale.y;
                m.m[2][c] *= scale.z;
            }
            device->SetTransform(gfx::Transform::World, m);
            const int row = e.kind == 4 ? 1 : (e.kind >= 0 && e.kind < 4 ? e.kind : 0);
            SetStageTexture(*device, textures_[row][std::abs(p.frame) & 15]);
            device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kSquare, 4, kQuadIndices,
                                         6);
        }
    }
}
