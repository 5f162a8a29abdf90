#pragma once
// The device the interface draws with, and the one place its screen-space
// quads go out. Tests can point the interface at a device of their own and
// record every quad (vertices, texture, the states in force) without reading
// pixels back.

#include <cstdint>
#include <functional>

#include "platform/gfx/device.h"

namespace HB_UI
{

// One pre-transformed vertex: position with reciprocal w, ARGB colour, u v.
struct Vertex2D
{
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};

// The kit's device unless a test set one. Null when there is none: loaders
// then fail and drawing does nothing.
gfx::Device* InterfaceDevice();
// Returns the previous override (null: the kit's device).
gfx::Device* SetInterfaceDevice(gfx::Device* device);

struct RecordedQuad
{
    Vertex2D vertices[4];
    gfx::Surface* texture;
    std::uint32_t minFilter, magFilter;
    std::uint32_t cullMode, alphaBlend, zEnable, zWrite;
};
using QuadRecorder = std::function<void(const RecordedQuad&)>;
// Returns the previous recorder; an empty one stops recording.
QuadRecorder SetQuadRecorder(QuadRecorder recorder);

// Draws four vertices (0 top left, 1 top right, 2 bottom left, 3 bottom right)
// as the two triangles 0,3,2 and 0,1,3 with the given texture on stage 0.
void DrawQuad2D(gfx::Device& device, gfx::Surface* texture, const Vertex2D (&vertices)[4]);

// Saves the render and stage-0 states that 2D drawing changes and puts them
// back when it goes out of scope (the cull mode is left clockwise).
class Saved2DStates
{
public:
    explicit Saved2DStates(gfx::Device& device, bool colourStates);
    ~Saved2DStates();
    Saved2DStates(const Saved2DStates&) = delete;
    Saved2DStates& operator=(const Saved2DStates&) = delete;

private:
    gfx::Device& device_;
    bool colour_;
    std::uint32_t minFilter_, magFilter_, zWrite_, zEnable_, srcBlend_, destBlend_, blend_;
    std::uint32_t alphaArg1_, alphaArg2_, alphaOp_, colorArg1_, colorArg2_, colorOp_;
};

}  // namespace HB_UI
