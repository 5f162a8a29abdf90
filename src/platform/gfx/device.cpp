// The drawing device: the window, the context and the frame's framebuffer.
#include "platform/gfx/device.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/gfx/detail/device_impl.h"
#include "platform/gfx/detail/x_errors.h"

namespace gfx
{
namespace
{
// The window's own events that cost it its picture.
int WatchWindow(void* data, SDL_Event* event)
{
    // This is the Impl passed to SDL_AddEventWatch, so it has to stay alive until the destructor
    // removes the watch.
    auto* device = static_cast<Device::Impl*>(data);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != SDL_GetWindowID(device->window)) return 0;
    switch (event->window.event)
    {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // Only a flag is set, with no GL call: SDL may run a watch on whichever thread queues
            // the event, and the atomic flag can be written from there.
            device->windowDirty = true;
            break;
        default:
            break;
    }
    return 0;
}
}  // namespace

// Touches neither SDL nor GL. The handles in Impl start null or 0, which lets the destructor run
// on a device that Create gave up on halfway.
Device::Device(const DeviceOptions& options) : options_(options), impl_(std::make_unique<Impl>()) {}

// Builds the device in steps and hands it over only when the required ones succeeded. A failing
// step returns through `fail`, after which the unique_ptr destroys the half-built device and so
// undoes the steps already taken; the SDL error text is copied before that cleanup can change it.
std::unique_ptr<Device> Device::Create(const DeviceOptions& options, std::string* error)
{
    auto fail = [&](const std::string& text) -> std::unique_ptr<Device>
    {
        if (error) *error = text;
        return nullptr;
    };
    if (options.width <= 0 || options.height <= 0 || options.width > 8192 || options.height > 8192)
        return fail("bad frame size");
    std::unique_ptr<Device> dev(new Device(options));
    Impl& im = *dev->impl_;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("video init: ") + SDL_GetError());
    im.videoInit = true;
    // SDL keeps these attributes for the whole process and reads them when the window and context
    // are made, so leftovers are cleared first and the new values precede SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    im.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 options.width, options.height, flags);
    if (!im.window) return fail(std::string("window: ") + SDL_GetError());
    im.context = SDL_GL_CreateContext(im.window);
    if (!im.context) return fail(std::string("context: ") + SDL_GetError());
    detail::InstallXErrorHandler();
    // Impl lives on the heap behind a unique_ptr, so this address still holds when the Device
    // pointer is moved to the caller.
    SDL_AddEventWatch(&WatchWindow, &im);
    im.watching = true;
    SDL_GL_MakeCurrent(im.window, im.context);
    if (!im.gl.Load()) return fail("missing GL entry points (multitexture or framebuffer objects)");

    // The logical frame lives in a framebuffer object of fixed size, so the
    // window's drawable may differ (fullscreen, odd desktops).
    glGenTextures(1, &im.colorTexture);
    glBindTexture(GL_TEXTURE_2D, im.colorTexture);
    // GL's default minifying filter expects mipmaps; with the single level made below, the texture
    // would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, options.width, options.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    im.gl.GenRenderbuffers(1, &im.depthBuffer);
    im.gl.BindRenderbuffer(GL_RENDERBUFFER, im.depthBuffer);
    im.gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, options.width, options.height);
    im.gl.GenFramebuffers(1, &im.fbo);
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    im.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, im.colorTexture, 0);
    im.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, im.depthBuffer);
    if (im.gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("frame buffer object incomplete");

    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &im.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, im.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Gets only its parameters here, no image, and rampUploaded stays false. Nearest filtering
    // keeps adjacent ramp entries from blending.
    glGenTextures(1, &im.rampTexture);
    glBindTexture(GL_TEXTURE_2D, im.rampTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A result of 0 is no failure: the device is still created, and the frame is shown without the
    // ramp.
    im.presentProgram = detail::BuildProgram(im.gl);

    // GL's default alignment of 4 pads rows: a row of three 16-bit texels is 6 bytes, but GL would
    // step 8 and skew a tightly packed image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glHint(GL_FOG_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    // The members' own defaults need not fit this frame: the clip rectangle, for one, is empty
    // until set here.
    dev->viewport_ = Viewport{0, 0, options.width, options.height, 0.0f, 1.0f};
    dev->clip_ = FrameRect{0, 0, options.width, options.height};
    dev->ResetStates();
    dev->impl_->renderTarget.reset(new Surface());
    Surface& rt = *dev->impl_->renderTarget;
    rt.device_ = dev.get();
    rt.top_ = &rt;
    rt.renderTarget_ = true;
    rt.desc_.width = options.width;
    rt.desc_.height = options.height;
    rt.desc_.format = PixelFormat::Argb8888();
    rt.desc_.caps = 0;
    rt.desc_.pitch = options.width * 4;
    return dev;
}

// Also runs for a device that Create abandoned partway, so the steps depend on the handles and
// flags set by then. Surfaces and meshes are detached first, GL names are freed while the context
// lives, then context, window and video subsystem go in that order.
Device::~Device()
{
    Impl& im = *impl_;
    if (im.watching) SDL_DelEventWatch(&WatchWindow, &im);
    for (Surface* s : im.surfaces)
    {
        // Surfaces may outlive the device; they keep their CPU copy only.
        for (Surface* l = s; l; l = l->next_.get()) l->device_ = nullptr;
        // The name is dropped without glDeleteTextures; the texture itself goes with the context.
        s->texture_ = 0;
    }
    // Names are collected before the meshes forget them, so one call can delete them all once the
    // context is current.
    std::vector<GLuint> meshBuffers;
    for (Mesh* m : im.meshes)
    {
        // Meshes may outlive the device; they then draw nothing.
        if (m->buffer_) meshBuffers.insert(meshBuffers.end(), {m->buffer_, m->indexBuffer_});
        m->device_ = nullptr;
        m->buffer_ = m->indexBuffer_ = 0;
    }
    if (im.context)
    {
        SDL_GL_MakeCurrent(im.window, im.context);
        if (!meshBuffers.empty())
            im.gl.DeleteBuffers(static_cast<GLsizei>(meshBuffers.size()), meshBuffers.data());
        if (im.fbo) im.gl.DeleteFramebuffers(1, &im.fbo);
        if (im.depthBuffer) im.gl.DeleteRenderbuffers(1, &im.depthBuffer);
        if (im.presentProgram) im.gl.DeleteProgram(im.presentProgram);
        const GLuint buffers[2] = {im.vertexBuffer, im.indexBuffer};
        if (im.gl.DeleteBuffers && (buffers[0] || buffers[1])) im.gl.DeleteBuffers(2, buffers);
        GLuint textures[3] = {im.colorTexture, im.whiteTexture, im.rampTexture};
        // Names still 0 after an early failure are ignored by glDeleteTextures.
        glDeleteTextures(3, textures);
        SDL_GL_DeleteContext(im.context);
    }
    detail::DestroyWindow(im.window);
    // SDL counts these starts, so this gives back just the one Create took.
    if (im.videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace gfx
