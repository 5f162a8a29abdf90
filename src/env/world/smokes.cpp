/*
 * Runs smoke and fire emitters in fixed slots and mirrors them onto the terrain grid. AddSmoke
 * starts an emitter, SimulationTick ages and releases its particles, and an emitter that reports
 * itself finished is removed in the same tick. Whenever the set in use changes, the smoke marks of
 * all emitters are taken off the grid first and put back afterwards. Fires, kind 3, also block
 * cells and call the installed hooks. FeedState hashes the state that decides how all this
 * continues.
 */
#include "env/world/smokes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/presentation.h"
#include "sim/terrain_grid.h"
#include "util/archive.h"

namespace
{
world_point ToWorld(const kit::V3& v)
{
    return world_point{v.x, v.y, v.z};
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
    // Particles default to dead, so a new emitter is an empty pool that Tick fills one release at
    // a time.
    particles.assign(static_cast<std::size_t>(count), SmokeParticle{});
    for (SmokeParticle& p : particles) p.kind = k;
    position = at;
    lifetime = life;
    respawnsLeft = respawns;
    startSize = start;
    endSize = end;
    kind = k;
    respawnTimer = 0.0f;
    // Spreads releases so that the pool turns over once per lifetime: 20 particles living 4
    // seconds give one release every 0.2. A count of zero would divide by zero, hence the other
    // branch.
    respawnInterval = count > 0 ? life / static_cast<float>(count) : life;
    liveCount = 0;
    if (kind == 3)
    {
        // A fire acts once at its start; building damage is repeated at each release in Tick, the
        // burning of units is not.
        if (hooks.damageBuilding) hooks.damageBuilding(position, endSize);
        if (hooks.burnUnits) hooks.burnUnits(position, endSize);
    }
    inUse = 1;
    finished = 0;
}

void SmokeEmitter::Tick(float dt, const FireHooks& hooks, std::int32_t index)
{
    if (dt == 0.0f) return;
    liveCount = 0;
    // Ageing runs before releasing, so a particle that dies in this tick frees its slot for a
    // release in the same tick.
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
        // A long step catches up: with an interval of 0.2 and the timer at 0.5, two releases are
        // due and 0.1 is carried over. The countdown of respawnsLeft also ends the loop when the
        // interval is zero.
        while (respawnTimer > respawnInterval && respawnsLeft > 0)
        {
            --respawnsLeft;
            respawnTimer -= respawnInterval;
            auto it = std::find_if(particles.begin(), particles.end(),
                                   [](const SmokeParticle& p) { return p.dead; });
            // With no dead particle to reuse, the release is spent without effect; its count and
            // time are already taken off.
            if (it == particles.end()) continue;
            SmokeParticle& p = *it;
            // Where it stands and which frame it shows are the view's, placed from this record.
            presentation_record r;
            r.what = presentation_kind::smoke_release;
            r.number = index;
            // The slot number tells the view which particle of the emitter was released.
            r.extra = static_cast<std::int32_t>(it - particles.begin());
            r.side = kind;
            r.at = {position.x, position.y, position.z};
            battle_presentation().append(r);
            if (kind == 3 && hooks.damageBuilding) hooks.damageBuilding(position, endSize);
            p.dead = 0;
            p.age = 0.0f;
            p.lifetime = lifetime;
            ++liveCount;
        }
    }
    // The last particles live out their time after the final release, so both conditions are
    // needed.
    if (respawnsLeft <= 0 && liveCount <= 0) finished = 1;
}

void SmokeController::SetTerrainGrid(terrain_grid* grid)
{
    if (grid_ == grid) return;
    // Marks come off the old grid before the pointer changes, so the old grid must still exist
    // during this call.
    ClearSmokeMarks();
    grid_ = grid;
    AddSmokeMarks();
}

void SmokeController::ClearSmokeMarks()
{
    if (!grid_) return;
    // Uses the same position and truncated size as AddSmokeMarks (4.7 becomes 4 in both), so call
    // it before any emitter changes.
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
    // Refused before anything is touched; a size that is not finite could not be converted to int
    // for the marks.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(endSize)) return -1;
    ClearSmokeMarks();
    std::int32_t n = 0;
    // Takes the lowest free slot; when all are in use the search is skipped and n stays 0.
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
    // When a running emitter was replaced, Stop has already taken one off, so a full set goes 25,
    // 24, 25.
    ++inUse_;
    AddSmokeMarks();
    return n;
}

// Expects a valid slot that is in use, since the count drops unconditionally. Callers take the
// smoke marks off beforehand. Position, size and kind stay in the slot, and the unblocking below
// relies on them.
void SmokeController::Stop(std::int32_t n)
{
    SmokeEmitter& e = emitters[n];
    e.respawnsLeft = 0;
    const bool fire = e.kind == 3;
    // Cleared before the loop over other fires, so this one does not block its own cells again.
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
    // A number out of range or an idle slot stops nothing; the marks are merely taken off and put
    // back.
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
        // A finished emitter is not ticked again.
        if (!e.inUse || e.finished) continue;
        e.Tick(dt, hooks_, n);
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
        // A stopped slot keeps old values, so only its flags are hashed; leftovers cannot make two
        // equal battles differ.
        if (!e.inUse) continue;
        const std::int32_t ints[3] = {e.kind, e.respawnsLeft, e.liveCount};
        // Fields are gathered into plain arrays so that no struct padding reaches the hash.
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
