/*
 * Draws four fixed models around the centre of the land, ahead of the world. The constructor turns
 * each model file into a mesh and drops the source model; Render lays the meshes flat, moves them
 * to Origin and draws them with blending. A part without a mesh is skipped. Render changes states
 * that the pass does not save, so it sets them back itself.
 */
#include "view/skirt.h"

#include "env/world/land_system.h"
#include "env/world/vecmath.h"
#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/texture.h"
#include "view/clump_mesh.h"
#include "view/environment.h"
#include "view/scenery.h"

namespace
{
const char* const kModels[4] = {"models\\World\\world_skirt1.dff", "models\\World\\world_skirt2.dff",
                                "models\\World\\world_skirt3.dff", "models\\World\\world_skirt4.dff"};
const char* const kTextures[4] = {"Textures\\skirt_grass.bmp", "skirt_h.bmp", "skirt_h.bmp", "skirt_h.bmp"};
}  // namespace

SkirtClass::SkirtClass() : Renderable(-8, "Skirt")
{
    for (int i = 0; i < 4; ++i)
    {
        kit::Clump* c = kit::ReadDffFile(kModels[i]);
        if (!c) continue;
        meshes_[static_cast<std::size_t>(i)] = MeshFromClump(c);
        // The clump is needed only until the mesh has been built, and it is destroyed even if no
        // mesh came out.
        kit::ClumpDestroy(c);
        if (meshes_[static_cast<std::size_t>(i)])
            textures_[static_cast<std::size_t>(i)] = kit::TextureRead(kTextures[i]);
    }
    // All vertices of the first part get one normal, so a directional light shades the whole part
    // evenly. The normal is in model space, before the quarter turn in Render.
    if (meshes_[0])
        for (ClumpMeshVertex& v : meshes_[0]->vertices)
        {
            v.nx = 0;
            v.ny = 0;
            v.nz = 1;
        }
}

SkirtClass::~SkirtClass()
{
    for (kit::Texture* t : textures_)
        if (t) kit::TextureDestroy(t);
}

const ClumpMesh* SkirtClass::Mesh(int part) const
{
    // Parts count from 1, the array from 0. A part that failed to load gives null just like a
    // number out of range.
    return part >= 1 && part <= 4 ? meshes_[static_cast<std::size_t>(part - 1)].get() : nullptr;
}

void SkirtClass::Origin(float (&out)[3])
{
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    // A land with counts of 20 by 30 has its centre at (1800, 0, 2700). Without a land the origin
    // is the world's.
    out[0] = o.land ? static_cast<float>(o.land->CountX()) * 90.0f : 0.0f;
    out[1] = 0;
    out[2] = o.land ? static_cast<float>(o.land->CountZ()) * 90.0f : 0.0f;
}

void SkirtClass::Render()
{
    gfx::Device* d = SceneryDevice();
    if (hidden_ || !d) return;
    using RS = gfx::RenderState;
    using SS = gfx::StageState;
    d->SetTextureStageState(0, SS::AlphaArg1, gfx::Arg::Current);
    d->SetRenderState(RS::CullMode, gfx::Cull::None);
    d->SetTextureStageState(0, SS::MinFilter, gfx::Filter::Point);
    d->SetTextureStageState(0, SS::MagFilter, gfx::Filter::Point);
    // Blending softens partly transparent texels, while the alpha test drops those with alpha
    // exactly 0.
    d->SetRenderState(RS::AlphaBlendEnable, 1);
    d->SetRenderState(RS::AlphaTestEnable, 1);
    d->SetRenderState(RS::AlphaFunc, gfx::Cmp::NotEqual);
    d->SetRenderState(RS::AlphaRef, 0);
    const gfx::Matrix4 kept = d->GetTransform(gfx::Transform::World);
    float origin[3];
    Origin(origin);
    gfx::Matrix4 turn, move, world;
    // The quarter turn about x lays the upright models flat. It comes before the move, so the
    // offset to the land's centre is not turned with them.
    MatrixRotationX(turn, 1.5707963267948966f);
    MatrixTranslation(move, {origin[0], origin[1], origin[2]});
    MatrixMultiply(world, turn, move);
    d->SetTransform(gfx::Transform::World, world);
    for (int i = 0; i < 4; ++i)
    {
        const ClumpMesh* m = meshes_[static_cast<std::size_t>(i)].get();
        if (!m || m->materials.empty()) continue;
        // Parts 3 and 4 share part 2's texture, still bound.
        if (i < 2)
        {
            SetStageTexture(*d, textures_[static_cast<std::size_t>(i)]);
        }
        // Only the first material group is drawn, so a part's geometry must all be in that group.
        const std::vector<std::uint16_t>& idx = m->materials[0].indices;
        d->DrawIndexedPrimitive(gfx::Primitive::TriangleList,
                                gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1, m->vertices.data(),
                                static_cast<std::uint32_t>(m->vertices.size()), idx.data(),
                                static_cast<std::uint32_t>(idx.size()));
    }
    d->SetTexture(0, nullptr);
    // The filters return to the pass defaults, for the renderers that follow in the same pass.
    d->SetTextureStageState(0, SS::MinFilter, gfx::Filter::Linear);
    d->SetTextureStageState(0, SS::MagFilter, gfx::Filter::Linear);
    // Cull mode, addressing and alpha test are outside the saved pass state, so what is set here
    // also holds after the pass.
    d->SetRenderState(RS::CullMode, gfx::Cull::CW);
    d->SetTextureStageState(0, SS::AddressU, gfx::Address::Wrap);
    d->SetTextureStageState(0, SS::AddressV, gfx::Address::Wrap);
    d->SetRenderState(RS::AlphaBlendEnable, 0);
    d->SetRenderState(RS::AlphaTestEnable, 0);
    d->SetTextureStageState(0, SS::AlphaArg2, gfx::Arg::Texture);
    d->SetTransform(gfx::Transform::World, kept);
}
