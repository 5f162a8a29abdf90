/*
 * Moves shots in a straight line from weapon to target and draws each as a glowing streak.
 * AddTracer fills a slot in a fixed array, Update advances the active slots and retires those that
 * arrive, and Render draws what is still active. An arriving shot can leave a dirt kick-up through
 * the controller given at construction. Render relies on the progress and current position that
 * Update last stored.
 */
#include "view/tracers.h"

#include <cmath>

#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/vecmath.h"
#include "env/world/world_file.h"
#include "view/effect_pools.h"
#include "view/effects_draw.h"
#include "view/environment.h"

TracerControllerClass* Tracers = nullptr;

namespace
{
// Must equal the far z of the kStreak vertices, as Render turns world lengths into a z scale by
// dividing by it.
constexpr float kStreakLength = 28.8f;
// The streak drawn behind a shot's head, in world units (a man stands 1.8): the
// model's full 28.8 would lie across the field as a beam from the weapon to the
// head. A round is a short bright dash that flies; only flame reaches from the
// weapon.
constexpr float kTrailLength = 3.0f;
// Two strips 1.44 wide crossing at right angles along z, so the streak does not vanish when one is
// seen edge on. The texture's v runs from 0 at the anchor to 1 at the far end.
const EffectVertex kStreak[8] = {
    {-0.72f, 0, 0, 0, 1, 0, 0, 0},     {0.72f, 0, 0, 0, 1, 0, 1, 0},     {-0.72f, 0, 28.8f, 0, 1, 0, 0, 1},
    {0.72f, 0, 28.8f, 0, 1, 0, 1, 1},  {0, -0.72f, 0, 0, 1, 0, 0, 0},    {0, 0.72f, 0, 0, 1, 0, 1, 0},
    {0, -0.72f, 28.8f, 0, 1, 0, 0, 1}, {0, 0.72f, 28.8f, 0, 1, 0, 1, 1},
};
const std::uint16_t kStreakIndices[12] = {0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5};

struct TracerTexture
{
    const char* name;
    const char* mask;
};
// Indexed by tracer type, so the order of the rows matters. Types that share names still read and
// release a texture each.
const TracerTexture kTextures[TracerControllerClass::kTypes] = {
    {"Tracer0", "Tracer0Mask"},
    {"Tracer0_rifle", "Tracer0Mask_rifle"},
    {"Tracer0_rifle", "Tracer0Mask_rifle"},
    {"Tracer0_sub", "Tracer0Mask_sub"},
    {"Tracer0_AT", "Tracer0Mask_AT"},
    {"Tracer0_flame", "Tracer0Mask_flame"},
    {"Tracer0", "Tracer0Mask"},
    {"Tracer0_mg", "Tracer0Mask_mg"},
    {"Tracer0", "Tracer0Mask"},
    {"Tracer0_Tank", "Tracer0Mask_tank"},
    {"Tracer0", "Tracer0Mask"},
    {"Tracer0_pistol", "Tracer0Mask_pistol"},
    {"Tracer0", "Tracer0Mask"},
    {"Tracer0_light_mg", "Tracer0Mask_light_mg"},
};

float Length(const kit::V3& a, const kit::V3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

TracerControllerClass::TracerControllerClass(DirtKickupController* dirt)
    : Updateable(0, "Tracers"), Renderable(-889, "Tracers"), dirt_(dirt)
{
    for (int t = 0; t < kTypes; ++t) textures_[t] = ReadEffectTexture(kTextures[t].name, kTextures[t].mask);
    Tracers = this;
}

TracerControllerClass::~TracerControllerClass()
{
    // A controller built later has taken over the pointer, and destroying an older one must not
    // clear it.
    if (Tracers == this) Tracers = nullptr;
    for (kit::Texture*& t : textures_) ReleaseEffectTexture(t);
}

std::int32_t TracerControllerClass::AddTracer(const kit::V3& firing, const kit::V3& target, float,
                                              std::int32_t type, std::int32_t trail, bool impact)
{
    // Stays 0 when no slot is free, which is how the oldest rule of a full array, replacing record
    // 0, comes about. The returned index stands for this shot only until the slot is reused.
    std::int32_t index = 0;
    for (std::int32_t i = 0; i < kRecords; ++i)
        if (!records[i].active)
        {
            index = i;
            break;
        }
    TracerRecord& r = records[index];
    r = TracerRecord{};
    r.active = 1;
    r.firing = r.current = firing;
    r.target = target;
    r.type = type;
    r.trail = trail;
    r.impact = impact ? 1 : 0;
    // World units per unit of dt: a 150-unit shot at 75 takes 2.
    r.speed = type == 4 ? 30.0f : type == 5 ? 20.0f : 75.0f;
    return index;
}

void TracerControllerClass::Clear()
{
    // The flying count is not touched here; the next Update with a usable dt counts afresh.
    for (TracerRecord& r : records) r.active = 0;
}

void TracerControllerClass::Update(float dt)
{
    // A dt that is not a number would get into the stored positions and stay there.
    if (dt == 0.0f || !std::isfinite(dt)) return;
    flying_ = 0;
    for (TracerRecord& r : records)
    {
        if (!r.active) continue;
        Advance(r, dt);
        // Tested again because Advance may just have retired the shot.
        if (r.active) ++flying_;
    }
}

void TracerControllerClass::Advance(TracerRecord& r, float dt)
{
    const float total = Length(r.target, r.firing);
    const float remaining = Length(r.target, r.current);
    // Measured before this step, so it runs one update behind: 0 on the first. A shot with no
    // distance to cover counts as complete.
    r.progress = total > 0.0f ? (total - remaining) / total : 1.0f;
    float step = dt * r.speed;
    // A step that exactly reaches the target still flies, and lands on the next update. The finite
    // test ends shots with unusable end points, whose comparisons might otherwise never come true.
    if (step > remaining || !std::isfinite(total))
    {
        r.active = 0;
        step = remaining;
        if (r.impact && dirt_)
        {
            // The kick-up sits on the terrain below the target; the target's own height serves
            // when there is no height field.
            float ground = r.target.y;
            EnvironmentObjects objects;
            GetEnvironmentObjects(objects);
            if (objects.land && objects.land->heightField)
                objects.land->heightField->GetHeight(r.target.x, r.target.z, ground);
            const std::int32_t k = dirt_->AddKickup(r.target.x, ground, r.target.z, 0.5f, 0, 1.0f / 33.0f);
            DirtKickupRecord& kick = dirt_->records[k];
            kick.followInterval = 0.25f;
            kick.followOffset.x = 1.0f;
            kick.trailFlag = r.trail;
        }
    }
    if (!r.active)
    {
        r.current = r.target;
        return;
    }
    kit::V3 dir{r.target.x - r.firing.x, r.target.y - r.firing.y, r.target.z - r.firing.z};
    if (total > 0.0f)
    {
        dir = {dir.x / total, dir.y / total, dir.z / total};
        // Placed afresh from the firing point rather than added to the last position, which keeps
        // the shot on its line. At speed 75 and dt 0.1, the distance goes 7.5, 15, 22.5.
        const float along = Length(r.current, r.firing) + step;
        r.current = {r.firing.x + dir.x * along, r.firing.y + dir.y * along, r.firing.z + dir.z * along};
    }
}

void TracerControllerClass::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device) return;
    EffectStates states(*device);
    states.SetDepth(true, false);
    states.BeginBlended(gfx::Blend::One);
    states.SetAlpha(1.0f);
    for (const TracerRecord& r : records)
    {
        if (!r.active) continue;
        const bool fromWeapon = r.type == 5;
        // Type 5 stays fixed at the weapon and grows outward; other types hang the streak on the
        // moving head.
        const kit::V3 anchor = fromWeapon ? r.firing : r.current;
        const kit::V3 d{r.target.x - anchor.x, r.target.y - anchor.y, r.target.z - anchor.z};
        float heading = HeadingOf(d);
        float pitch = PitchOf(d);
        if (fromWeapon)
        {
            // Turned round to reach out towards the target, up or down as well as across.
            heading += 3.14159265f;
            if (heading > 6.2831855f) heading -= 6.2831855f;
            pitch = -pitch;
        }
        // The streak covers no more than the way the shot has come: on a short
        // shot it would otherwise reach back past the weapon (through a camera
        // following the man who fired) or on past the head and the target.
        const float covered = Length(r.current, r.firing);
        float length = std::fmin(r.progress, covered / kStreakLength);
        // Example: 15 units into a 150-unit shot, after two steps of 7.5, progress is 0.05,
        // covered gives 0.52 and the cap 0.104. The smallest, 0.05, draws 1.44 units.
        if (!fromWeapon) length = std::fmin(length, kTrailLength / kStreakLength);
        gfx::Matrix4 world, step;
        // Scaling comes first, while the streak still lies along z, so only its length changes.
        // Pitch, heading and the move to the anchor must follow in this order.
        MatrixScaling(world, kit::V3{1.0f, 1.0f, length});
        MatrixRotationX(step, pitch);
        MatrixMultiply(world, world, step);
        MatrixRotationY(step, heading);
        MatrixMultiply(world, world, step);
        MatrixTranslation(step, anchor);
        MatrixMultiply(world, world, step);
        device->SetTransform(gfx::Transform::World, world);
        // AddTracer stores the type unchecked, so one outside the table is drawn with texture 0
        // instead of reading past the array.
        const int type = r.type >= 0 && r.type < kTypes ? r.type : 0;
        SetStageTexture(*device, textures_[type]);
        // Four triangles per tracer, the figure GetDrawnCount multiplies by.
        device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, kStreak, 8, kStreakIndices,
                                     12);
    }
}
