#pragma once
// The environment's own 16-bit textures on the drawing device (land textures
// streamed from the world file, tiles of screen bitmaps), the texture search
// folders shared with the kit's image reader, the 24-bit BMP reader and the
// screenshot writer.
//
// Without a device nothing is created: MakeTextureFromArray returns null and
// ReadFromStream skips the texture's bytes, so a world loads headless.
// Textures are reference counted; the manager frees what is still held when
// it goes (one debug line per outstanding reference).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"

namespace gfx
{
class Device;
}
class FileStream;

namespace TextureFlags
{
enum : std::uint32_t
{
    MultiBitAlpha = 4,
    ColourKey = 8,
    AlphaFromRed = 4096
};
}

class TextureManager;

struct ManagedTexture
{
    std::uint8_t keepsCopy = 0;
    std::uint8_t copyTaken = 0;
    std::vector<std::uint16_t> systemCopy;
    ManagedTexture* next = nullptr;
    ManagedTexture* previous = nullptr;
    gfx::SurfaceDesc desc;
    gfx::Surface* surface = nullptr;  // one reference held
    std::int32_t refCount = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t pitch = -1;  // in pixels, after the first lock
    std::string name;
    std::uint32_t flags = 0;
    std::int32_t redWidth = 0, redShift = 0, greenWidth = 0, greenShift = 0, blueWidth = 0, blueShift = 0;

    // The pixels of the whole surface for writing (rows `pitch` pixels apart), or null.
    std::uint16_t* Lock();
    void Unlock();
    void CopyToSystemMemory();
};

class TextureManager
{
public:
    static constexpr int kMaxStreamPixels = 32768;

    TextureManager();
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Keeps the device and picks its 16-bit formats: the last opaque, the last
    // one-bit-alpha and the last multi-bit-alpha format it offers. Null detaches.
    void SetDevice(gfx::Device* device);
    // The format choice over a list as a device would offer it (SetDevice uses it).
    void ChooseFormats(const std::vector<gfx::PixelFormat>& offered);
    gfx::Device* Device() const { return device_; }
    bool HasDevice() const { return device_ != nullptr; }

    // A new texture filled from 0x00RRGGBB pixels (rows `stride` apart; outside
    // the copy window black). Null without a device or when no surface is made.
    ManagedTexture* MakeTextureFromArray(const std::uint32_t* pixels, int stride, int width, int height,
                                         int copyWidth, int copyHeight, std::uint32_t flags);
    // One texture in stream form (int32 w, int32 h, w*h RGB565), all of it before
    // `limit`. `ok` false when the sizes are outside 1..32768 pixels or past the
    // limit (the stream is then not moved past the header). Without a device the
    // pixels are skipped and the result is null with `ok` true.
    ManagedTexture* ReadFromStream(FileStream& stream, std::int64_t limit, bool* ok = nullptr);
    // False for null; frees the texture when its last reference goes.
    bool Release(ManagedTexture* texture);

    std::int32_t TextureCount() const { return count_; }
    std::int32_t TextureBytes() const { return bytes_; }
    ManagedTexture* First() const { return head_; }
    const gfx::PixelFormat& OpaqueFormat() const { return opaque_; }
    const gfx::PixelFormat& OneBitAlphaFormat() const { return oneBit_; }
    const gfx::PixelFormat& MultiBitAlphaFormat() const { return multiBit_; }

    // Writes the top-left 640 x 480 (at most) of a surface as a 24-bit BMP,
    // reading the surface in its own format. False when nothing was written.
    static bool SaveScreenshot(gfx::Surface* surface, const std::string& path);

private:
    ManagedTexture* Link(gfx::SurfacePtr surface, int width, int height, const char* name,
                         std::uint32_t flags);
    bool FillTextureSurface(const std::uint32_t* pixels, ManagedTexture& texture, int stride, int copyWidth,
                            int copyHeight);

    ManagedTexture* head_ = nullptr;
    gfx::Device* device_ = nullptr;
    gfx::PixelFormat multiBit_, oneBit_, opaque_;
    std::int32_t count_ = 0;
    std::int32_t bytes_ = 0;
    std::uint8_t deviceAttached_ = 0;
};

// Search folders: level 1 high detail ("textures\..."), 0 low ("textureslr\...");
// other levels keep the folders. Both re-apply the kit's image search path.
void SetTextureResolution(int level);
// The level of the options record's full-detail choice (nothing without options); the
// program applies it once the game data are loaded, so the saved level holds from the start.
void ApplyTextureDetailOption();
void ApplyTextureSearchPath();
// The nine slots joined with ';' (the last, empty slot ends the text after a ';').
std::string TextureSearchPath();
const std::string& TextureSearchFolder(int slot);
// The bare name, then each folder + name, until one opens; false for an empty name.
bool FindFile(const std::string& name, std::string& path);
// Each folder + name in order (the bare name last, through the empty slot); caller closes.
std::FILE* OpenTextureFile(const std::string& name);

// 24-bit BMP as 0x00RRGGBB, top row first. Images up to 128 x 128 land in the
// shared scratch buffer unless `newArray`; larger ones in a new array freed
// with FreeBmpPixels. Null (sizes 0) for anything but an uncompressed 24-bit
// BMP of 1..1024 pixels wide whose pixels are all in the file.
std::uint32_t* ReadBmp24(const std::string& path, bool newArray, int& width, int& height);
void FreeBmpPixels(std::uint32_t* pixels);
bool IsBmpScratchBuffer(const std::uint32_t* pixels);
