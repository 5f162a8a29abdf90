/*
 * Keeps a square of terrain patches centred on the camera and draws those the device reports as
 * visible. On a non-zero tick Update refills the window and picks a level of detail per patch;
 * Render then culls that window and draws through DrawPatch. The window holds bare pointers into
 * the land, so Update, UpdateWindow and Render first compare the land's generation with the stored
 * one and drop window and textures when it differs. After a new load ReadTextures has to run
 * before patches have ground textures again.
 */
#include "view/land_view.h"

#include <cmath>
#include <string>

#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "view/environment.h"
#include "view/texture_manager.h"

// Without a device, or when the bitmap is not found or not readable, detail_ stays null and Render
// skips the detail setup.
LandView::LandView(LandSystemClass& land, TextureManager* textures)
    : Renderable(-900, "LandSystem"),
      Updateable(1, "LandSystem"),
      land_(land),
      manager_(textures),
      textures_(std::make_unique<LandFieldTextures>(textures))
{
    landGeneration_ = land_.Generation();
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

LandView::~LandView()
{
    // Has to come before the reset, because ClearTextures goes through textures_.
    ClearTextures();
    textures_.reset();
    if (detail_ && manager_) manager_->Release(detail_);
}

bool LandView::ReadTextures(FileStream& stream)
{
    // Old textures go first, so an early return leaves none behind. Storing the generation matters
    // as well: otherwise the next FollowLand would see a changed land and throw the fresh textures
    // away.
    ClearTextures();
    landGeneration_ = land_.Generation();
    if (!land_.Loaded() || !stream.Seek(land_.TextureBlockStart(), 0)) return false;
    return textures_->Load(stream, land_.TextureBlockEnd());
}

void LandView::FollowLand()
{
    if (landGeneration_ == land_.Generation()) return;
    ClearTextures();
    landGeneration_ = land_.Generation();
}

void LandView::ClearTextures()
{
    // The land's patches are gone with its load: the window must not point at them.
    for (TerrainPatch*& p : window_) p = nullptr;
    textures_->Clear();
}

void LandView::UpdateWindow(const float (&camera)[3])
{
    FollowLand();
    // Puts the camera's patch in the middle slot: at 10.5 patches from the origin i is 10, and the
    // window runs from 1 to 19. The clamp to one million is there because converting a float too
    // large for an int is undefined.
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
            TerrainPatch* p = land_.GetPatch(firstColumn_ + c, firstRow_ + r);
            window_[r * kWindow + c] = p;
            if (!p) continue;
            const float dx = camera[0] - p->centre.x, dy = camera[1] - p->centre.y,
                        dz = camera[2] - p->centre.z;
            // Height counts too: a camera 250 straight above a patch centre gets level 1. Exactly
            // 200 is still level 0, and exactly 400 still level 1.
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            p->lod = d > 400.0f ? 2 : d > 200.0f ? 1 : 0;
        }
}

void LandView::Update(float dt)
{
    FollowLand();
    if (dt == 0.0f || !land_.Loaded()) return;
    float camera[3];
    GetEnvironmentCameraPosition(camera);
    UpdateWindow(camera);
    if (textures_) textures_->Age();
}

void LandView::Render()
{
    // The land may have been reloaded since the last Update, which would leave dangling pointers
    // in the window.
    FollowLand();
    lastDrawn_ = 0;
    gfx::Device* device = manager_ ? manager_->Device() : nullptr;
    if (!device || !land_.Loaded()) return;
    using gfx::StageState;
    // Read before the first change, since the end of Render writes these four values back.
    const std::uint32_t addressU = device->GetTextureStageState(0, StageState::AddressU);
    const std::uint32_t addressV = device->GetTextureStageState(0, StageState::AddressV);
    const std::uint32_t mip1 = device->GetTextureStageState(1, StageState::MipFilter);
    const std::uint32_t cull = device->GetRenderState(gfx::RenderState::CullMode);
    device->SetTextureStageState(1, StageState::MipFilter, gfx::Filter::Linear);
    gfx::Material white;
    white.diffuse = white.ambient = white.specular = {1, 1, 1, 1};
    device->SetMaterial(white);
    device->SetTextureStageState(0, StageState::TexCoordIndex, 0);
    // Clamping keeps filtering at a patch border from blending in the opposite edge of the
    // texture, which would show as seams.
    device->SetTextureStageState(0, StageState::AddressU, gfx::Address::Clamp);
    device->SetTextureStageState(0, StageState::AddressV, gfx::Address::Clamp);
    // The patches are wound counter-clockwise seen from above; the sky leaves
    // this cull mode set, but the land must not depend on the sky being there.
    device->SetRenderState(gfx::RenderState::CullMode, gfx::Cull::CW);
    if (detail_)
    {
        device->SetTextureStageState(1, StageState::TexCoordIndex, 1);
        // AddSigned adds the detail texel and subtracts one half, so mid-grey leaves the ground
        // colour about as it was.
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
    // Packs the non-null slots into dense arrays for the device; listed[i] remembers which patch
    // results[i] belongs to.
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
        if (p && p->visible && DrawPatch(*device, *p, textures_.get())) ++lastDrawn_;

    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, StageState::ColorOp, gfx::TexOp::Disable);
    device->SetTextureStageState(1, StageState::MipFilter, mip1);
    device->SetTextureStageState(0, StageState::AddressU, addressU);
    device->SetTextureStageState(0, StageState::AddressV, addressV);
    device->SetRenderState(gfx::RenderState::CullMode, cull);
}

bool LandView::DrawPatch(gfx::Device& device, TerrainPatch& patch, LandFieldTextures* textures)
{
    // A level out of range falls back to 0. A patch whose texture is missing is still drawn, only
    // untextured.
    const int l = patch.lod < 0 || patch.lod >= TerrainPatch::kLevels ? 0 : patch.lod;
    if (patch.indexCount[l] == 0) return false;
    ManagedTexture* t = textures ? textures->Get(patch.textureNumber, l) : nullptr;
    device.SetTexture(0, t ? t->surface : nullptr);
    return device.DrawIndexedPrimitive(
        gfx::Primitive::TriangleList, gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex3,
        patch.vertices[l].data(), static_cast<std::uint32_t>(patch.vertexCount[l]), patch.indices[l].data(),
        static_cast<std::uint32_t>(patch.indexCount[l]));
}
