#include "env/world/land_system.h"

#include <cmath>
#include <cstdio>

#include "env/view/environment.h"
#include "env/view/texture_manager.h"
#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/sys/diag.h"

namespace
{
// Does the XZ segment p-q cross the edge a-b (edge parameter in [0, 1), segment in [0, 1))?
bool CrossesEdge(float ax, float az, float bx, float bz, const kit::V3& p, const kit::V3& q)
{
    if (ax == bx && az == bz) return false;
    if (p.x == q.x && p.z == q.z) return false;
    const float ex = bx - ax, ez = bz - az, dx = q.x - p.x, dz = q.z - p.z;
    const float den = dz * ex - dx * ez;
    if (den == 0.0f) return false;
    const float s = (dx * (az - p.z) - dz * (ax - p.x)) / den;
    const float t = (ex * (az - p.z) - ez * (ax - p.x)) / den;
    return s >= 0.0f && s < 1.0f && t >= 0.0f && t < 1.0f;
}
}  // namespace

LandSystemClass::LandSystemClass(TextureManager* textures)
    : Collideable(CollisionType::Land),
      Renderable(-900, "LandSystem"),
      Updateable(1, "LandSystem"),
      manager_(textures)
{
    if (manager_ && manager_->HasDevice())
    {
        std::string path;
        int w = 0, h = 0;
        if (FindFile("detail.bmp", path))
            if (std::uint32_t* px = ReadBmp24(path, false, w, h))
            {
                detail_ = manager_->MakeTextureFromArray(px, w, w, h, w, h, 0);
                FreeBmpPixels(px);
            }
    }
}

LandSystemClass::~LandSystemClass()
{
    Unload();
    if (detail_ && manager_) manager_->Release(detail_);
}

void LandSystemClass::Unload()
{
    for (TerrainPatch*& p : window_) p = nullptr;
    countX_ = countZ_ = 0;
    patches_.clear();
    heightField.reset();
    textures_.reset();
}

bool LandSystemClass::Load(FileStream& stream, std::int64_t limit)
{
    Unload();
    auto fail = [this]
    {
        Unload();
        return false;
    };
    std::int32_t px = 0, pz = 0;
    if (limit - stream.Tell() < 8 || !stream.ReadInt(px)) return fail();
    if (px == kLongFormMark)
    {
        std::int32_t unused[3];
        if (limit - stream.Tell() < 12 + 512 + 8 || !stream.Read(unused, sizeof unused) ||
            !stream.Seek(512, 1) || !stream.ReadInt(px))
            return fail();
    }
    if (!stream.ReadInt(pz)) return fail();
    if (px < 0 || pz < 0 || px > kMaxPatchesPerSide || pz > kMaxPatchesPerSide) return fail();
    auto field = std::make_unique<HeightField>();
    if (!field->Load(stream, limit)) return fail();
    // Every patch record is at least 72 bytes: a count the chunk cannot hold is refused before allocating.
    if (static_cast<std::int64_t>(px) * pz * 72 > limit - stream.Tell()) return fail();
    std::vector<std::unique_ptr<TerrainPatch>> patches;
    patches.reserve(static_cast<std::size_t>(px) * pz);
    for (std::int32_t i = 0; i < px * pz; ++i)
    {
        auto p = std::make_unique<TerrainPatch>();
        p->land = this;
        if (!p->Load(stream, limit, i % px, i / px)) return fail();
        patches.push_back(std::move(p));
    }
    auto textures = std::make_unique<LandFieldTextures>(manager_);
    if (!textures->Load(stream, limit)) return fail();
    heightField = std::move(field);
    patches_ = std::move(patches);
    textures_ = std::move(textures);
    countX_ = px;
    countZ_ = pz;
    return true;
}

TerrainPatch* LandSystemClass::GetPatch(std::int32_t column, std::int32_t row)
{
    if (column < 0 || row < 0 || column >= countX_ || row >= countZ_) return nullptr;
    return patches_[static_cast<std::size_t>(column) + static_cast<std::size_t>(countX_) * row].get();
}

void LandSystemClass::UpdateWindow(const float (&camera)[3])
{
    auto first = [](float c)
    {
        const float f = c / TerrainPatch::kSize;
        const int i = f > 1.0e6f ? 1000000 : f < -1.0e6f ? -1000000 : static_cast<int>(f);
        return i - kWindow / 2;
    };
    firstColumn_ = first(camera[0]);
    firstRow_ = first(camera[2]);
    for (int r = 0; r < kWindow; ++r)
        for (int c = 0; c < kWindow; ++c)
        {
            TerrainPatch* p = GetPatch(firstColumn_ + c, firstRow_ + r);
            window_[r * kWindow + c] = p;
            if (!p) continue;
            const float dx = camera[0] - p->centre.x, dy = camera[1] - p->centre.y,
                        dz = camera[2] - p->centre.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            p->lod = d > 400.0f ? 2 : d > 200.0f ? 1 : 0;
        }
}

void LandSystemClass::Update(float dt)
{
    if (dt == 0.0f || !Loaded()) return;
    float camera[3];
    GetEnvironmentCameraPosition(camera);
    UpdateWindow(camera);
    if (textures_) textures_->Age();
}

void LandSystemClass::Render()
{
    lastDrawn_ = 0;
    gfx::Device* device = manager_ ? manager_->Device() : nullptr;
    if (!device || !Loaded()) return;
    using gfx::StageState;
    const std::uint32_t addressU = device->GetTextureStageState(0, StageState::AddressU);
    const std::uint32_t addressV = device->GetTextureStageState(0, StageState::AddressV);
    const std::uint32_t mip1 = device->GetTextureStageState(1, StageState::MipFilter);
    const std::uint32_t cull = device->GetRenderState(gfx::RenderState::CullMode);
    device->SetTextureStageState(1, StageState::MipFilter, gfx::Filter::Linear);
    gfx::Material white;
    white.diffuse = white.ambient = white.specular = {1, 1, 1, 1};
    device->SetMaterial(white);
    device->SetTextureStageState(0, StageState::TexCoordIndex, 0);
    device->SetTextureStageState(0, StageState::AddressU, gfx::Address::Clamp);
    device->SetTextureStageState(0, StageState::AddressV, gfx::Address::Clamp);
    // The patches are wound counter-clockwise seen from above; the sky leaves
    // this cull mode set, but the land must not depend on the sky being there.
    device->SetRenderState(gfx::RenderState::CullMode, gfx::Cull::CW);
    if (detail_)
    {
        device->SetTextureStageState(1, StageState::TexCoordIndex, 1);
        device->SetTextureStageState(1, StageState::ColorOp, gfx::TexOp::AddSigned);
        device->SetTextureStageState(1, StageState::MinFilter, gfx::Filter::Linear);
        device->SetTextureStageState(1, StageState::MagFilter, gfx::Filter::Linear);
        device->SetTexture(1, detail_->surface);
    }
    device->SetTransform(gfx::Transform::World, gfx::Matrix4{});

    gfx::Vec3 centres[kWindow * kWindow];
    float radii[kWindow * kWindow];
    std::uint32_t results[kWindow * kWindow];
    TerrainPatch* listed[kWindow * kWindow];
    std::uint32_t n = 0;
    for (TerrainPatch* p : window_)
        if (p)
        {
            centres[n] = p->centre;
            radii[n] = p->radius;
            listed[n++] = p;
        }
    if (n) device->ComputeSphereVisibility(centres, radii, n, results);
    for (std::uint32_t i = 0; i < n; ++i) listed[i]->visible = (results[i] & 0x1fff000) ? 0 : 1;
    for (TerrainPatch* p : window_)
        if (p && p->visible && p->Draw(*device, textures_.get())) ++lastDrawn_;

    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, StageState::ColorOp, gfx::TexOp::Disable);
    device->SetTextureStageState(1, StageState::MipFilter, mip1);
    device->SetTextureStageState(0, StageState::AddressU, addressU);
    device->SetTextureStageState(0, StageState::AddressV, addressV);
    device->SetRenderState(gfx::RenderState::CullMode, cull);
}

bool LandSystemClass::PatchHits(TerrainPatch& p, const kit::V3& start, const kit::V3& end, bool record)
{
    const float x0 = TerrainPatch::kSize * static_cast<float>(p.column);
    const float z0 = TerrainPatch::kSize * static_cast<float>(p.row);
    const float x1 = x0 + TerrainPatch::kSize, z1 = z0 + TerrainPatch::kSize;
    int contacts = 0;
    // Both ends count on the square's edges, so a vertical ray on a patch's low edge still finds the ground.
    for (const kit::V3* e : {&start, &end})
        if (e->x >= x0 && e->x <= x1 && e->z >= z0 && e->z <= z1) ++contacts;
    if (contacts < 2)
    {
        contacts += CrossesEdge(x0, z0, x1, z0, start, end);
        contacts += CrossesEdge(x1, z0, x1, z1, start, end);
        contacts += CrossesEdge(x1, z1, x0, z1, start, end);
        contacts += CrossesEdge(x0, z1, x0, z0, start, end);
    }
    if (contacts > 2) sys::DebugOut("LandSystemClass: FindAgainstLine() - more than 2 intersections.\n");
    if (contacts == 0) return false;
    const void* verts = p.vertices[0].data();
    const int stride = static_cast<int>(sizeof(LandVertex));
    const int triangles = p.indexCount[0] / 3;
    if (record)
        return SegmentTrianglesToHitList(start, end, verts, stride, p.indices[0].data(), triangles, this);
    return SegmentHitsTriangles(start, end, verts, stride, p.indices[0].data(), triangles);
}

bool LandSystemClass::FindAgainstLine(const kit::V3& start, const kit::V3& end)
{
    for (std::int32_t i = 0; i < countX_ * countZ_; ++i)
    {
        TerrainPatch& p = *patches_[static_cast<std::size_t>(i)];
        p.ComputeBounds();
        const kit::V3 middle{TerrainPatch::kSize * (static_cast<float>(i % countX_) + 0.5f), 0.0f,
                             TerrainPatch::kSize * (static_cast<float>(i / countX_) + 0.5f)};
        if (!LineNearSphere(start, end, middle, p.radius)) continue;
        if (PatchHits(p, start, end, true)) return true;
    }
    return false;
}

bool LandSystemClass::IntersectsLine(const kit::V3& start, const kit::V3& end)
{
    for (const auto& p : patches_)
        if (LineNearSphere(start, end, p->centre, p->radius) && PatchHits(*p, start, end, false)) return true;
    return false;
}
