#pragma once
// Textures read by name through the image search path, with an optional mask
// image whose grey level (the mean of red, green and blue) becomes the alpha.
// Textures are shared by the name as requested (name + mask): reading the
// same name again returns the same texture with one more reference.
// Pixels stay in memory; the device surface is made when first drawn
// (TextureSurface, render.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/image.h"

namespace kit
{

struct Texture;

// Null when the image (or a named mask) cannot be found or read.
Texture* TextureRead(std::string_view name, std::string_view maskName = {});
// The same with a colour key in place of a mask: a pixel that is black at 16
// bits (red, green and blue each below 8) gets alpha 0, every other 255.
Texture* TextureReadColourKeyed(std::string_view name);
void TextureAddRef(Texture* texture);
// Drops one reference; the texture is gone at zero. Returns the references left.
int TextureDestroy(Texture* texture);
int TextureRefCount(const Texture* texture);
const std::string& TextureName(const Texture* texture);
const Image& TextureImage(const Texture* texture);
// Global switches for textures read afterwards.
void TextureSetMipmapping(bool on);
bool TextureGetMipmapping();
void TextureSetAutoMipmapping(bool on);
bool TextureGetAutoMipmapping();
// Textures alive (tests).
int TextureCount();

}  // namespace kit
