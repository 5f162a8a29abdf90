/*
 * Sends the interface's textured quads to the device and guards the states they change. Callers
 * get the device from InterfaceDevice, create a Saved2DStates, set their own states and then call
 * DrawQuad2D for each quad. The override and the recorder are shared by the whole program, and
 * their setters return the old value so that a caller can put it back.
 */
#include "ui/draw2d.h"

#include "platform/kit/draw/engine.h"

namespace HB_UI
{
namespace
{
// A plain pointer that is not owned here: its device must live until the override is changed.
gfx::Device* deviceOverride = nullptr;
// Built at first use, so it does not depend on the order in which static objects are initialised.
QuadRecorder& Recorder()
{
    static QuadRecorder recorder;
    return recorder;
}
}  // namespace

gfx::Device* InterfaceDevice()
{
    return deviceOverride ? deviceOverride : kit::GetDevice();
}

gfx::Device* SetInterfaceDevice(gfx::Device* device)
{
    gfx::Device* old = deviceOverride;
    deviceOverride = device;
    return old;
}

QuadRecorder SetQuadRecorder(QuadRecorder recorder)
{
    QuadRecorder old = std::move(Recorder());
    Recorder() = std::move(recorder);
    return old;
}

void DrawQuad2D(gfx::Device& device, gfx::Surface* texture, const Vertex2D (&vertices)[4])
{
    // Both triangles share the diagonal 0 to 3 and run the same way round, clockwise on a screen
    // with y pointing down, so one cull mode treats them alike.
    static const std::uint16_t kIndices[6] = {0, 3, 2, 0, 1, 3};
    device.SetTexture(0, texture);
    if (Recorder())
    {
        RecordedQuad q{};
        for (int i = 0; i < 4; ++i) q.vertices[i] = vertices[i];
        q.texture = texture;
        // Read back from the device, so the record shows the states in force. Callers must set
        // them before this call.
        q.minFilter = device.GetTextureStageState(0, gfx::StageState::MinFilter);
        q.magFilter = device.GetTextureStageState(0, gfx::StageState::MagFilter);
        q.cullMode = device.GetRenderState(gfx::RenderState::CullMode);
        q.alphaBlend = device.GetRenderState(gfx::RenderState::AlphaBlendEnable);
        q.zEnable = device.GetRenderState(gfx::RenderState::ZEnable);
        q.zWrite = device.GetRenderState(gfx::RenderState::ZWriteEnable);
        Recorder()(q);
    }
    device.DrawIndexedPrimitive(gfx::Primitive::TriangleList,
                                gfx::Fvf::XyzRhw | gfx::Fvf::Diffuse | gfx::Fvf::Tex1, vertices, 4, kIndices,
                                6);
    // Leaves stage 0 empty, whatever was bound before the call.
    device.SetTexture(0, nullptr);
}

Saved2DStates::Saved2DStates(gfx::Device& device, bool colourStates) : device_(device), colour_(colourStates)
{
    using gfx::RenderState;
    using gfx::StageState;
    // All states are read here, even the colour ones that may not be put back.
    minFilter_ = device.GetTextureStageState(0, StageState::MinFilter);
    magFilter_ = device.GetTextureStageState(0, StageState::MagFilter);
    zWrite_ = device.GetRenderState(RenderState::ZWriteEnable);
    zEnable_ = device.GetRenderState(RenderState::ZEnable);
    srcBlend_ = device.GetRenderState(RenderState::SrcBlend);
    destBlend_ = device.GetRenderState(RenderState::DestBlend);
    blend_ = device.GetRenderState(RenderState::AlphaBlendEnable);
    alphaArg1_ = device.GetTextureStageState(0, StageState::AlphaArg1);
    alphaArg2_ = device.GetTextureStageState(0, StageState::AlphaArg2);
    alphaOp_ = device.GetTextureStageState(0, StageState::AlphaOp);
    colorArg1_ = device.GetTextureStageState(0, StageState::ColorArg1);
    colorArg2_ = device.GetTextureStageState(0, StageState::ColorArg2);
    colorOp_ = device.GetTextureStageState(0, StageState::ColorOp);
}

Saved2DStates::~Saved2DStates()
{
    using gfx::RenderState;
    using gfx::StageState;
    // The cull mode is not among the saved values. Bitmap::Draw and Font::DrawText turn culling
    // off, so it has to be set again here.
    device_.SetRenderState(RenderState::CullMode, gfx::Cull::CW);
    device_.SetTextureStageState(0, StageState::MinFilter, minFilter_);
    device_.SetTextureStageState(0, StageState::MagFilter, magFilter_);
    device_.SetRenderState(RenderState::ZWriteEnable, zWrite_);
    device_.SetRenderState(RenderState::ZEnable, zEnable_);
    device_.SetRenderState(RenderState::SrcBlend, srcBlend_);
    device_.SetRenderState(RenderState::DestBlend, destBlend_);
    device_.SetRenderState(RenderState::AlphaBlendEnable, blend_);
    device_.SetTextureStageState(0, StageState::AlphaArg1, alphaArg1_);
    device_.SetTextureStageState(0, StageState::AlphaArg2, alphaArg2_);
    device_.SetTextureStageState(0, StageState::AlphaOp, alphaOp_);
    // A caller that passed false must leave the colour stage alone, because its changes would
    // outlast this object.
    if (colour_)
    {
        device_.SetTextureStageState(0, StageState::ColorArg1, colorArg1_);
        device_.SetTextureStageState(0, StageState::ColorArg2, colorArg2_);
        device_.SetTextureStageState(0, StageState::ColorOp, colorOp_);
    }
}

}  // namespace HB_UI
