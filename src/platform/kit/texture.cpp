#include "platform/kit/texture.h"

#include <algorithm>
#include <map>

#include "platform/kit/detail/texture_impl.h"
#include "platform/sys/diag.h"

namespace kit
{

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
