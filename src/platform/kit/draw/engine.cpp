/*
 * Moves one engine state through its phases and translates kit render states into the drawing
 * device's own. The opening calls check the phase first and refuse a call that comes out of order.
 * EngineStart creates the device and EngineStop destroys it, so GetDevice and the render state
 * functions depend on that pointer and not on the phase. The display queries go by the phase: one
 * subsystem and one video mode, both at index 0, once the engine is opened.
 */
#include "platform/kit/draw/engine.h"

#include <cstdlib>
#include <string>

#include "platform/gfx/device.h"
#include "platform/kit/draw/detail/engine_state.h"
#include "platform/sys/diag.h"

namespace kit
{
namespace detail
{
EngineState& Engine()
{
    // Built on the first call, so other static initialisers may use it whatever their order.
    static EngineState state;
    return state;
}
}  // namespace detail

using detail::Engine;
using detail::Phase;

bool EngineInit()
{
    auto& e = Engine();
    if (e.phase != Phase::None) return false;
    // Clears what an earlier run left behind, including the arena size, so a size set before
    // EngineInit is lost. This must come before the phase is set, since it overwrites the phase
    // too.
    e = detail::EngineState{};
    e.phase = Phase::Initialised;
    return true;
}

bool EngineOpen(const EngineOpenParams& params)
{
    auto& e = Engine();
    if (e.phase != Phase::Initialised) return false;
    e.open = params;
    e.phase = Phase::Opened;
    return true;
}

bool EngineStart()
{
    auto& e = Engine();
    if (e.phase != Phase::Opened) return false;
    gfx::DeviceOptions options;
    options.width = 1024;
    options.height = 768;
    options.visible = e.open.visible;
    options.fullscreen = e.open.fullscreen;
    options.title = e.open.title;
    std::string error;
    e.device = gfx::Device::Create(options, &error);
    // On failure the phase stays Opened, so the caller may try EngineStart again or go on to
    // EngineClose.
    if (!e.device)
    {
        sys::DebugOut("EngineStart() - cannot create the drawing device: " + error + "\n");
        return false;
    }
    e.phase = Phase::Started;
    return true;
}

void EngineStop()
{
    auto& e = Engine();
    if (e.phase != Phase::Started) return;
    // These are plain pointers to cameras and rasters owned elsewhere, so they are dropped, not
    // destroyed. The open parameters stay, and EngineStart can follow directly.
    e.current = nullptr;
    e.rasterStack.clear();
    e.device.reset();
    e.phase = Phase::Opened;
}

void EngineClose()
{
    auto& e = Engine();
    // Falls through the phases: from Started, EngineStop leaves Opened, and the next line then
    // takes that to Initialised. EngineTerm builds on this to end from any phase.
    if (e.phase == Phase::Started) EngineStop();
    if (e.phase == Phase::Opened) e.phase = Phase::Initialised;
}

void EngineTerm()
{
    auto& e = Engine();
    EngineClose();
    if (e.phase == Phase::Initialised) e.phase = Phase::None;
}

bool EngineStarted()
{
    return Engine().phase == Phase::Started;
}

bool AttachPlugin(std::uint32_t)
{
    return Engine().phase == Phase::Initialised;
}

int NumSubSystems()
{
    return Engine().phase >= Phase::Opened ? 1 : 0;
}

bool GetSubSystemInfo(int index, SubSystemInfo& out)
{
    if (index != 0 || NumSubSystems() == 0) return false;
    out.name = "OpenGL";
    return true;
}

int CurrentSubSystem()
{
    return Engine().subSystem;
}

bool SetSubSystem(int index)
{
    return index == 0 && Engine().phase == Phase::Opened;
}

int NumVideoModes()
{
    return Engine().phase >= Phase::Opened ? 1 : 0;
}

bool GetVideoModeInfo(int index, VideoMode& out)
{
    if (index != 0 || NumVideoModes() == 0) return false;
    out = VideoMode{1024, 768, 32, kVideoModeExclusive};
    return true;
}

int CurrentVideoMode()
{
    return Engine().videoMode;
}

bool SetVideoMode(int index)
{
    return index == 0 && Engine().phase == Phase::Opened;
}

void SetResourceArenaSize(std::uint32_t bytes)
{
    Engine().arenaSize = bytes;
}
std::uint32_t ResourceArenaSize()
{
    return Engine().arenaSize;
}

std::uint32_t Version()
{
    return 0x37002;
}

void* Malloc(std::size_t size)
{
    // malloc(0) may return null, which a caller would take for a failure, so one byte is asked for
    // instead.
    return std::malloc(size == 0 ? 1 : size);
}
void Free(void* p)
{
    std::free(p);
}

gfx::Device* GetDevice()
{
    return Engine().device.get();
}

bool SetRenderState(State state, std::uintptr_t value)
{
    gfx::Device* d = GetDevice();
    if (!d) return false;
    using gfx::RenderState;
    // Device states are 32 bits wide; higher bits of the value are dropped. Float states travel as
    // their bits, so a density of 1.0 arrives as 0x3F800000.
    const auto v = static_cast<std::uint32_t>(value);
    switch (state)
    {
        case State::FogEnable:
            d->SetRenderState(RenderState::FogEnable, v != 0);
            return true;
        case State::FogColor:
            d->SetRenderState(RenderState::FogColor, v);
            return true;
        case State::FogType:
            // Any value other than 1 turns table fog off.
            d->SetRenderState(RenderState::FogTableMode, v == 1 ? gfx::Fog::Linear : gfx::Fog::None);
            return true;
        case State::ZTestEnable:
            d->SetRenderState(RenderState::ZEnable, v != 0);
            return true;
        case State::ZWriteEnable:
            d->SetRenderState(RenderState::ZWriteEnable, v != 0);
            return true;
        case State::VertexAlphaEnable:
            d->SetRenderState(RenderState::AlphaBlendEnable, v != 0);
            // The blend factors are set only when blending goes on; switching it off leaves them
            // as they were.
            if (v)
            {
                d->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
                d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
            }
            return true;
        case State::CullMode:
            // Checked before the device is touched, so a refused value leaves the old mode in
            // force.
            if (v < gfx::Cull::None || v > gfx::Cull::CCW) return false;
            d->SetRenderState(RenderState::CullMode, v);
            return true;
        case State::FogTable:
            d->SetRenderState(RenderState::FogDensity, v);
            return true;
    }
    return false;
}

bool GetRenderState(State state, std::uintptr_t& value)
{
    gfx::Device* d = GetDevice();
    if (!d) return false;
    using gfx::RenderState;
    switch (state)
    {
        case State::FogEnable:
            value = d->GetRenderState(RenderState::FogEnable);
            return true;
        case State::FogColor:
            value = d->GetRenderState(RenderState::FogColor);
            return true;
        case State::FogType:
            // Maps back to the kit's values: a table mode other than linear reads as 0.
            value = d->GetRenderState(RenderState::FogTableMode) == gfx::Fog::Linear ? 1 : 0;
            return true;
        case State::ZTestEnable:
            value = d->GetRenderState(RenderState::ZEnable);
            return true;
        case State::ZWriteEnable:
            value = d->GetRenderState(RenderState::ZWriteEnable);
            return true;
        case State::VertexAlphaEnable:
            value = d->GetRenderState(RenderState::AlphaBlendEnable);
            return true;
        case State::CullMode:
            value = d->GetRenderState(RenderState::CullMode);
            return true;
        case State::FogTable:
            value = d->GetRenderState(RenderState::FogDensity);
            return true;
    }
    return false;
}

}  // namespace kit
