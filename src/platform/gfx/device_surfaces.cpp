// The drawing device: texture surfaces, their mip chains and the frame surface.
#include "platform/gfx/device.h"

#include <SDL.h>

#include <algorithm>

#include "platform/gfx/detail/device_impl.h"

namespace gfx
{
namespace
{
struct GlTexFormat
{
    GLint internal;
    GLenum format;
    GLenum type;
    int bytes;
};

bool TexFormatOf(const PixelFormat& f, GlTexFormat& out)
{
    if (f == PixelFormat::Rgb565())
        out = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    else if (f == PixelFormat::Argb1555())
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    else if (f == PixelFormat::Argb4444())
        out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    else if (f == PixelFormat::Argb8888())
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
    else
        return false;
    return true;
}
}  // namespace

void Device::EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const
{
    const PixelFormat formats[] = {PixelFormat::Rgb565(), PixelFormat::Argb1555(), PixelFormat::Argb4444()};
    for (const auto& f : formats)
        if (!callback(f)) return;
}

SurfacePtr Device::CreateSurface(const SurfaceDesc& desc)
{
    GlTexFormat tf;
    if (!TexFormatOf(desc.format, tf)) return nullptr;
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 4096 || desc.height > 4096) return nullptr;
    int levels = 1;
    if (desc.caps & Caps::Mipmap)
    {
        levels = desc.mipCount;
        int maxLevels = 1;
        for (int w = desc.width, h = desc.height; w > 1 || h > 1;
             w = std::max(1, w / 2), h = std::max(1, h / 2))
            ++maxLevels;
        if (levels < 1 || levels > maxLevels) return nullptr;
    }
    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.context);
    auto* top = new Surface();
    Surface* level = top;
    int w = desc.width, h = desc.height;
    for (int i = 0; i < levels; ++i)
    {
        level->device_ = this;
        level->top_ = top;
        level->level_ = i;
        level->desc_ = desc;
        level->desc_.width = w;
        level->desc_.height = h;
        level->desc_.pitch = w * tf.bytes;
        level->desc_.mipCount = levels - i;
        level->pixels_.assign(static_cast<std::size_t>(level->desc_.pitch) * h, 0);
        if (i + 1 < levels)
        {
            level->next_.reset(new Surface());
            level = level->next_.get();
        }
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    glGenTextures(1, &top->texture_);
    glBindTexture(GL_TEXTURE_2D, top->texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    for (Surface* l = top; l; l = l->next_.get())
        glTexImage2D(GL_TEXTURE_2D, l->level_, tf.internal, l->desc_.width, l->desc_.height, 0, tf.format,
                     tf.type, l->pixels_.data());
    top->levelsUploaded_ = levels;
    ++textureGeneration_;
    im.cache.ForgetBindings();
    im.surfaces.push_back(top);
    return SurfacePtr(top);
}

Surface* Device::GetRenderTarget()
{
    if (failRenderTarget_) return nullptr;
    return impl_->renderTarget.get();
}

void Device::Forget(Surface* surface)
{
    // A gathered draw may still sample it.
    Flush();
    auto& v = impl_->surfaces;
    v.erase(std::remove(v.begin(), v.end(), surface), v.end());
    for (auto& t : textures_)
        if (t == surface)
        {
            t = nullptr;
            ++stateVersion_;
        }
    if (surface->texture_)
    {
        ++textureGeneration_;
        SDL_GL_MakeCurrent(impl_->window, impl_->context);
        glDeleteTextures(1, &surface->texture_);
        surface->texture_ = 0;
        // GL unbinds a deleted texture, and may hand its name out again.
        impl_->cache.ForgetBindings();
    }
}

Surface::~Surface() = default;

int Surface::Release()
{
    if (top_ != this)  // a mip level lives as long as its chain
        return top_ ? top_->Release() : 0;
    const int left = --refs_;
    if (left <= 0)
    {
        if (renderTarget_) return 0;  // the device owns its frame surface
        if (device_) device_->Forget(this);
        delete this;
        return 0;
    }
    return left;
}

SurfaceDesc Surface::GetSurfaceDesc() const
{
    return desc_;
}

Device* Surface::Factory() const
{
    return device_ && !device_->FactoryFailure() ? device_ : nullptr;
}

unsigned Surface::TextureName() const
{
    return top_ ? top_->texture_ : 0;
}

void* Surface::Lock(int* pitch)
{
    if (locked_) return nullptr;
    if (renderTarget_)
    {
        if (!device_) return nullptr;
        Image frame;
        if (!device_->ReadBack(frame)) return nullptr;
        pixels_.resize(frame.rgba.size());
        // Frame words are ARGB: bytes B G R A in memory.
        for (std::size_t i = 0; i < frame.rgba.size(); i += 4)
        {
            pixels_[i] = frame.rgba[i + 2];
            pixels_[i + 1] = frame.rgba[i + 1];
            pixels_[i + 2] = frame.rgba[i];
            pixels_[i + 3] = 255;
        }
    }
    locked_ = true;
    if (pitch) *pitch = desc_.pitch;
    return pixels_.data();
}

void Surface::Unlock()
{
    if (!locked_) return;
    locked_ = false;
    if (renderTarget_ || !device_ || !top_ || !top_->texture_) return;
    GlTexFormat tf;
    if (!TexFormatOf(desc_.format, tf)) return;
    // Gathered draws sample what the texture held when they were asked for.
    device_->Flush();
    ++device_->textureGeneration_;
    SDL_GL_MakeCurrent(device_->impl_->window, device_->impl_->context);
    glBindTexture(GL_TEXTURE_2D, top_->texture_);
    device_->impl_->cache.ForgetBindings();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level_, tf.internal, desc_.width, desc_.height, 0, tf.format, tf.type,
                 pixels_.data());
}

}  // namespace gfx
