#pragma once
// The 3D kit's engine: life cycle, display subsystem and video mode, plugin
// attachment, kit memory, the resource arena setting and the kit render
// states. One engine per process.
//
// Call order: EngineInit -> AttachPlugin... -> EngineOpen -> SetSubSystem /
// SetVideoMode -> EngineStart ... EngineStop -> EngineClose -> EngineTerm.
// Each step returns false when called out of order. The drawing device exists
// from EngineStart to EngineStop; without it the kit still loads and animates
// (headless simulation) and drawing calls do nothing.

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx
{
class Device;
}

namespace kit
{

struct EngineOpenParams
{
    bool visible = false;     // show the window (the game) or keep it hidden (tests)
    bool fullscreen = false;  // scaled to the desktop, aspect kept
    std::string title = "Halbrinth";
};

bool EngineInit();
bool EngineOpen(const EngineOpenParams& params = {});
bool EngineStart();
void EngineStop();
void EngineClose();
void EngineTerm();
bool EngineStarted();

// Attaches a kit plugin by id; every id is accepted once the engine is initialised.
bool AttachPlugin(std::uint32_t pluginId);

struct SubSystemInfo
{
    std::string name;
};
int NumSubSystems();
bool GetSubSystemInfo(int index, SubSystemInfo& out);
int CurrentSubSystem();
bool SetSubSystem(int index);

constexpr std::uint32_t kVideoModeExclusive = 0x1;
struct VideoMode
{
    int width = 0, height = 0, depth = 0;
    std::uint32_t flags = 0;
};
// Exactly one mode: 1024 x 768 x 32, exclusive.
int NumVideoModes();
bool GetVideoModeInfo(int index, VideoMode& out);
int CurrentVideoMode();
bool SetVideoMode(int index);

void SetResourceArenaSize(std::uint32_t bytes);
std::uint32_t ResourceArenaSize();
// Kit version, one nibble per part (3.7.0.2 as 0x37002).
std::uint32_t Version();

// Kit memory: plain allocation, null on failure; Free(null) is fine.
void* Malloc(std::size_t size);
void Free(void* p);

// The drawing device the kit renders with (null outside Start..Stop).
gfx::Device* GetDevice();

// Kit render states, kept in the device's state table so that raw drawing and
// the kit see one set of values.
enum class State
{
    FogEnable,          // bool
    FogColor,           // ARGB
    FogType,            // FogType
    ZTestEnable,        // bool
    ZWriteEnable,       // bool
    VertexAlphaEnable,  // bool: blending on with source alpha / inverse source alpha
    CullMode,           // 1 none, 2 back (clockwise), 3 front
    FogTable,           // float bits: the density of the table fog
};
enum class FogType : std::uintptr_t
{
    None = 0,
    Linear = 1,
};
// False when there is no device (outside Start..Stop) or the state is unknown.
bool SetRenderState(State state, std::uintptr_t value);
bool GetRenderState(State state, std::uintptr_t& value);

}  // namespace kit
