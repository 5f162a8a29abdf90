/*
 * Runs two fixed pools of animated billboards, dirt kick-ups and grenade explosions. An Add call
 * fills a record and marks it active; Update turns elapsed time into frame steps and clears the
 * mark when the frames run out; Render draws the active records facing the battle camera. Dirt
 * records can spawn follower records, while explosions hand debris and a crater to other systems
 * during Update. Explosion textures sit in one table that LoadTextures fills and Render indexes by
 * kind, set and frame, so both must use the same layout.
 */
#include "view/effect_pools.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/victory_locations.h"
#include "util/random.h"
#include "view/camera.h"
#include "view/effects_draw.h"
#include "view/environment.h"
#include "view/shell_hole.h"

bool DebrisSwitch = true;

namespace
{
DebrisSpawner debrisSpawner;

// Stands on its lower edge.
const EffectVertex kFootSquare[4] = {
    {-0.5f, 0, 0, 0, 1, 0, 0, 1},
    {0.5f, 0, 0, 0, 1, 0, 1, 1},
    {-0.5f, 1, 0, 0, 1, 0, 0, 0},
    {0.5f, 1, 0, 0, 1, 0, 1, 0},
};
// Centred on the origin, so scaling grows it evenly around the effect's point; used for explosion
// and smoke.
const EffectVertex kCentredSquare[4] = {
    {-0.5f, -0.5f, 0, 0, 1, 0, 0, 1},
    {0.5f, -0.5f, 0, 0, 1, 0, 1, 1},
    {-0.5f, 0.5f, 0, 0, 1, 0, 0, 0},
    {0.5f, 0.5f, 0, 0, 1, 0, 1, 0},
};

// False, with out untouched, while there is no land or height field; the caller then keeps the
// height it had.
bool GroundHeight(float x, float z, float& out)
{
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    if (!objects.land || !objects.land->heightField) return false;
    objects.land->heightField->GetHeight(x, z, out);
    return true;
}

kit::V3 CameraPoint()
{
    float p[3];
    BattleCamera.GetPosition(p);
    return {p[0], p[1], p[2]};
}

// A camera exactly at the point leaves no direction to face, so -Z stands in.
kit::V3 From(const kit::V3& camera, const kit::V3& point)
{
    kit::V3 d{point.x - camera.x, point.y - camera.y, point.z - camera.z};
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d.z = -1.0f;
    return d;
}

// Doesn't mark the record, so the caller must set active before the next take or the same index
// comes out again.
template <class Records>
std::int32_t TakeRecord(Records& records)
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!records[i].active) return static_cast<std::int32_t>(i);
    return 0;
}
}  // namespace

// ---- dirt kick-ups ----

DirtKickupController::DirtKickupController() : Renderable(1, "DirtKickups"), Updateable(-890, "DirtKickups")
{
    for (int f = 0; f < kFrames; ++f)
    {
        char name[48], mask[48];
        std::snprintf(name, sizeof name, "DirtKick\\Dirt_a_00%d%d", f / 10, f % 10);
        std::snprintf(mask, sizeof mask, "DirtKick\\Dirt_a_00%d%dmask", f / 10, f % 10);
        textures_[f] = ReadEffectTexture(name, mask);
    }
}

DirtKickupController::~DirtKickupController()
{
    for (kit::Texture*& t : textures_) ReleaseEffectTexture(t);
}

std::int32_t DirtKickupController::AddKickup(float x, float y, float z, float size, std::int32_t kind,
                                             float frameTime)
{
    const std::int32_t index = TakeRecord(records);
    DirtKickupRecord& r = records[index];
    // Wipes the earlier user's state, trail fields included, so a caller sets those after this
    // call.
    r = DirtKickupRecord{};
    r.size = size;
    r.position = {x, y, z};
    // A step of zero or less would run through all the frames on the first tick; NaN fails the
    // comparison too and gets the default. At 1/33 s the 15 frames last about 0.45 s.
    r.frameTime = frameTime > 0.0f ? frameTime : 1.0f / 33.0f;
    r.kind = kind;
    r.active = 1;
    return index;
}

void DirtKickupController::Clear()
{
    for (DirtKickupRecord& r : records) r.active = 0;
}

std::int32_t DirtKickupController::ActiveCount() const
{
    std::int32_t n = 0;
    for (const DirtKickupRecord& r : records) n += r.active ? 1 : 0;
    return n;
}

void DirtKickupController::Update(float dt)
{
    // A NaN added to frameTimer would stay there, and since no comparison with it holds, the
    // effect would never end.
    if (dt == 0.0f || !std::isfinite(dt)) return;
    for (std::int32_t i = 0; i < kRecords; ++i)
    {
        if (!records[i].active) continue;
        {
            DirtKickupRecord& r = records[i];
            r.frameTimer += dt;
            // Catches up on a long tick: 0.1 s at 1/33 s a frame steps 3 frames and leaves about
            // 0.009 s in the timer.
            while (r.frameTimer >= r.frameTime)
            {
                r.frameTimer -= r.frameTime;
                if (++r.frame >= kFrames)
                {
                    r.active = 0;
                    break;
                }
            }
        }
        // Copied: a follower may take this very record when the pool is full.
        const DirtKickupRecord r = records[i];
        if (r.trailFlag <= 0) continue;
        records[i].followTimer += dt;
        if (records[i].followTimer < r.followInterval) continue;
        kit::V3 at{r.position.x + r.followOffset.x, r.position.y + r.followOffset.y,
                   r.position.z + r.followOffset.z};
        float ground = 0.0f;
        if (GroundHeight(at.x, at.z, ground)) at.y = ground;
        const int draw = HB_Util::PresentationRand() % 100;
        // Varies the size by up to 9 percent each way: a draw of 0 gives 0.91, 50 gives 1.0 and 99
        // about 1.088.
        const float size = r.size * (1.0f + 0.18f * static_cast<float>(draw) / 100.0f - 0.09f);
        const std::int32_t f = AddKickup(at.x, at.y, at.z, size, r.kind, r.frameTime);
        // A follower leaves no followers of its own, which keeps one kick-up from starting an
        // endless chain.
        records[f].trailFlag = 0;
        records[f].followTimer = 0.0f;
        records[f].followInterval = r.followInterval;
        records[f].followOffset = r.followOffset;
    }
}

void DirtKickupController::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device) return;
    EffectStates states(*device);
    states.BeginBlended(gfx::Blend::InvSrcAlpha);
    states.SetAlpha(1.0f);
    const kit::V3 camera = CameraPoint();
    for (const DirtKickupRecord& r : records)
    {
        if (!r.active) continue;
        const std::int32_t t = r.frame + kFrames * r.kind;
        device->SetTransform(gfx::Transform::World,
                             BillboardMatrix(r.position, From(camera, r.position), r.size));
        // The table holds 15 frames, those of kind 0; the check keeps other kinds from reading
        // outside it.
        SetStageTexture(*device, t >= 0 && t < kFrames ? textures_[t] : nullptr);
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kFootSquare, 4, kQuadIndices,
                                     6);
    }
}

// ---- grenade explosions ----

void GrenadeExplosionController::SetDebrisSpawner(DebrisSpawner spawner)
{
    debrisSpawner = std::move(spawner);
}

GrenadeExplosionController::GrenadeExplosionController()
    : Renderable(123, "GrenadeExplosions"), Updateable(-890, "GrenadeExplosions")
{
}

void GrenadeExplosionController::LoadTextures()
{
    if (texturesLoaded_) return;
    // Set before reading, so a picture that fails to load isn't tried again.
    texturesLoaded_ = true;
    static const char* const kExplosion[4] = {"AP_exp\\exp_ap", "HE_exp\\exp_he", "fire_exp\\exp_fe",
                                              "SM_exp\\exp_he"};
    static const char* const kSmoke[4] = {"AP_exp\\smk_ap1_", "HE_exp\\smk_he1_", "fire_exp\\smk_fe2_",
                                          "SM_exp\\smk_he1_"};
    char name[64], mask[64];
    for (int kind = 0; kind < 4; ++kind)
    {
        for (int set = 0; set < 2; ++set)
            for (int f = 0; f < kBillboardFrames; ++f)
            {
                std::snprintf(name, sizeof name, "%s%d_00%d%d", kExplosion[kind], set + 1, f / 10, f % 10);
                std::snprintf(mask, sizeof mask, "%s%d_00%d%dMask", kExplosion[kind], set + 1, f / 10,
                              f % 10);
                // Each kind owns 135 places: two sets of 45 explosion frames, then smoke from 90
                // to 105, the rest staying null. Kind 2, set 1, frame 10 is 270 + 45 + 10 = 325.
                textures_[kind * 135 + set * 45 + f] = ReadEffectTexture(name, mask);
            }
        for (int f = 0; f < 16; ++f)
        {
            std::snprintf(name, sizeof name, "%s00%d%d", kSmoke[kind], f / 10, f % 10);
            std::snprintf(mask, sizeof mask, "%s00%d%dMask", kSmoke[kind], f / 10, f % 10);
            textures_[kind * 135 + 90 + f] = ReadEffectTexture(name, mask);
        }
    }
}

GrenadeExplosionController::~GrenadeExplosionController()
{
    for (kit::Texture*& t : textures_) ReleaseEffectTexture(t);
}

std::int32_t GrenadeExplosionController::AddExplosion(std::int32_t source, float x, float y, float z,
                                                      float size, std::int32_t kind, float heading,
                                                      bool craterFlag, float frameTime)
{
    LoadTextures();
    const std::int32_t index = TakeRecord(records);
    GrenadeExplosionRecord& r = records[index];
    r = GrenadeExplosionRecord{};
    r.variant = HB_Util::PresentationRand() & 1;
    r.position = r.smokePosition = {x, y, z};
    r.size = size;
    r.smokeFrame = HB_Util::PresentationRand() & 15;
    r.frameTime = frameTime > 0.0f ? frameTime : 1.0f / 15.0f;
    // Converting NaN or a float beyond the int32 range is undefined, so such a heading becomes 0;
    // others lose their fraction, 45.7 becoming 45.
    r.craterHeading =
        std::isfinite(heading) && std::fabs(heading) < 1e9f ? static_cast<std::int32_t>(heading) : 0;
    r.craterFlag = craterFlag ? 1 : 0;
    r.source = source;
    r.kind = kind;
    r.active = 1;
    return index;
}

std::int32_t GrenadeExplosionController::ActiveCount() const
{
    std::int32_t n = 0;
    for (const GrenadeExplosionRecord& r : records) n += r.active ? 1 : 0;
    return n;
}

void GrenadeExplosionController::Update(float dt)
{
    if (dt == 0.0f || !std::isfinite(dt)) return;
    for (GrenadeExplosionRecord& r : records)
    {
        if (!r.active) continue;
        r.frameTimer += dt;
        // The active test stops the catch-up once frame 90 ends the effect, six seconds at the
        // default 1/15 s. The smoke rises 0.2 a frame, 18 units in all.
        while (r.frameTimer >= r.frameTime && r.active)
        {
            r.frameTimer -= r.frameTime;
            ++r.frame;
            r.smokePosition.y += 0.2f;
            if (r.frame >= kLifeFrames) r.active = 0;
        }
        // Also reached by a record that ended in the loop above, so one long tick skips neither
        // debris nor crater. With DebrisSwitch off the mark stays clear, so switching it on
        // mid-effect still releases debris.
        if (r.frame >= 1 && !r.debrisMade && DebrisSwitch)
        {
            if (debrisSpawner)
                debrisSpawner(r.position, r.size, r.kind, r.variant);
            else if (battle_debris)
                // The running battle's own debris table.
                battle_debris->spawn_debris({r.position.x, r.position.y, r.position.z}, r.size, r.kind,
                                            r.variant);
            r.debrisMade = 1;
        }
        if (r.frame >= 5 && !r.craterMade)
        {
            if (TheShellHoles)
                TheShellHoles->AddHole(r.position, r.kind, static_cast<float>(r.craterHeading), r.size,
                                       r.craterFlag != 0);
            // Marked even when TheShellHoles is null, so the crater isn't tried again.
            r.craterMade = 1;
        }
    }
}

void GrenadeExplosionController::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device) return;
    EffectStates states(*device);
    states.BeginBlended(gfx::Blend::InvSrcAlpha);
    // Tested but not written: nearer scenery hides the billboards, yet they don't cut holes in one
    // another.
    states.SetDepth(true, false);
    const kit::V3 camera = CameraPoint();
    for (GrenadeExplosionRecord& r : records)
    {
        if (!r.active) continue;
        const std::int32_t kind = r.kind >= 0 && r.kind < 4 ? r.kind : 0;
        if (r.frame < kBillboardFrames)
        {
            // Set per record because the smoke below leaves additive blending behind.
            device->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
            states.SetAlpha(NearFade(camera, r.position, r.size));
            device->SetTransform(gfx::Transform::World,
                                 BillboardMatrix(r.position, From(camera, r.position), r.size));
            SetStageTexture(*device, textures_[kind * 135 + (r.variant & 1) * 45 + r.frame]);
            device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kCentredSquare, 4,
                                         kQuadIndices, 6);
        }
        // Full strength through the first half, then a linear fall: at frame 72 the age is 0.8 and
        // the factor 1 - 0.3 * 2 = 0.4.
        const float age = static_cast<float>(r.frame) / static_cast<float>(kLifeFrames);
        device->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::One);
        states.SetAlpha((age < 0.5f ? 1.0f : 1.0f - (age - 0.5f) * 2.0f) *
                        NearFade(camera, r.smokePosition, 2.0f * r.size));
        device->SetTransform(gfx::Transform::World,
                             BillboardMatrix(r.smokePosition, From(camera, r.smokePosition), 2.0f * r.size));
        SetStageTexture(*device, textures_[kind * 135 + 90 + (r.smokeFrame & 15)]);
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kCentredSquare, 4,
                                     kQuadIndices, 6);
        // Steps once per Render, not by dt, so the smoke's pace follows the drawing rate.
        r.smokeFrame = (r.smokeFrame + 1) & 15;
    }
}
