// The drawing device: read-back and presenting the frame through the gamma ramp.
#include "platform/gfx/device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/detail/device_impl.h"

namespace gfx
{
namespace
{
// Brings the finished frame to the window, or to memory, with the gamma ramp applied. Present
// first decides whether the frame matches the one last shown and can skip drawing it, then copies
// it straight when the ramp changes nothing or draws it through a small shader otherwise. ReadBack
// applies the same ramp on the CPU, so its image has mapped colours too. Showing a frame alters GL
// state directly, and the state cache is emptied afterwards so that the next draw sets what it
// needs.
const char* kPresentVertex = R"(#version 120
void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }
)";
// The scale and offset put each 8-bit level on the centre of its texel in the 256-wide ramp: level
// i arrives as i/255 and becomes (i + 0.5)/256. Without them, levels near the ends would fall on
// texel edges.
const char* kPresentFragment = R"(#version 120
uniform sampler2D frame;
uniform sampler2D ramp;
void main()
{
    vec3 c = texture2D(frame, gl_TexCoord[0].xy).rgb * (255.0 / 256.0) + 0.5 / 256.0;
    gl_FragColor = vec4(texture2D(ramp, vec2(c.r, 0.5)).r, texture2D(ramp, vec2(c.g, 0.5)).g,
                        texture2D(ramp, vec2(c.b, 0.5)).b, 1.0);
}
)";
}  // namespace

namespace detail
{

// Compiles and links the ramp shader; a GL context must be current. It returns 0 without shader
// support or on failure, with the partial objects deleted, and ShowThroughRamp then shows the
// frame unmapped.
GLuint BuildProgram(const detail::GlApi& gl)
{
    if (!gl.shadersAvailable) return 0;
    auto compile = [&](GLenum kind, const char* text) -> GLuint
    {
        GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, 1, &text, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, kPresentVertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kPresentFragment);
    if (!vs || !fs)
    {
        // One of the two may have compiled, and nothing else holds its name.
        if (vs) gl.DeleteShader(vs);
        if (fs) gl.DeleteShader(fs);
        return 0;
    }
    GLuint p = gl.CreateProgram();
    gl.AttachShader(p, vs);
    gl.AttachShader(p, fs);
    gl.LinkProgram(p);
    // GL keeps attached shaders alive until the program goes, so their names can be given up here
    // whether or not the link worked.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        gl.DeleteProgram(p);
        return 0;
    }
    // glUniform1i writes to the program in use. The program keeps the values, so the units are set
    // once here; they must match the units ShowThroughRamp binds: frame on 0, ramp on 1.
    gl.UseProgram(p);
    gl.Uniform1i(gl.GetUniformLocation(p, "frame"), 0);
    gl.Uniform1i(gl.GetUniformLocation(p, "ramp"), 1);
    gl.UseProgram(0);
    return p;
}

}  // namespace detail

GammaRamp GammaRamp::Identity()
{
    GammaRamp r;
    // Times 257 repeats the byte in both halves, spreading 0..255 over 0..65535: 128 becomes
    // 0x8080, whose high byte is 128 again.
    for (int i = 0; i < 256; ++i) r.red[i] = r.green[i] = r.blue[i] = static_cast<std::uint16_t>(i * 257);
    return r;
}

bool Device::ReadBack(Image& out)
{
    // Gathered draws are not in the frame buffer yet and would be missing from the image.
    Flush();
    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.context);
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    im.cache.framebuffer = true;
    glFinish();
    const int w = options_.width, h = options_.height;
    std::vector<std::uint8_t>& raw = im.readBack;
    raw.resize(static_cast<std::size_t>(w) * h * 4);
    while (glGetError() != GL_NO_ERROR)
    {
        // Errors of earlier calls are not this read's.
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // `out` is filled after this check, so a failed read leaves the caller's image as it was.
    if (glGetError() != GL_NO_ERROR) return false;
    out.width = w;
    out.height = h;
    out.rgba.resize(raw.size());
    bool identity = true;
    // Only the high bytes count, as they are what the mapping below uses; a ramp differing just in
    // its low bytes still passes as identity.
    for (int i = 0; i < 256 && identity; ++i)
        identity = (gamma_.red[i] >> 8) == i && (gamma_.green[i] >> 8) == i && (gamma_.blue[i] >> 8) == i;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
    {
        // GL returns the bottom row first and the image starts at the top: with height 480, row 0
        // comes from row 479.
        const std::uint8_t* from = &raw[(h - 1 - y) * row];
        std::uint8_t* to = &out.rgba[y * row];
        if (identity)
        {
            std::memcpy(to, from, row);
            continue;
        }
        for (std::size_t i = 0; i < row; i += 4)
        {
            to[i] = static_cast<std::uint8_t>(gamma_.red[from[i]] >> 8);
            to[i + 1] = static_cast<std::uint8_t>(gamma_.green[from[i + 1]] >> 8);
            to[i + 2] = static_cast<std::uint8_t>(gamma_.blue[from[i + 2]] >> 8);
            // The ramp applies to colour; alpha is copied as it is.
            to[i + 3] = from[i + 3];
        }
    }
    return true;
}

bool Device::WindowToFrame(int windowX, int windowY, float& frameX, float& frameY) const
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(impl_->window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return false;
    const double scale =
        std::min(static_cast<double>(ww) / options_.width, static_cast<double>(wh) / options_.height);
    const double ox = (ww - options_.width * scale) / 2, oy = (wh - options_.height * scale) / 2;
    frameX = static_cast<float>((windowX - ox) / scale);
    frameY = static_cast<float>((windowY - oy) / scale);
    return frameX >= 0 && frameY >= 0 && frameX < options_.width && frameY < options_.height;
}

// Draws nothing itself: the next Present shows the frame even if it has not changed.
void Device::RedrawWindow()
{
    impl_->windowDirty = true;
}

void Device::Present()
{
    Impl& im = *impl_;
    ++stats_.presents;
    // A frame asked for as the one shown last: the frame buffer still holds it.
    const bool recorded = im.frameWhole && RecordFrame(im.frame);
    // A texture may have new contents while the list of draws stays equal, hence the generation
    // check.
    const bool same =
        recorded && im.shownValid && im.shownTextures == textureGeneration_ && im.frame == im.shownFrame;
    const bool rampSame = !std::memcmp(&im.shownRamp, &gamma_, sizeof gamma_);
    im.frameWhole = true;
    if (same)
    {
        // The gathered draws would reproduce what the frame buffer already holds, so they are
        // dropped unsent.
        im.batchCount = 0;
        im.gathered = 0;
        if (!im.windowDirty && rampSame)
        {
            ++stats_.framesUnchanged;
            return;
        }
    }
    else
    {
        SendGathered();
        // A frame that could not be recorded leaves nothing to compare with, so the next one is
        // drawn in full.
        im.shownValid = recorded;
        im.shownTextures = textureGeneration_;
        // Swapping hands the new record over without a copy and lets both buffers keep their
        // memory.
        if (recorded) im.frame.swap(im.shownFrame);
    }
    im.shownRamp = gamma_;
    im.windowDirty = false;
    ++stats_.framesShown;
    SDL_GL_MakeCurrent(im.window, im.context);
    glFinish();
    int dw = 0, dh = 0;
    // The size in pixels is needed here; on high-density displays it can exceed the window size
    // that WindowToFrame works with.
    SDL_GL_GetDrawableSize(im.window, &dw, &dh);
    // Letterbox: keep the frame's aspect.
    const double scale =
        std::min(static_cast<double>(dw) / options_.width, static_cast<double>(dh) / options_.height);
    const int vw = static_cast<int>(options_.width * scale), vh = static_cast<int>(options_.height * scale);
    // A 1366x768 drawable and a 640x480 frame give scale 1.6, a 1024x768 picture and a left border
    // of 171.
    const int vx = (dw - vw) / 2, vy = (dh - vh) / 2;
    const bool borders = vw != dw || vh != dh;
    bool identity = true;
    for (int i = 0; i < 256 && identity; ++i)
        identity = (gamma_.red[i] >> 8) == i && (gamma_.green[i] >> 8) == i && (gamma_.blue[i] >> 8) == i;
    if (identity && im.gl.BlitFramebuffer)
    {
        // Nothing to map: the frame is copied as it is, without a pass over every pixel in a shader.
        im.gl.BindFramebuffer(GL_READ_FRAMEBUFFER, im.fbo);
        im.gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The scissor left by the last draw would cut both the clearing of the borders and the
        // blit.
        glDisable(GL_SCISSOR_TEST);
        if (borders)
        {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        const bool same = vw == options_.width && vh == options_.height;
        // Source and target both count y from the bottom, so no flip is needed. At equal size each
        // pixel is copied exactly; otherwise the frame is smoothed.
        im.gl.BlitFramebuffer(0, 0, options_.width, options_.height, vx, vy, vx + vw, vy + vh,
                              GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(im.window);
    }
    else
    {
        im.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, dw, dh);
        if (borders)
        {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glViewport(vx, vy, vw, vh);
        ShowThroughRamp();
        ++stats_.rampPasses;
        SDL_GL_SwapWindow(im.window);
    }
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    // Showing the frame set GL state behind the draw's back.
    im.cache.Forget();
    // This comes after Forget, because the frame buffer was bound again just above and that much
    // is known.
    im.cache.framebuffer = true;
}

// Draws the frame's texture over the viewport through the gamma ramp.
void Device::ShowThroughRamp()
{
    Impl& im = *impl_;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Texturing is switched per unit, so each unit has to be selected to turn it off.
    for (int s = kMaxStages - 1; s >= 0; --s)
    {
        im.gl.ActiveTexture(GL_TEXTURE0 + s);
        glDisable(GL_TEXTURE_2D);
    }
    im.gl.ActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, im.colorTexture);
    // Without the shader program, this passes the frame's colours through unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (im.presentProgram)
    {
        // The ramp texture is sent again only when the ramp changed.
        if (!im.rampUploaded || std::memcmp(&im.uploadedRamp, &gamma_, sizeof gamma_))
        {
            // One row of 256 RGB texels takes 768 bytes, a multiple of 4, so it suits GL's default
            // row alignment.
            std::uint8_t ramp[256 * 3];
            for (int i = 0; i < 256; ++i)
            {
                ramp[i * 3] = static_cast<std::uint8_t>(gamma_.red[i] >> 8);
                ramp[i * 3 + 1] = static_cast<std::uint8_t>(gamma_.green[i] >> 8);
                ramp[i * 3 + 2] = static_cast<std::uint8_t>(gamma_.blue[i] >> 8);
            }
            im.gl.ActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, im.rampTexture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, ramp);
            im.uploadedRamp = gamma_;
            im.rampUploaded = true;
        }
        else
        {
            im.gl.ActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, im.rampTexture);
        }
        // Later texture calls act on the active unit, so unit 0 is selected again on either path.
        im.gl.ActiveTexture(GL_TEXTURE0);
        im.gl.UseProgram(im.presentProgram);
    }
    im.cache.ArrayBuffer(im.gl, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // With identity matrices, or the shader that ignores them, the corners are clip coordinates
    // and fill the viewport. Texture v = 0 lies at the bottom, as in the frame buffer, so the
    // picture stays upright.
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    // The scene is drawn with the fixed-function pipeline, which a program left in use would
    // replace.
    if (im.presentProgram) im.gl.UseProgram(0);
}

}  // namespace gfx
