/*
 * Gives a texture its device surface on demand and keeps it in the texture, so later calls with
 * the same device return it without an upload. On a miss, TextureSurface creates a surface with
 * its mip levels, then walks the chain, copying the current image into each level with Upload and
 * shrinking it with Halve for the next.
 */
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/kit/detail/texture_impl.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"

namespace kit
{
namespace
{
// The only device copy the kit makes: every TextureDeviceCopy is one of these.
struct SurfaceCopy : detail::TextureDeviceCopy
{
    gfx::SurfacePtr surface;
    const gfx::Device* device = nullptr;
};

// Fills one mip level from the image by 2 x 2 box filtering of the level above.
Image Halve(const Image& src)
{
    Image dst;
    dst.width = std::max(1, src.width / 2);
    dst.height = std::max(1, src.height / 2);
    dst.rgba.resize(static_cast<std::size_t>(dst.width) * dst.height * 4);
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        // A source side of 1 has no second texel, so the index is clamped and the
                        // same texel counts twice: a 4 x 1 image halves to 2 x 1.
                        const int sx = std::min(x * 2 + dx, src.width - 1),
                                  sy = std::min(y * 2 + dy, src.height - 1);
                        sum += src.Pixel(sx, sy)[c];
                    }
                // Adding 2 rounds to nearest: texels 0, 0, 1, 1 sum to 2 and give 1, not 0.
                dst.Pixel(x, y)[c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return dst;
}

void Upload(gfx::Surface& level, const Image& img)
{
    int pitch = 0;
    auto* p = static_cast<std::uint8_t*>(level.Lock(&pitch));
    if (!p) return;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
        {
            const std::uint8_t* s = img.Pixel(x, y);
            std::uint8_t* d = p + static_cast<std::size_t>(y) * pitch + x * 4;
            d[0] = s[2];  // ARGB words: B G R A in memory
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    level.Unlock();
}
}  // namespace

gfx::Surface* TextureSurface(Texture* t)
{
    gfx::Device* d = GetDevice();
    if (!t || !d) return nullptr;
    auto* copy = static_cast<SurfaceCopy*>(t->deviceCopy.get());
    // A copy made for another device, or one whose texture name is 0, is built again in the same
    // SurfaceCopy.
    if (copy && copy->device == d && copy->surface && copy->surface->TextureName() != 0)
        return copy->surface.get();
    if (!copy)
    {
        t->deviceCopy = std::make_unique<SurfaceCopy>();
        copy = static_cast<SurfaceCopy*>(t->deviceCopy.get());
    }
    gfx::SurfaceDesc desc;
    desc.width = t->image.width;
    desc.height = t->image.height;
    desc.format = gfx::PixelFormat::Argb8888();
    int levels = 1;
    if (t->mipmapped)
    {
        // Counts levels down to 1 x 1, halving as Halve does: 8 x 2, 4 x 1, 2 x 1, 1 x 1 gives 4.
        for (int w = desc.width, h = desc.height; w > 1 || h > 1;
             w = std::max(1, w / 2), h = std::max(1, h / 2))
            ++levels;
        desc.caps |= gfx::Caps::Mipmap;
        desc.mipCount = levels;
    }
    copy->surface = d->CreateSurface(desc);
    copy->device = d;
    if (!copy->surface) return nullptr;
    Image level = t->image;
    for (gfx::Surface* s = copy->surface.get(); s; s = s->GetAttachedSurface())
    {
        Upload(*s, level);
        if (s->GetAttachedSurface()) level = Halve(level);
    }
    return copy->surface.get();
}

}  // namespace kit
