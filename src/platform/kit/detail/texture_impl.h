#pragma once
// The texture record, shared by the kit's model side (texture.cpp) and its
// drawing side (draw/texture_surface.cpp).

#include <memory>
#include <string>

#include "platform/kit/image.h"
#include "platform/kit/texture.h"

namespace kit::detail
{
// What the drawing side keeps of a texture on the device; released with the texture.
struct TextureDeviceCopy
{
    virtual ~TextureDeviceCopy() = default;
};
}  // namespace kit::detail

namespace kit
{
struct Texture
{
    std::string key;
    std::string name;
    Image image;
    int refs = 1;
    bool mipmapped = false;
    std::unique_ptr<detail::TextureDeviceCopy> deviceCopy;  // null until first drawn
};
}  // namespace kit
