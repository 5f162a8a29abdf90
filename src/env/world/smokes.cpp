#include "env/world/smokes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "env/view/camera.h"
#include "env/view/effects_draw.h"
#include "sim/terrain_grid.h"
#include "util/archive.h"
#include "util/random.h"

namespace
{
constexpr float kFrameTime = 1.0f / 15.0f;

const EffectVertex kSquare[4] = {
    {-0.5f, -0.5f, 0, 0, 1, 0, 0, 0},
    {0.5f, -0.5f, 0, 0, 1, 0, 1, 0},
    {-0.5f, 0.5f, 0, 0, 1, 0, 0, 1},
    {0.5f, 0.5f, 0, 0, 1, 0, 1, 1},
};

world_point ToWorld(const kit::V3& v)
{
    return world_point{v.x, v.y, v.z};
}

int Rand()
{
    return HB_Util::PresentationRand();
}
}  // namespace

int SmokeEmitter::FrameCount(std::int32_t kind)
{
    return kind == 0 || kind == 2 ? 8 : 16;
}

void SmokeEmitter::Start(std::int32_t count, const kit::V3& at, float life, std::int32_t respawns,
                         float start, float end, std::int32_t k, const FireHooks& hooks)
{
    count = std::clamp(count, 0, 4096);
    particles.assign(static_cast<std::size_t>(count), SmokeParticle{});
    for (SmokeParticle& p : particles) p.kind = k;
    position = at;
    lifetime = life;
    respawnsLeft = respawns;
    startSize = start;
    endSize = end;
    kind = k;
    respawnTimer = 0.0f;
    respawnInterval = count > 0 ? life / static_cast<float>(count) : life;
    liveCount = 0;
    if (kind == 3)
    {
        if (hooks.damageBuilding) hooks.damageBuilding(position, endSize);
        if (hooks.burnUnits) hooks.burnUnits(position, endSize);
    }
    inUse = 1;
    finished = 0;
}

void SmokeEmitter::Tick(float dt, const FireHooks& hooks)
{
    if (dt == 0.0f) return;
    liveCount = 0;
    for (SmokeParticle& p : particles)
    {
        if (p.dead) continue;
        p.age += dt;
        if (p.age > p.lifetime)
            p.dead = 1;
        else
            ++liveCount;
    }
    if (respawnsLeft > 0)
    {
        respawnTimer += dt;
        while (respawnTimer > respawnInterval && respawnsLeft > 0)
        {
            --respawnsLeft;
            respawnTimer -= respawnInterval;
            auto it = std::find_if(particles.begin(), particles.end(),
                                   [](const SmokeParticle& p) { return p.dead; });
            if (it == particles.end()) continue;
            SmokeParticle& p = *it;
            const int frames = FrameCount(kind);
            if (kind != 3)
            {
                p.position = position;
                if (kind != 1) p.position.y += 0.5f;
                p.position.x += static_cast<float>(Rand() % 100) * 0.02f;
                p.frame = Rand() % frames;
                p.loopFrame = p.frame;
                p.frameTimer = static_cast<float>(Rand() % 100) * 0.01f * kFrameTime;
            }
            else
            {
                p.position = p.origin = position;
                p.frame = Rand() % 16;
                p.loopFrame = p.frame;
                p.frameTimer = 0.0f;
                p.drift = 0.0291f;
                if (hooks.damageBuilding) hooks.damageBuilding(p.position, endSize);
            }
            p.dead = 0;
            p.age = 0.0f;
            p.lifetime = lifetime;
            ++liveCount;
        }
    }
    if (respawnsLeft <= 0 && liveCount <= 0) finished = 1;
}

void SmokeEmitter::Animate(float dt)
{
    if (dt == 0.0f || !std::isfinite(dt)) return;
    const int n = FrameCount(kind);
    for (SmokeParticle& p : particles)
    {
        if (p.dead) continue;
        p.frameTimer += dt;
        int guard = 0;
        while (p.frameTimer >= kFrameTime && guard++ < 1000)
        {
            p.frameTimer -= kFrameTime;
            if (kind == 3)
            {
                p.frame = (p.frame + 1) % 16;
                if (p.frame == p.loopFrame) p.frame = p.loopFrame = Rand() % 16;
            }
            else if (++p.frame >= n)
                p.frame = 2 - n;
        }
        if (guard >= 1000) p.frameTimer = 0.0f;
        switch (kind)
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

SmokeController::SmokeController() : Renderable(122, "Smokes"), Updateable(-890, "Smokes")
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

SmokeController::~SmokeController()
{
    for (auto& row : textures_)
        for (kit::Texture*& t : row) ReleaseEffectTexture(t);
}

void SmokeController::SetTerrainGrid(terrain_grid* grid)
{
    if (grid_ == grid) return;
    ClearSmokeMarks();
    grid_ = grid;
    AddSmokeMarks();
}

void SmokeController::ClearSmokeMarks()
{
    if (!grid_) return;
    for (const SmokeEmitter& e : emitters)
        if (e.inUse) grid_->clear_smoke(ToWorld(e.position), static_cast<int>(e.endSize));
}

void SmokeController::AddSmokeMarks()
{
    if (!grid_) return;
    for (const SmokeEmitter& e : emitters)
        if (e.inUse) grid_->add_smoke(ToWorld(e.position), static_cast<int>(e.endSize));
}

std::int32_t SmokeController::AddSmoke(std::int32_t count, float x, float y, float z, float lifetime,
                                       std::int32_t respawns, float startSize, float endSize,
                                       std::int32_t kind)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(endSize)) return -1;
    ClearSmokeMarks();
    std::int32_t n = 0;
    if (inUse_ < kEmitters)
    {
        while (n < kEmitters && emitters[n].inUse) ++n;
        if (n >= kEmitters) n = 0;
    }
    // Overwriting a running emitter stops it first, so a fire there frees its cells
    // and the count stays right.
    if (emitters[n].inUse) Stop(n);
    emitters[n].Start(count, kit::V3{x, y, z}, lifetime, respawns, startSize, endSize, kind, hooks_);
    if (grid_ && kind == 3) grid_->mark_blocked(ToWorld(emitters[n].position), endSize, true);
    ++inUse_;
    AddSmokeMarks();
    return n;
}

void SmokeController::Stop(std::int32_t n)
{
    SmokeEmitter& e = emitters[n];
    e.respawnsLeft = 0;
    const bool fire = e.kind == 3;
    e.inUse = e.finished = 0;
    --inUse_;
    if (fire && grid_)
    {
        const world_point at = ToWorld(e.position);
        grid_->mark_blocked(at, e.endSize, false);
        // Clearing takes the whole square: put back what other fires and the
        // world itself block there.
        const std::vector<std::uint8_t>& types = grid_->logic_types();
        std::vector<terrain_cell>& cells = grid_->cells();
        for (std::size_t i = 0; i < cells.size() && i < types.size(); ++i)
            if (types[i] & 0x80) cells[i] |= cell_bits::kBlocked;
        for (const SmokeEmitter& other : emitters)
            if (other.inUse && other.kind == 3)
                grid_->mark_blocked(ToWorld(other.position), other.endSize, true);
    }
}

void SmokeController::RemoveSmoke(std::int32_t n)
{
    ClearSmokeMarks();
    if (n >= 0 && n < kEmitters && emitters[n].inUse) Stop(n);
    AddSmokeMarks();
}

void SmokeController::Clear()
{
    for (std::int32_t n = 0; n < kEmitters; ++n) RemoveSmoke(n);
}

void SmokeController::SimulationTick(float dt)
{
    if (dt == 0.0f || !std::isfinite(dt)) return;
    for (std::int32_t n = 0; n < kEmitters; ++n)
    {
        SmokeEmitter& e = emitters[n];
        if (!e.inUse || e.finished) continue;
        e.Tick(dt, hooks_);
        if (e.finished) RemoveSmoke(n);
    }
}

void SmokeController::FeedState(HB_Util::StateHash& hash) const
{
    hash.Add(&inUse_, sizeof inUse_);
    for (const SmokeEmitter& e : emitters)
    {
        const std::uint8_t flags[2] = {e.inUse, e.finished};
        hash.Add(flags, sizeof flags);
        if (!e.inUse) continue;
        const std::int32_t ints[3] = {e.kind, e.respawnsLeft, e.liveCount};
        const float reals[8] = {e.position.x,      e.position.y, e.position.z, e.respawnTimer,
                                e.respawnInterval, e.lifetime,   e.startSize,  e.endSize};
        hash.Add(ints, sizeof ints);
        hash.Add(reals, sizeof reals);
        for (const SmokeParticle& p : e.particles)
        {
            hash.Add(&p.dead, sizeof p.dead);
            hash.Add(&p.age, sizeof p.age);
            hash.Add(&p.lifetime, sizeof p.lifetime);
        }
    }
}

void SmokeController::Update(float dt)
{
    for (SmokeEmitter& e : emitters)
        if (e.inUse && !e.finished) e.Animate(dt);
}

void SmokeController::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device) return;
    EffectStates states(*device);
    states.BeginBlended(gfx::Blend::InvSrcAlpha);
    states.SetDepth(true, false);
    float cam[3];
    BattleCamera.GetPosition(cam);
    for (const SmokeEmitter& e : emitters)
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
            states.SetAlpha(alpha);
            const float s = e.startSize + u * (e.endSize - e.startSize);
            kit::V3 scale{s, s, s};
            if (e.kind == 0) scale.y = 1.5f * s + 5.0f * u;
            if (e.kind == 1) scale.x = 3.0f * s + 4.0f * u;
            if (e.kind == 2 || e.kind == 4) scale.y = 1.5f * s + 50.0f * u;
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
