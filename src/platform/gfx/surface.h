#pragma once
// Texture surfaces: a CPU copy in a 16-bit (or 32-bit) pixel format, locked
// for writing and uploaded bit for bit on unlock. Reference counted: the
// creator holds one reference; Release drops one and frees at zero.

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx
{

class Device;

namespace PixelFlags
{
enum : std::uint32_t
{
    AlphaPixels = 0x1,
    Rgb = 0x40,
    FourCC = 0x4,
    Luminance = 0x20000,
    BumpLuminance = 0x40000,
    BumpDuDv = 0x80000
};
}

struct PixelFormat
{
    std::uint32_t flags = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;

    static PixelFormat Rgb565() { return {PixelFlags::Rgb, 16, 0xF800, 0x07E0, 0x001F, 0}; }
    static PixelFormat Argb1555()
    {
        return {PixelFlags::Rgb | PixelFlags::AlphaPixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
    }
    static PixelFormat Argb4444()
    {
        return {PixelFlags::Rgb | PixelFlags::AlphaPixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    }
    static PixelFormat Argb8888()
    {
        return {
            PixelFlags::Rgb | PixelFlags::AlphaPixels, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    }
    bool operator==(const PixelFormat&) const = default;
};

namespace Caps
{
enum : std::uint32_t
{
    Texture = 0x1000,
    TextureManage = 0x10,
    Mipmap = 0x400000,
    Complex = 0x8
};
}

struct SurfaceDesc
{
    int width = 0, height = 0;
    PixelFormat format;
    std::uint32_t caps = Caps::Texture | Caps::TextureManage;
    int mipCount = 1;  // used with Caps::Mipmap; levels halve (floored, at least 1)
    int textureStage = 0;
    int pitch = 0;  // filled by GetSurfaceDesc
};

class Surface
{
public:
    void AddRef() { ++refs_; }
    // Drops a reference; the surface is gone when the result is 0.
    int Release();

    SurfaceDesc GetSurfaceDesc() const;
    // The whole level for writing: pointer and byte pitch into the CPU copy.
    // Null when already locked. A lock of the frame surface reads the frame.
    void* Lock(int* pitch);
    // Uploads the level to the device.
    void Unlock();
    // The next mip level (not a new reference), or null at the end of the chain.
    Surface* GetAttachedSurface() { return next_.get(); }

    bool IsRenderTarget() const { return renderTarget_; }
    // The device that made the surface (the surface factory), or null when the
    // device is gone or a test asked for the failure path.
    Device* Factory() const;
    // Device-side texture name (0 when not uploaded); used by the device only.
    unsigned TextureName() const;

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

private:
    friend class Device;
    Surface() = default;

    Device* device_ = nullptr;
    Surface* top_ = nullptr;  // the level holding the GL texture
    int level_ = 0;
    int refs_ = 1;
    SurfaceDesc desc_;
    std::vector<std::uint8_t> pixels_;
    std::unique_ptr<Surface> next_;
    bool locked_ = false;
    bool renderTarget_ = false;
    unsigned texture_ = 0;
    int levelsUploaded_ = 0;
    // Sampler parameters last set on the texture (the stage's filter is applied per draw).
    std::uint32_t appliedSampler_ = 0xFFFFFFFF;
};

// Owns one reference; Release on destruction.
struct SurfaceRelease
{
    void operator()(Surface* s) const
    {
        if (s) s->Release();
    }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceRelease>;

}  // namespace gfx
