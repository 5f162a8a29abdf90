/*
 * Flies thrown grenades as ballistic points and draws them as spinning models. Launch turns a
 * start, a target and an arc height into a velocity and a flight time, and AddProjectile stores
 * these in a slot of the shared record pool. Update moves the active slots and frees those whose
 * time is up; Render reads the same slots without changing them. The kind stored in a record picks
 * the mesh and texture that the constructor loaded.
 */
#include "view/projectiles.h"

#include <algorithm>
#include <cmath>

#include "env/world/clump_wrapper.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/vecmath.h"
#include "env/world/world_file.h"
#include "view/clump_mesh.h"
#include "view/effects_draw.h"
#include "view/environment.h"
#include "view/lights.h"

namespace
{
// The axis must have length 1, or the result also distorts. A quarter turn about y sends (1, 0, 0)
// to (0, 0, -1).
void Rotation(gfx::Matrix4& out, const kit::V3& axis, float angle)
{
    // Axis-angle rotation for row vectors.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    out = gfx::Matrix4{};
    out.m[0][0] = t * x * x + c;
    out.m[0][1] = t * x * y + s * z;
    out.m[0][2] = t * x * z - s * y;
    out.m[1][0] = t * x * y - s * z;
    out.m[1][1] = t * y * y + c;
    out.m[1][2] = t * y * z + s * x;
    out.m[2][0] = t * x * z + s * y;
    out.m[2][1] = t * y * z - s * x;
    out.m[2][2] = t * z * z + c;
}
}  // namespace

// Update priority 2 puts the flight step after the models are placed, and without the phase-0 flag
// grenades stand still in phase 0.
ProjectileController::ProjectileController() : Renderable(0, "Projectiles"), Updateable(2, "Projectiles")
{
    const char* const models[2] = {"models\\hb_us_grenade_xq.dff", "models\\hb_ge_grenade_xq.dff"};
    const char* const textures[2] = {"hb_us_grenade_xq.bmp", "hb_ge_grenade_xq.bmp"};
    for (int k = 0; k < 2; ++k)
    {
        {
            ClumpWrapperClass wrapper;
            if (wrapper.Load(models[k], -1) && wrapper.GetClump())
            {
                // The mesh is taken after scaling because Render applies only rotation and
                // translation.
                ScaleClumpToSize(wrapper.GetClump(), 0.3f);
                meshes_[k] = MeshFromClump(wrapper.GetClump());
            }
        }
        textures_[k] = ReadEffectTexture(textures[k], "");
    }
}

ProjectileController::~ProjectileController()
{
    for (kit::Texture*& t : textures_) ReleaseEffectTexture(t);
}

std::int32_t ProjectileController::Launch(std::int32_t kind, float arc, float sx, float sy, float sz,
                                          float tx, float ty, float tz)
{
    // The peak is the higher of the target and the start plus arc. With sy 10 and arc 5, a target
    // at 12 gives a rise of 5 and a target at 20 gives 10.
    const float h = std::max(ty, sy + arc) - sy;
    // This is the upward speed that gravity uses up over the rise h. Twice v over gravity is then
    // the time to go up and fall back to the starting height.
    const float v = std::sqrt(2.0f * kGravity * std::max(h, 0.0f));
    float flight = 2.0f * v / kGravity;
    // No arc and no rise: a flat throw would take no time and divide by zero.
    if (!(flight >= kMinFlightTime)) flight = kMinFlightTime;
    // Dividing by the flight time makes x and z reach the target just as the time runs out: 30
    // units in 2 seconds give 15 per second.
    const std::int32_t r = AddProjectile(kind, sx, sy, sz, (tx - sx) / flight, v, (tz - sz) / flight, flight);
    records[r].target = {tx, ty, tz};
    return r;
}

std::int32_t ProjectileController::AddProjectile(std::int32_t kind, float x, float y, float z, float vx,
                                                 float vy, float vz, float flightTime)
{
    // Index 0 stands if the search finds no free slot.
    std::int32_t index = 0;
    for (std::int32_t i = 0; i < kRecords; ++i)
        if (!records[i].active)
        {
            index = i;
            break;
        }
    ProjectileRecord& r = records[index];
    // The spin fields and the target keep what the slot held before; Launch writes the target
    // afterwards.
    r.kind = kind;
    r.position = {x, y, z};
    r.velocity = {vx, vy, vz};
    r.flightTime = flightTime;
    r.elapsed = 0.0f;
    r.active = 1;
    return index;
}

void ProjectileController::Clear()
{
    for (ProjectileRecord& r : records) r.active = 0;
}

void ProjectileController::Update(float dt)
{
    // Positions are running sums, so one NaN or infinite step would spoil them for the rest of the
    // flight.
    if (dt == 0.0f || !std::isfinite(dt)) return;
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    const HeightField* field = objects.land ? objects.land->heightField.get() : nullptr;
    for (ProjectileRecord& r : records)
    {
        if (!r.active) continue;
        r.spinA += dt * r.spinRateA;
        r.spinB += dt * r.spinRateB;
        // Speed changes before position, so each step already moves with the new speed; swapping
        // them would alter the arc.
        r.velocity.y -= dt * kGravity;
        r.position.x += dt * r.velocity.x;
        r.position.z += dt * r.velocity.z;
        r.position.y += dt * r.velocity.y;
        // Only a falling grenade is held at the ground, so one thrown from below it can still
        // rise. The velocity is kept, so x and z run on along the terrain until the time ends.
        float ground = 0.0f;
        if (field)
        {
            field->GetHeight(r.position.x, r.position.z, ground);
            if (r.position.y <= ground && r.velocity.y < 0.0f) r.position.y = ground;
        }
        r.elapsed += dt;
        if (r.elapsed > r.flightTime) r.active = 0;
    }
}

void ProjectileController::Render()
{
    gfx::Device* device = EffectDevice();
    if (!device) return;
    EffectStates states(*device);
    EnvironmentObjects objects;
    LightSystemClass* lights = GetEnvironmentObjects(objects).lights;
    if (lights) lights->ApplyToDevice();
    for (const ProjectileRecord& r : records)
    {
        if (!r.active) continue;
        gfx::Material m;
        // Alpha grows with the flight, from 0 at launch through 0.25 halfway to 0.5 at the end.
        // The test avoids dividing by a zero flight time, which AddProjectile accepts.
        m.diffuse = {1, 1, 1, r.flightTime > 0.0f ? 0.5f * r.elapsed / r.flightTime : 0.0f};
        m.ambient = m.specular = {1, 1, 1, 1};
        device->SetMaterial(m);
        if (r.kind < 0 || r.kind > 1 || !meshes_[r.kind]) continue;
        gfx::Matrix4 world, step;
        // Both spins come before the translation, so the model turns about its own origin instead
        // of swinging around the world's.
        Rotation(world, kit::V3{0, 1, 0}, r.spinB);
        Rotation(step, kit::V3{0, 0, -1}, r.spinA);
        MatrixMultiply(world, world, step);
        MatrixTranslation(step, r.position);
        MatrixMultiply(world, world, step);
        device->SetTransform(gfx::Transform::World, world);
        SetStageTexture(*device, textures_[r.kind]);
        const ClumpMesh& mesh = *meshes_[r.kind];
        for (const ClumpMeshMaterial& group : mesh.materials)
        {
            if (group.indices.empty()) continue;
            device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kEffectFvf, mesh.vertices.data(),
                                         static_cast<std::uint32_t>(mesh.vertices.size()),
                                         group.indices.data(),
                                         static_cast<std::uint32_t>(group.indices.size()));
        }
    }
    // Pairs with ApplyToDevice above, so the loop must not return early.
    if (lights) lights->RestoreDevice();
}
