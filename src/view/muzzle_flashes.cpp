/*
 * Runs a fixed pool of muzzle flashes, each a pair of crossed strips plus a front square. The Add
 * methods claim a record and, for a one-shot, compute its placement at once from the weapon frame.
 * The caller then sets visible; from there Update steps the record through its stages and Render
 * draws it in stages 0 and 1. A finished one-shot frees its record, while a repeating flash pauses
 * and starts over until its record is cleared.
 */
#include "view/muzzle_flashes.h"

#include <cmath>

#include "env/world/vecmath.h"
#include "platform/kit/frame.h"
#include "view/effects_draw.h"

MuzzleFlashController* MuzzleFlashes = nullptr;

namespace
{
// Each strip is 0.05 wide and 0.3 long along z, one lying in x and one standing in y. The last two
// numbers of a vertex run from 0 to 1 across and along the strip. At scale 10 a strip is 3 long.
const EffectVertex kStrips[8] = {
    {-0.025f, 0, 0, 0, 1, 0, 0, 0},    {0.025f, 0, 0, 0, 1, 0, 1, 0},    {-0.025f, 0, 0.3f, 0, 1, 0, 0, 1},
    {0.025f, 0, 0.3f, 0, 1, 0, 1, 1},  {0, -0.025f, 0, 0, 1, 0, 0, 0},   {0, 0.025f, 0, 0, 1, 0, 1, 0},
    {0, -0.025f, 0.3f, 0, 1, 0, 0, 1}, {0, 0.025f, 0.3f, 0, 1, 0, 1, 1},
};
const std::uint16_t kStripIndices[12] = {0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5};
// A square with sides of 0.15 across the barrel end of the strips, centred on the origin so that
// scaling grows it evenly.
const EffectVertex kFront[4] = {
    {-0.075f, -0.075f, 0, 0, 1, 0, 0, 0},
    {0.075f, -0.075f, 0, 0, 1, 0, 1, 0},
    {-0.075f, 0.075f, 0, 0, 1, 0, 0, 1},
    {0.075f, 0.075f, 0, 0, 1, 0, 1, 1},
};
}  // namespace

MuzzleFlashController::MuzzleFlashController()
    : Renderable(1, "MuzzleFlashes"), Updateable(-890, "MuzzleFlashes")
{
    small_ = ReadEffectTexture("hb_us_muzzleflashsmall_xq.bmp", "hb_us_muzzleflashsmall_xqmask.bmp");
    large_ = ReadEffectTexture("hb_us_muzzleflash_xq.bmp", "hb_us_muzzleflash_xqmask.bmp");
    front_ = ReadEffectTexture("hb_us_muzzleflashfront_xq.bmp", "hb_us_muzzleflashfront_xqmask.bmp");
    MuzzleFlashes = this;
}

MuzzleFlashController::~MuzzleFlashController()
{
    // Clears the global only if it still points here, so a controller created later is not lost.
    if (MuzzleFlashes == this) MuzzleFlashes = nullptr;
    ReleaseEffectTexture(small_);
    ReleaseEffectTexture(large_);
    ReleaseEffectTexture(front_);
}

// The two ranges do not meet: size 20 gives 10, size 21 about 6, and 10 is reached again at size
// 35.
float MuzzleFlashController::ScaleFor(std::int32_t size)
{
    return size <= 20 ? static_cast<float>(size) * 0.5f : static_cast<float>(size) * 0.2857143f;
}

// The order matters: translation comes last so that the point itself is neither scaled nor turned.
// Only the at axis of the world matrix is read, so a weapon's roll does not show in the flash.
gfx::Matrix4 MuzzleFlashController::Placement(const kit::Matrix& world, const kit::V3& point, float scale)
{
    const kit::V3 d{-world.at.x, -world.at.y, -world.at.z};
    gfx::Matrix4 m, step;
    MatrixScaling(m, kit::V3{scale, scale, scale});
    MatrixRotationX(step, PitchOf(d));
    MatrixMultiply(m, m, step);
    MatrixRotationY(step, HeadingOf(d));
    MatrixMultiply(m, m, step);
    MatrixTranslation(step, point);
    MatrixMultiply(m, m, step);
    return m;
}

void MuzzleFlashController::PlaceAtDistance(MuzzleFlashRecord& r, std::int32_t size)
{
    if (!r.weaponFrame) return;
    const kit::Matrix& w = kit::FrameGetLTM(r.weaponFrame);
    const float distance = r.distance;
    // For a weapon at (10, 2, 5) with at (0, 0, 1) and up (0, 1, 0), a distance of 1 gives (10,
    // 2.05, 6).
    const kit::V3 p{w.pos.x + w.at.x * distance + w.up.x * 0.05f,
                    w.pos.y + w.at.y * distance + w.up.y * 0.05f,
                    w.pos.z + w.at.z * distance + w.up.z * 0.05f};
    r.placement = Placement(w, p, ScaleFor(size));
}

void MuzzleFlashController::PlaceAtFrame(MuzzleFlashRecord& r, std::int32_t size)
{
    if (!r.weaponFrame) return;
    const kit::Matrix& w = kit::FrameGetLTM(r.weaponFrame);
    r.placement = Placement(w, w.pos, ScaleFor(size));
}

// Returns the lowest inactive record without claiming it; the caller must set active before Take
// runs again.
std::int32_t MuzzleFlashController::Take()
{
    for (std::int32_t i = 0; i < kRecords; ++i)
        if (!records[i].active) return i;
    return -1;
}

std::int32_t MuzzleFlashController::AddFlashAtDistance(kit::Frame* weaponFrame, float distance,
                                                       std::int32_t size, bool oneShot)
{
    if (!weaponFrame) return -1;
    const std::int32_t index = Take();
    if (index < 0) return -1;
    MuzzleFlashRecord& r = records[index];
    // Wipes what the previous flash left behind, including timer and stage. visible is 0 again, so
    // the flash waits for its caller.
    r = MuzzleFlashRecord{};
    r.active = 1;
    r.weaponFrame = weaponFrame;
    r.oneShot = oneShot ? 1 : 0;
    r.distance = distance;
    // The size matters only for a one-shot, since only that is placed here.
    if (oneShot) PlaceAtDistance(r, size);
    return index;
}

std::int32_t MuzzleFlashController::AddFlashAtPoint(kit::Frame* weaponFrame, const kit::V3* localPoint,
                                                    bool oneShot, std::int32_t size)
{
    if (!weaponFrame || !localPoint) return -1;
    const std::int32_t index = Take();
    if (index < 0) return -1;
    MuzzleFlashRecord& r = records[index];
    r = MuzzleFlashRecord{};
    r.active = 1;
    r.weaponFrame = weaponFrame;
    // The record keeps the pointer, not a copy of the point.
    r.localPoint = localPoint;
    r.oneShot = oneShot ? 1 : 0;
    if (oneShot) PlaceAtFrame(r, size);
    return index;
}

void MuzzleFlashController::Clear()
{
    for (MuzzleFlashRecord& r : records)
    {
        r.active = r.visible = 0;
        r.stage = 0;
        r.timer = 0.0f;
    }
}

std::int32_t MuzzleFlashController::ActiveCount() const
{
    std::int32_t n = 0;
    for (const MuzzleFlashRecord& r : records) n += r.active ? 1 : 0;
    return n;
}

void MuzzleFlashController::Update(float dt)
{
    // A NaN step would stay in the timer, and a pausing flash would then never pass the pause
    // test.
    if (dt == 0.0f || !std::isfinite(dt)) return;
    for (MuzzleFlashRecord& r : records)
    {
        if (!r.active || !r.visible) continue;
        r.timer += dt;
        // The pause is measured by the record's own value, 1 second by default, and ends by going
        // back to the small texture.
        if (r.stage == -1)
        {
            if (r.timer >= r.pause)
            {
                r.timer = 0.0f;
                r.stage = 0;
            }
            continue;
        }
        if (r.timer < kStageTime) continue;
        // The timer restarts at 0 and drops the excess, so one call moves a flash by at most one
        // stage and a long frame cannot skip the large texture. With steps of 0.04 each stage
        // lasts two ticks.
        r.timer = 0.0f;
        if (++r.stage < 2) continue;
        // Clearing active hands the record back to Take. A repeating flash keeps its record and
        // goes into the pause.
        if (r.oneShot)
        {
            r.visible = r.active = 0;
            r.stage = 0;
        }
        else
            r.stage = -1;
    }
}

void MuzzleFlashController::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device) return;
    EffectStates states(*device);
    states.BeginBlended(gfx::Blend::InvSrcAlpha);
    states.SetAlpha(1.0f);
    for (const MuzzleFlashRecord& r : records)
    {
        if (!r.active || !r.visible || (r.stage != 0 && r.stage != 1)) continue;
        // Has to be set again for each record, because the front square below leaves the
        // destination blend at One. The strips cover what is behind them according to alpha, while
        // the square adds its light to it.
        device->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
        if (r.oneShot) device->SetTransform(gfx::Transform::World, r.placement);
        SetStageTexture(*device, r.stage == 0 ? small_ : large_);
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kStrips, 8, kStripIndices, 12);
        device->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::One);
        SetStageTexture(*device, front_);
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kFront, 4, kQuadIndices, 6);
    }
}
