/*
 * Turns the placed light records of the world file into two forms: a kit light with its own frame,
 * and a plain description for the drawing device. ReadBody fills the records and builds those that
 * are on; after that Update keeps both forms in step, taking position and direction from the kit
 * frame. ApplyToDevice and RestoreDevice work as a pair around a drawing pass and share the saved
 * states and the applied count. Switching a record off only marks it, and its kit light is
 * destroyed by the next Update with a non-zero step.
 */
#include "view/lights.h"

#include <cstring>
#include <vector>

#include "env/world/vecmath.h"
#include "env/world/world_file.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/frame.h"
#include "platform/kit/world.h"
#include "view/environment.h"

namespace
{
kit::LightType KitKind(std::int32_t kind)
{
    if (kind == 1) return kit::LightType::Point;
    if (kind == 2) return kit::LightType::Spot;
    return kit::LightType::Directional;
}

std::uint32_t Part(float v)
{
    const float s = v * 255.0f;
    if (!(s > 0)) return 0;
    if (s >= 255) return 255;
    return static_cast<std::uint32_t>(s);
}

// Copies bytes instead of casting the pointer, because records are 182 bytes long and their fields
// may fall on unaligned addresses.
template <typename T>
void Take(const std::uint8_t*& p, T& out)
{
    std::memcpy(&out, p, sizeof out);
    p += sizeof out;
}
}  // namespace

// Input is in red, green, blue, alpha order: {1, 0.5, 0, 1} becomes 0xFFFF7F00.
std::uint32_t ColourToArgb(const float (&c)[4])
{
    return (Part(c[3]) << 24) | (Part(c[0]) << 16) | (Part(c[1]) << 8) | Part(c[2]);
}

// A record that is off keeps its previous description; ApplyToDevice skips such records. Specular,
// ambient, attenuation, falloff and phi reach only this description, not the kit light.
void PlacedLight::BuildDescription()
{
    if (!on) return;
    gfx::Light& d = description;
    d.type = kind == 1   ? gfx::LightType::Point
             : kind == 2 ? gfx::LightType::Spot
                         : gfx::LightType::Directional;
    d.diffuse = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
    d.specular = {specular[0], specular[1], specular[2], specular[3]};
    d.ambient = {ambient[0], ambient[1], ambient[2], ambient[3]};
    d.position = {position[0], position[1], position[2]};
    d.direction = {direction[0], direction[1], direction[2]};
    d.range = range;
    d.falloff = falloff;
    d.attenuation0 = attenuation[0];
    d.attenuation1 = attenuation[1];
    d.attenuation2 = attenuation[2];
    d.theta = theta;
    d.phi = phi;
}

void PlacedLight::DestroyKitLight()
{
    if (!light) return;
    if (kit::World* w = kit::LightGetWorld(light)) kit::WorldRemoveLight(w, light);
    // The frame is fetched before it is detached, as the light is the only way to reach it
    // afterwards. BuildKitLight created it for this light, so it is destroyed here too.
    kit::Frame* f = kit::LightGetFrame(light);
    kit::LightSetFrame(light, nullptr);
    if (f) kit::FrameDestroy(f);
    kit::LightDestroy(light);
    light = nullptr;
}

void PlacedLight::BuildKitLight()
{
    if (!on) return;
    const kit::LightType k = KitKind(kind);
    // A change of kind is handled by making a new light; otherwise the light and its frame are
    // reused.
    if (light && kit::LightGetType(light) != k) DestroyKitLight();
    if (!light)
    {
        light = kit::LightCreate(k);
        if (!light) return;
        kit::LightSetFrame(light, kit::FrameCreate());
    }
    if (kit::Frame* f = kit::LightGetFrame(light))
    {
        kit::Matrix m;
        FacingMatrix(m, {direction[0], direction[1], direction[2]});
        m.pos = {position[0], position[1], position[2]};
        // Replace makes repeated builds harmless: the matrix is set anew each time and does not
        // add up.
        kit::FrameTransform(f, m, kit::Combine::Replace);
    }
    kit::LightSetColor(light, {diffuse[0], diffuse[1], diffuse[2], diffuse[3]});
    kit::LightSetRadius(light, range);
    kit::LightSetConeAngle(light, theta);
    kit::World* inWorld = kit::LightGetWorld(light);
    if (active)
    {
        // If the environment has no world yet, the light stays outside; Update builds again on
        // later ticks and adds it once there is one.
        if (!inWorld && EnvironmentWorld()) kit::WorldAddLight(EnvironmentWorld(), light);
    }
    else if (inWorld)
    {
        kit::WorldRemoveLight(inWorld, light);
    }
}

LightSystemClass::LightSystemClass() : Updateable(-50, "Light System")
{
    SetAmbient(0.6f, 0.6f, 0.6f, 0.6f);
}

// The ambient light was created without a frame, so only the placed lights need DestroyKitLight.
LightSystemClass::~LightSystemClass()
{
    if (ambientLight_)
    {
        if (kit::World* w = kit::LightGetWorld(ambientLight_)) kit::WorldRemoveLight(w, ambientLight_);
        kit::LightDestroy(ambientLight_);
    }
    for (PlacedLight& l : lights_) l.DestroyKitLight();
}

void LightSystemClass::SetAmbient(float r, float g, float b, float a)
{
    // The values are stored before the light is created, so they survive a failed creation and
    // RestoreDevice can try again with them.
    ambient_[0] = r;
    ambient_[1] = g;
    ambient_[2] = b;
    ambient_[3] = a;
    if (!ambientLight_)
    {
        ambientLight_ = kit::LightCreate(kit::LightType::Ambient);
        if (!ambientLight_) return;
    }
    if (!kit::LightGetWorld(ambientLight_) && EnvironmentWorld())
        kit::WorldAddLight(EnvironmentWorld(), ambientLight_);
    kit::LightSetColor(ambientLight_, {r, g, b, a});
}

bool LightSystemClass::ReadFromStream(FileStream& stream, std::int64_t bodyEnd)
{
    // The size must match exactly: 4 reserved bytes, 16 for the ambient colour and 64 records of
    // 182 make 11668. Reading the whole body into memory first means a failed read leaves the
    // records untouched.
    if (bodyEnd - stream.Tell() != kChunkBodySize) return false;
    std::vector<std::uint8_t> body(kChunkBodySize);
    if (!stream.Read(body.data(), body.size())) return false;
    return ReadBody(body.data(), kChunkBodySize);
}

bool LightSystemClass::ReadBody(const std::uint8_t* body, std::int64_t size)
{
    if (!body || size != kChunkBodySize) return false;
    const std::uint8_t* p = body;
    Take(p, reserved_);
    float a[4];
    for (float& v : a) Take(p, v);
    for (PlacedLight& l : lights_)
    {
        // Fields are taken in file order, which differs from the struct: active and on come before
        // the name. The cursor r walks inside the record, while p moves on by the fixed record
        // size.
        const std::uint8_t* r = p;
        Take(r, l.active);
        Take(r, l.on);
        std::memcpy(l.name, r, sizeof l.name);
        // The file's name may fill all 20 bytes, so the last one is forced to zero.
        l.name[sizeof l.name - 1] = 0;
        r += sizeof l.name;
        Take(r, l.kind);
        Take(r, l.reserved);
        Take(r, l.range);
        for (float& v : l.diffuse) Take(r, v);
        for (float& v : l.specular) Take(r, v);
        for (float& v : l.ambient) Take(r, v);
        for (float& v : l.attenuation) Take(r, v);
        Take(r, l.falloff);
        for (float& v : l.position) Take(r, v);
        for (float& v : l.direction) Take(r, v);
        Take(r, l.theta);
        Take(r, l.phi);
        std::memcpy(l.reservedBytes, r, sizeof l.reservedBytes);
        r += sizeof l.reservedBytes;
        Take(r, l.reserved2);
        p += kRecordSize;
        if (l.on)
        {
            l.BuildDescription();
            l.BuildKitLight();
        }
        // Records that are off are marked as well, so that the next tick destroys a kit light left
        // from an earlier load.
        l.dirty = 1;
    }
    SetAmbient(a[0], a[1], a[2], a[3]);
    return true;
}

void LightSystemClass::Update(float dt)
{
    if (dt == 0.0f) return;
    for (PlacedLight& l : lights_)
    {
        kit::Frame* f = l.light ? kit::LightGetFrame(l.light) : nullptr;
        // A record with a frame is processed on each non-zero tick, dirty or not, because the
        // frame may have moved.
        if (!l.dirty && !f) continue;
        if (f)
        {
            // The frame wins over the record: to move a light that has one, move its frame, as a
            // position written to the record is overwritten here.
            const kit::Matrix& m = kit::FrameGetLTM(f);
            l.position[0] = m.pos.x;
            l.position[1] = m.pos.y;
            l.position[2] = m.pos.z;
            l.direction[0] = m.at.x;
            l.direction[1] = m.at.y;
            l.direction[2] = m.at.z;
        }
        if (l.on)
        {
            l.BuildDescription();
            l.BuildKitLight();
        }
        else
        {
            l.DestroyKitLight();
        }
        l.dirty = 0;
    }
}

void LightSystemClass::Reset()
{
    // Every record that is on, in a world or not, so no light survives into the next level.
    for (PlacedLight& l : lights_)
        if (l.on) l.SwitchOff();
    Update(0.0f);
    reserved_ = 0;
}

void LightSystemClass::ApplyToDevice()
{
    // A second call must not get further, or it would save the already changed states as the ones
    // to restore.
    if (applied_) return;
    gfx::Device* d = device_ ? device_ : kit::GetDevice();
    if (!d) return;
    using RS = gfx::RenderState;
    savedLighting_ = d->GetRenderState(RS::Lighting);
    savedAmbient_ = d->GetRenderState(RS::Ambient);
    d->SetRenderState(RS::Lighting, 1);
    d->SetRenderState(RS::Ambient, ColourToArgb(ambient_));
    std::int32_t n = 0;
    for (PlacedLight& l : lights_)
    {
        // Device slots are filled without gaps: with records 0, 5 and 9 on, they take slots 0, 1
        // and 2. A record that is on but not active still uses a slot, which stays disabled.
        if (!l.on) continue;
        if (n >= gfx::Device::kMaxLights) break;
        d->SetLight(n, l.description);
        d->LightEnable(n, l.active != 0);
        ++n;
    }
    appliedCount_ = n;
    applied_ = 1;
}

void LightSystemClass::RestoreDevice()
{
    // The saved states go to whichever device is current now, so SetDevice should not be called
    // between the two. Without a device the flags are still cleared, and the next ApplyToDevice
    // starts afresh.
    if (!applied_) return;
    if (gfx::Device* d = device_ ? device_ : kit::GetDevice())
    {
        d->SetRenderState(gfx::RenderState::Ambient, savedAmbient_);
        d->SetRenderState(gfx::RenderState::Lighting, savedLighting_);
        for (int i = 0; i < appliedCount_; ++i) d->LightEnable(i, false);
    }
    appliedCount_ = 0;
    applied_ = 0;
    if (!ambientLight_) SetAmbient(ambient_[0], ambient_[1], ambient_[2], ambient_[3]);
}
