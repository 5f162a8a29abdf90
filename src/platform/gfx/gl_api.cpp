#include "platform/gfx/detail/gl_api.h"

#include <SDL.h>

namespace gfx::detail
{
namespace
{
template <typename F>
bool LoadOne(F& out, const char* name, const char* alternative = nullptr)
{
    out = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    if (!out && alternative) out = reinterpret_cast<F>(SDL_GL_GetProcAddress(alternative));
    return out != nullptr;
}
}  // namespace

bool GlApi::Load()
{
    bool ok = true;
    ok &= LoadOne(ActiveTexture, "glActiveTexture", "glActiveTextureARB");
    ok &= LoadOne(ClientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
    ok &= LoadOne(MultiTexCoord4f, "glMultiTexCoord4f", "glMultiTexCoord4fARB");
    ok &= LoadOne(GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    ok &= LoadOne(DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    ok &= LoadOne(BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    ok &= LoadOne(FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    ok &= LoadOne(GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
    ok &= LoadOne(DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    ok &= LoadOne(BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
    ok &= LoadOne(RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    ok &= LoadOne(FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    ok &= LoadOne(CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    // Shaders only serve the final gamma pass; without them the frame is shown as is.
    bool sh = true;
    sh &= LoadOne(CreateShader, "glCreateShader");
    sh &= LoadOne(DeleteShader, "glDeleteShader");
    sh &= LoadOne(ShaderSource, "glShaderSource");
    sh &= LoadOne(CompileShader, "glCompileShader");
    sh &= LoadOne(GetShaderiv, "glGetShaderiv");
    sh &= LoadOne(CreateProgram, "glCreateProgram");
    sh &= LoadOne(DeleteProgram, "glDeleteProgram");
    sh &= LoadOne(AttachShader, "glAttachShader");
    sh &= LoadOne(LinkProgram, "glLinkProgram");
    sh &= LoadOne(GetProgramiv, "glGetProgramiv");
    sh &= LoadOne(UseProgram, "glUseProgram");
    sh &= LoadOne(GetUniformLocation, "glGetUniformLocation");
    sh &= LoadOne(Uniform1i, "glUniform1i");
    shadersAvailable = sh;
    bool buffers = true;
    buffers &= LoadOne(GenBuffers, "glGenBuffers", "glGenBuffersARB");
    buffers &= LoadOne(DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
    buffers &= LoadOne(BindBuffer, "glBindBuffer", "glBindBufferARB");
    buffers &= LoadOne(BufferData, "glBufferData", "glBufferDataARB");
    buffers &= LoadOne(BufferSubData, "glBufferSubData", "glBufferSubDataARB");
    buffersAvailable = buffers;
    LoadOne(BlitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
    LoadOne(MultiDrawElements, "glMultiDrawElements", "glMultiDrawElementsEXT");
    return ok;
}

}  // namespace gfx::detail
