/*
 * Draws every divider that has vertices, one indexed triangle list each, on the scenery device;
 * without a device nothing is drawn.
 */
#include "view/dividers_view.h"

#include <vector>

#include "env/world/divider.h"
#include "platform/gfx/device.h"
#include "view/scenery.h"

void DividersView::Render()
{
    gfx::Device* d = SceneryDevice();
    if (!d) return;
    // The list runs newest first; the walls are drawn oldest first.
    std::vector<const DividerClass*> dividers;
    // The loop follows nextDivider, so the walls are gathered first and walked backwards
    // afterwards; the pointers are kept for this one call.
    for (const DividerClass* w = FirstDivider(); w; w = w->nextDivider) dividers.push_back(w);
    for (auto it = dividers.rbegin(); it != dividers.rend(); ++it)
    {
        const DividerClass& w = **it;
        if (w.Vertices().empty()) continue;
        SetStageTexture(*d, w.Texture());
        SetDefaultMaterial();
        d->SetTransform(gfx::Transform::World, gfx::Matrix4{});
        // Kept so that the linear mip filter set for this wall doesn't leak into whatever is drawn
        // next.
        const std::uint32_t mip = d->GetTextureStageState(0, gfx::StageState::MipFilter);
        d->SetTextureStageState(0, gfx::StageState::MipFilter, gfx::Filter::Linear);
        d->DrawIndexedPrimitive(gfx::Primitive::TriangleList,
                                gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1, w.Vertices().data(),
                                static_cast<std::uint32_t>(w.Vertices().size()), w.Indices().data(),
                                static_cast<std::uint32_t>(w.Indices().size()));
        d->SetTextureStageState(0, gfx::StageState::MipFilter, mip);
        d->SetTexture(0, nullptr);
    }
}
