#include "platform/kit/texture.h"

#include <algorithm>
#include <map>

#include "platform/gfx/device.h"
#include "platform/kit/engine.h"
#include "platform/sys/diag.h"

namespace kit
{

struct Texture
{
    std::string key;
    std::string name;
    Image image;
    int refs = 1;
    bool mipmapped = false;
    gfx::SurfacePtr surface;
    const gfx::Device* surfaceDevice = nullptr;
};

namespace
{
struct Dictionary
{
    std::map<std::string, Texture*> byKey;
    bool mipmapping = false;
    bool autoMipmapping = false;
};

Dictionary& Dict()
{
    static Dictionary d;
    return d;
}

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
                        const int sx = std::min(x * 2 + dx, src.width - 1),
                                  sy = std::min(y * 2 + dy, src.height - 1);
                        sum += src.Pixel(sx, sy)[c];
                    }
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

Texture* TextureRead(std::string_view name, std::string_view maskName)
{
    if (name.empty()) return nullptr;
    Dictionary& dict = Dict();
    const std::string key = std::string(name) + '\n' + std::string(maskName);
    if (auto it = dict.byKey.find(key); it != dict.byKey.end())
    {
        ++it->second->refs;
        return it->second;
    }
    Image img;
    if (!ImageReadByName(name, img)) return nullptr;
    if (!maskName.empty())
    {
        Image mask;
        if (!ImageReadByName(maskName, mask)) return nullptr;
        if (mask.width != img.width || mask.height != img.height)
        {
            sys::DebugOut("TextureRead() - mask " + std::string(maskName) + " does not match the size of " +
                          std::string(name) + "\n");
            return nullptr;
        }
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
            {
                const std::uint8_t* m = mask.Pixel(x, y);
                img.Pixel(x, y)[3] = static_cast<std::uint8_t>((m[0] + m[1] + m[2] + 1) / 3);
            }
    }
    auto* t = new Texture();
    t->key = key;
    t->name = std::string(name);
    t->image = std::move(img);
    t->mipmapped = dict.mipmapping;
    dict.byKey[key] = t;
    return t;
}

Texture* TextureReadColourKeyed(std::string_view name)
{
    if (name.empty()) return nullptr;
    Dictionary& dict = Dict();
    const std::string key = std::string(name) + "\nkey";
    if (auto it = dict.byKey.find(key); it != dict.byKey.end())
    {
        ++it->second->refs;
        return it->second;
    }
    Image img;
    if (!ImageReadByName(name, img)) return nullptr;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
        {
            std::uint8_t* p = img.Pixel(x, y);
            p[3] = p[0] < 8 && p[1] < 8 && p[2] < 8 ? 0 : 255;
        }
    auto* t = new Texture();
    t->key = key;
    t->name = std::string(name);
    t->image = std::move(img);
    t->mipmapped = dict.mipmapping;
    dict.byKey[key] = t;
    return t;
}

void TextureAddRef(Texture* texture)
{
    if (texture) ++texture->refs;
}

int TextureDestroy(Texture* texture)
{
    if (!texture) return 0;
    if (--texture->refs > 0) return texture->refs;
    Dict().byKey.erase(texture->key);
    delete texture;
    return 0;
}

int TextureRefCount(const Texture* t)
{
    return t ? t->refs : 0;
}

const std::string& TextureName(const Texture* t)
{
    static const std::string none;
    return t ? t->name : none;
}

const Image& TextureImage(const Texture* t)
{
    static const Image none;
    return t ? t->image : none;
}

gfx::Surface* TextureSurface(Texture* t)
{
    gfx::Device* d = GetDevice();
    if (!t || !d) return nullptr;
    if (t->surface && t->surfaceDevice == d && t->surface->TextureName() != 0) return t->surface.get();
    gfx::SurfaceDesc desc;
    desc.width = t->image.width;
    desc.height = t->image.height;
    desc.format = gfx::PixelFormat::Argb8888();
    int levels = 1;
    if (t->mipmapped)
    {
        for (int w = desc.width, h = desc.height; w > 1 || h > 1;
             w = std::max(1, w / 2), h = std::max(1, h / 2))
            ++levels;
        desc.caps |= gfx::Caps::Mipmap;
        desc.mipCount = levels;
    }
    t->surface = d->CreateSurface(desc);
    t->surfaceDevice = d;
    if (!t->surface) return nullptr;
    Image level = t->image;
    for (gfx::Surface* s = t->surface.get(); s; s = s->GetAttachedSurface())
    {
        Upload(*s, level);
        if (s->GetAttachedSurface()) level = Halve(level);
    }
    return t->surface.get();
}

void TextureSetMipmapping(bool on)
{
    Dict().mipmapping = on;
}
bool TextureGetMipmapping()
{
    return Dict().mipmapping;
}
void TextureSetAutoMipmapping(bool on)
{
    Dict().autoMipmapping = on;
}
bool TextureGetAutoMipmapping()
{
    return Dict().autoMipmapping;
}
int TextureCount()
{
    return static_cast<int>(Dict().byKey.size());
}

}  // namespace kit
