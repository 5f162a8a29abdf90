#pragma once
// 2D textures from 24-bit BMP files: whole pictures (with an optional MASK
// picture for alpha, _MIP<n> pictures for mip levels and a texture stage) and
// rectangles cut from a picture (screen-bitmap tiles, font glyphs). Every
// texture is a 16-bit managed surface in one of the device's three 16-bit
// formats, shared by the path it was found under (plus its format bits).
//
// Errors: the loaders return null and leave nothing behind; a missing mask or
// missing mip files only drop those flags. Main thread only; the two shared
// 1024 x 768 pixel buffers make loads non-reentrant.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "util/object.h"

namespace HB_Util
{

struct TileSize
{
    std::int32_t width = 0, height = 0;
};
struct TileRect
{
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

namespace TextureFlags
{
enum : std::uint32_t
{
    Plain = 0x2,  // no effect in the loader
    Mask = 0x4,
    ColorKey = 0x8,
    Mips = 0x40,
    Stage1 = 0x80,
    Stage2 = 0x100,
    WhiteAlpha = 0x1000
};
}

class Texture : public Object
{
public:
    static const ClassDescriptor ClassInfo;
    const ClassDescriptor* GetClass() const override { return &ClassInfo; }
    ~Texture() override;

    // The texture of a whole file, shared. The caller takes the first reference
    // (hold it in a RefPtr).
    static Texture* Load(const std::string& name, std::uint32_t flags);
    // A texture of `size` holding `rect` (x1, y1 exclusive) of the file in its
    // top-left corner; the rest of the surface is 0. Shared by tile name. The
    // rectangle must lie inside the picture and the size be 1..1024.
    static Texture* LoadTile(const std::string& name, TileSize size, TileRect rect, std::uint32_t flags);
    // One texture holding many rectangles of a picture (a font's glyphs), so
    // that they all draw from one texture. Each rectangle gets a border of one
    // texel holding what its own power-of-two tile (LoadTile's layout: the
    // rectangle in the top-left corner, the rest 0, repeating) holds beside it,
    // so filtering at its edges samples what it sampled from a tile of its own.
    // `placed` receives each rectangle's place in the texture (x1, y1
    // exclusive). Not shared. Null (and `placed` empty) when the picture cannot
    // be read, a rectangle does not lie inside it, or they do not fit 1024 x 1024.
    static Texture* LoadAtlas(const std::string& name, const std::vector<TileRect>& rects,
                              std::vector<TileRect>& placed, std::uint32_t flags);
    // Asks the display device to drop every managed texture (they come back on
    // use); nothing before there is a device. On activation and at a battle's end.
    static void EvictManagedTextures();
    // How many evictions reached a device since program start (tests).
    static std::uint32_t EvictionCount();

    // The name as found (as given, then the folders), replacing `name`. Load
    // uses the detail setting's folder list; LocateTile always the full one.
    static bool Locate(std::string& name);
    static bool LocateTile(std::string& name);
    // The picture's size through a cache of successful reads.
    static bool GetImageSize(const std::string& name, std::int32_t& width, std::int32_t& height);
    // Reads a 24-bit BMP into 0x00RRGGBB words, top row first. False (buffer
    // untouched beyond its old contents) for anything but a whole, uncompressed
    // 24-bit picture of 1..1024 x 1..768.
    static bool ReadBmp(const std::string& path, std::int32_t& width, std::int32_t& height,
                        std::vector<std::uint32_t>& buffer);
    // Read the file into the shared image (or mask) buffer, unless the buffer
    // already holds that path. A failed read leaves the buffer as it was.
    static bool ReadImage(const std::string& path, std::int32_t& width, std::int32_t& height);
    static bool ReadMask(const std::string& path, std::int32_t& width, std::int32_t& height);
    static std::string MaskFileName(const std::string& path);
    static std::string MipFileName(const std::string& path, int level);
    static std::string TileName(const std::string& path, const TileRect& rect);
    static int CountMipFiles(const std::string& path);
    // Writes the image buffer (the rectangle, or the surface's size for x1 = -1)
    // into the surface in its 16-bit format.
    // `opaque` (when given) tells whether every texel copied from the picture
    // came out with full alpha.
    static bool Upload(gfx::Surface* surface, std::uint32_t flags, const TileRect& rect, int pitch,
                       bool* opaque = nullptr);
    // The whole image buffer into this texture's own surface with its own flags.
    bool UploadImage(int pitch);

    // The opaque, one-bit-alpha and alpha formats taken from the device (zero
    // until the first load).
    static const gfx::PixelFormat& OpaqueFormat();
    static const gfx::PixelFormat& OneBitAlphaFormat();
    static const gfx::PixelFormat& AlphaFormat();
    // Forgets the formats, buffers, size cache and pictures read ahead (tests;
    // textures still alive stay valid but are no longer found).
    static void ResetLoader();

    // Decodes these pictures (found as LocateTile finds them) on a helper
    // thread, so that the screen showing them first finds them decoded: each
    // serves the first read of its file once; a read that comes first reads
    // the file itself, and one that meets the helper on it waits for it.
    // Replaces any earlier batch.
    static void ReadAhead(std::vector<std::string> names);
    // Waits until the helper is done (the pictures stay until read).
    static void WaitForReadAhead();
    // Waits for the helper and drops the pictures that no read took.
    static void DropReadAhead();

    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    gfx::SurfacePtr surface;
    std::uint32_t flags = 0;
    // A tile (LoadTile) whose every texel from the picture has full alpha: drawn
    // at full alpha with point sampling, it covers whatever lies beneath.
    bool opaque = false;

private:
    Texture() = default;
    std::uint32_t formatKey_ = 0;  // the format bits asked for: part of the sharing key
    static Texture* FindShared(const std::string& name, std::uint32_t formatKey);
};

}  // namespace HB_Util
