#pragma once
// The drawing device's GL side, shared by its .cpp files (folder-private).

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/detail/gl_api.h"
#include "platform/gfx/device.h"

namespace gfx
{

struct Device::Impl
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    detail::GlApi gl;
    GLuint fbo = 0, colorTexture = 0, depthBuffer = 0;
    GLuint whiteTexture = 0;
    GLuint presentProgram = 0;
    GLuint rampTexture = 0;
    std::vector<Surface*> surfaces;  // live texture surfaces (top levels)
    std::unique_ptr<Surface> renderTarget;
    // Scratch arrays of the last draw, in GL's layout.
    std::vector<float> positions, normals;
    std::vector<std::uint8_t> colors;
    std::vector<float> texcoords[3];
    bool videoInit = false;
};

namespace detail
{

constexpr int kRs(RenderState s)
{
    return static_cast<int>(s);
}
constexpr int kSs(StageState s)
{
    return static_cast<int>(s);
}

inline void ArgbToFloats(std::uint32_t argb, GLfloat out[4])
{
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

// The program that shows the frame through the gamma ramp; 0 when shaders are
// missing (the frame is then shown without the ramp).
GLuint BuildProgram(const GlApi& gl);

}  // namespace detail
}  // namespace gfx
