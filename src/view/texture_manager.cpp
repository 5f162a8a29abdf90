/*
 * Creates and tracks reference-counted textures on a drawing device, and reads and writes the
 * images around them. SetDevice has to come before textures can be made, since it picks the
 * surface formats; pixel arrays and stream records are then converted to the surface's own channel
 * layout and linked into the manager's list until Release drops them. The search folders are
 * file-wide, not per manager, and SetTextureResolution passes them on to the kit's image reader.
 * One scratch buffer serves both the BMP reader and the stream reader, so an image left there
 * lasts only until the next use.
 */
#include "view/texture_manager.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/image.h"
#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "util/options.h"

namespace
{
constexpr int kSlots = 9;
constexpr int kScratchSide = 128;
constexpr int kMaxBmpWidth = 1024;

std::array<std::string, kSlots> TextureSearchFolders;
// Holds 65536 bytes, exactly the largest pixel block ReadFromStream accepts (kMaxStreamPixels at
// two bytes each). Shrinking one without the other would let a stream texture overrun the buffer.
std::uint32_t scratch[kScratchSide * kScratchSide];

struct Channel
{
    int width = 0, shift = 0;
};

// Shift is the lowest set bit and width the number of set bits, so the mask must be one unbroken
// run. 0xF800 gives shift 11 and width 5; an empty mask gives width 0, which Place and Expand
// treat as a missing channel.
Channel MaskChannel(std::uint32_t mask, int bits)
{
    Channel c;
    bool found = false;
    for (int b = 0; b < bits; ++b)
        if (mask & (1u << b))
        {
            if (!found) c.shift = b;
            found = true;
            ++c.width;
        }
    return c;
}

// Keeps the top bits of an 8-bit value: 0xFF in a channel of width 5 and shift 11 becomes 31 <<
// 11, or 0xF800.
std::uint32_t Place(std::uint32_t byte, const Channel& c)
{
    if (c.width == 0) return 0;
    const int w = std::min(c.width, 8);
    return (byte >> (8 - w)) << c.shift;
}

void Put(std::uint8_t* row, int x, int bits, std::uint32_t value)
{
    if (bits == 32)
        std::memcpy(row + x * 4, &value, 4);
    else
    {
        const std::uint16_t v = static_cast<std::uint16_t>(value);
        std::memcpy(row + x * 2, &v, 2);
    }
}

std::uint32_t GetWord(const std::uint8_t* row, int x, int bits)
{
    if (bits == 32)
    {
        std::uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v;
    }
    std::uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
}

std::uint8_t Expand(std::uint32_t word, const Channel& c)
{
    if (c.width == 0) return 0;
    std::uint32_t v = (word >> c.shift) & ((1u << c.width) - 1);
    if (c.width >= 8) return static_cast<std::uint8_t>(v >> (c.width - 8));
    // Widen by repeating the top bits, so full channels stay 255.
    std::uint32_t out = 0;
    // For a width of 5 the loop runs twice and yields 10 bits, and the shift below drops 2 of
    // them: 31 becomes 1023 and then 255, 16 becomes 528 and then 132.
    for (int have = 0; have < 8; have += c.width) out = (out << c.width) | v;
    return static_cast<std::uint8_t>(out >> (((8 + c.width - 1) / c.width) * c.width - 8));
}

void PutLe16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutLe32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    PutLe16(b, static_cast<std::uint16_t>(v));
    PutLe16(b, static_cast<std::uint16_t>(v >> 16));
}
std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
}  // namespace

// --- ManagedTexture ---

std::uint16_t* ManagedTexture::Lock()
{
    if (!surface) return nullptr;
    int bytePitch = 0;
    void* p = surface->Lock(&bytePitch);
    desc = surface->GetSurfaceDesc();
    // The surface reports its pitch in bytes, but callers step a 16-bit pointer: 1024 bytes are
    // 512 pixels.
    pitch = bytePitch / 2;
    return static_cast<std::uint16_t*>(p);
}

void ManagedTexture::Unlock()
{
    if (surface) surface->Unlock();
}

void ManagedTexture::CopyToSystemMemory()
{
    // Zeroed first, so a failed lock or a surface that isn't 16-bit leaves a black copy of the
    // right size; copyTaken is set even then.
    systemCopy.assign(static_cast<std::size_t>(width) * height, 0);
    if (std::uint16_t* p = Lock())
    {
        // Rows are copied one at a time because the surface pitch can exceed the width, while the
        // copy is packed.
        if (desc.format.bitCount == 16)
            for (int y = 0; y < height; ++y)
                std::memcpy(&systemCopy[static_cast<std::size_t>(y) * width],
                            p + static_cast<std::size_t>(y) * pitch, static_cast<std::size_t>(width) * 2);
        Unlock();
    }
    copyTaken = 1;
}

// --- TextureManager ---

TextureManager::TextureManager()
{
    // Also resets the file-wide search folders to high detail, so a manager built after
    // ApplyTextureDetailOption undoes a low-detail choice.
    SetTextureResolution(1);
}

TextureManager::~TextureManager()
{
    while (head_)
    {
        // Release drops one reference, so the same texture stays at the head until its count runs
        // out. The line is built first because the last Release deletes the name with the texture.
        sys::DebugOut("TextureManager Destructor: Warning, cleaning up unreleased texture: " + head_->name +
                      "\n");
        Release(head_);
    }
}

void TextureManager::SetDevice(gfx::Device* device)
{
    device_ = device;
    deviceAttached_ = 0;
    std::vector<gfx::PixelFormat> offered;
    if (device_)
        device_->EnumTextureFormats(
            [&offered](const gfx::PixelFormat& f)
            {
                offered.push_back(f);
                return true;
            });
    ChooseFormats(offered);
    deviceAttached_ = device_ ? 1 : 0;
}

void TextureManager::ChooseFormats(const std::vector<gfx::PixelFormat>& offered)
{
    multiBit_ = oneBit_ = opaque_ = gfx::PixelFormat{};
    for (const gfx::PixelFormat& f : offered)
    {
        using namespace gfx::PixelFlags;
        if (f.flags & (Luminance | BumpLuminance | BumpDuDv | FourCC)) continue;
        if (f.bitCount != 16) continue;
        // An alpha mask of one bit, such as 0x8000, marks the one-bit kind; other alpha masks,
        // such as 0xF000, count as multi-bit.
        if (!(f.flags & AlphaPixels))
            opaque_ = f;
        else if (MaskChannel(f.alphaMask, 32).width == 1)
            oneBit_ = f;
        else
            multiBit_ = f;
    }
    // A kind the device does not offer falls back to a neighbour, so a texture is still made.
    if (!oneBit_.bitCount) oneBit_ = multiBit_.bitCount ? multiBit_ : opaque_;
    // The order matters: oneBit_ is settled first and the other two borrow from it. If only an
    // opaque format is offered, oneBit_ takes it and multiBit_ gets it from there. If no format
    // qualifies, all three keep a bit count of 0.
    if (!multiBit_.bitCount) multiBit_ = oneBit_;
    if (!opaque_.bitCount) opaque_ = oneBit_;
}

ManagedTexture* TextureManager::Link(gfx::SurfacePtr surface, int width, int height, const char* name,
                                     std::uint32_t flags)
{
    auto* t = new ManagedTexture;
    t->surface = surface.release();
    t->refCount = 1;
    t->width = width;
    t->height = height;
    t->name = name;
    t->flags = flags;
    t->next = head_;
    if (head_) head_->previous = t;
    head_ = t;
    ++count_;
    // Counts two bytes a pixel whatever the surface format; Release has to subtract the same
    // amount or the total drifts.
    bytes_ += width * height * 2;
    return t;
}

// Returns true both when references remain and when the texture was freed, so the result doesn't
// tell whether the pointer is still valid. The texture is unhooked from its neighbours before its
// surface is released and the object deleted.
bool TextureManager::Release(ManagedTexture* texture)
{
    if (!texture) return false;
    if (--texture->refCount > 0) return true;
    if (texture->previous)
        texture->previous->next = texture->next;
    else if (head_ == texture)
        head_ = texture->next;
    if (texture->next) texture->next->previous = texture->previous;
    if (texture->surface) texture->surface->Release();
    --count_;
    bytes_ -= texture->width * texture->height * 2;
    delete texture;
    return true;
}

// Writes the whole texture, converting 0x00RRGGBB to the surface's own masks. A negative stride or
// copy size means the texture's full width or height, and a larger copy window is clipped to the
// texture. Pixels outside the window are converted as 0, not left as they were.
bool TextureManager::FillTextureSurface(const std::uint32_t* pixels, ManagedTexture& t, int stride,
                                        int copyWidth, int copyHeight)
{
    const gfx::SurfaceDesc d = t.surface->GetSurfaceDesc();
    const int bits = d.format.bitCount == 32 ? 32 : 16;
    const Channel r = MaskChannel(d.format.redMask, bits), g = MaskChannel(d.format.greenMask, bits),
                  b = MaskChannel(d.format.blueMask, bits), a = MaskChannel(d.format.alphaMask, bits);
    if (stride < 0) stride = t.width;
    if (copyWidth < 0) copyWidth = t.width;
    if (copyHeight < 0) copyHeight = t.height;
    copyWidth = std::min(copyWidth, t.width);
    copyHeight = std::min(copyHeight, t.height);
    int pitch = 0;
    auto* base = static_cast<std::uint8_t*>(t.surface->Lock(&pitch));
    if (!base)
    {
        char line[300];
        std::snprintf(line, sizeof line,
                      "TextureManager::Load() - Lock() failed on bitmap file: %s (w,h = %d,%d)\n",
                      t.name.c_str(), d.width, d.height);
        sys::DebugOut(line);
        return false;
    }
    // ColourKey wins over the alpha flags, and alpha comes from red only when MultiBitAlpha and
    // AlphaFromRed are both set. In the remaining cases the pixels get full alpha.
    const bool colourKey = (t.flags & TextureFlags::ColourKey) != 0;
    const bool alphaFromRed =
        !colourKey && (t.flags & (TextureFlags::MultiBitAlpha | TextureFlags::AlphaFromRed)) ==
                          (TextureFlags::MultiBitAlpha | TextureFlags::AlphaFromRed);
    const bool opaqueAlpha = !colourKey && !alphaFromRed;
    const std::uint32_t alphaOnes = a.width ? (((1u << a.width) - 1) << a.shift) : 0;
    for (int y = 0; y < t.height; ++y)
    {
        std::uint8_t* row = base + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < t.width; ++x)
        {
            const std::uint32_t src =
                (x < copyWidth && y < copyHeight) ? pixels[static_cast<std::size_t>(y) * stride + x] : 0;
            const std::uint32_t rb = (src >> 16) & 0xFF, gb = (src >> 8) & 0xFF, bb = src & 0xFF;
            std::uint32_t v;
            // Colour becomes white and the red byte becomes the alpha: red 0x80 in a 4-bit alpha
            // gives 8. Outside the copy window red is 0, so the alpha is 0 too.
            if (alphaFromRed)
                v = Place(0xFF, r) | Place(0xFF, g) | Place(0xFF, b) | Place(rb, a);
            else
            {
                v = Place(rb, r) | Place(gb, g) | Place(bb, b);
                if (colourKey)
                {
                    // The test is on the converted word, so near-black is keyed out along with
                    // black: 0x00070707 loses its low three bits in 5-bit channels, becomes 0 and
                    // gets no alpha bit.
                    if (v && a.width) v |= 1u << a.shift;
                }
                else if (opaqueAlpha)
                    v |= alphaOnes;  // a multi-bit-alpha surface without alpha data is opaque
            }
            Put(row, x, bits, v);
        }
    }
    t.surface->Unlock();
    t.redWidth = r.width;
    t.redShift = r.shift;
    t.greenWidth = g.width;
    t.greenShift = g.shift;
    t.blueWidth = b.width;
    t.blueShift = b.shift;
    return true;
}

ManagedTexture* TextureManager::MakeTextureFromArray(const std::uint32_t* pixels, int stride, int width,
                                                     int height, int copyWidth, int copyHeight,
                                                     std::uint32_t flags)
{
    gfx::SurfacePtr surface;
    if (device_ && pixels && width > 0 && height > 0)
    {
        gfx::SurfaceDesc desc;
        desc.width = width;
        desc.height = height;
        // ColourKey comes before MultiBitAlpha here as in FillTextureSurface; the two orders must
        // agree, or the fill would write alpha for another kind of format.
        desc.format = (flags & TextureFlags::ColourKey)       ? oneBit_
                      : (flags & TextureFlags::MultiBitAlpha) ? multiBit_
                                                              : opaque_;
        desc.textureStage = 0;
        surface = device_->CreateSurface(desc);
    }
    if (!surface)
    {
        char line[120];
        std::snprintf(line, sizeof line, "TextureManager::MakeTextureFromArray() - failed (w,h=%d,%d).\n",
                      width, height);
        sys::DebugOut(line);
        return nullptr;
    }
    ManagedTexture* t = Link(std::move(surface), width, height, "@Made from array", flags);
    FillTextureSurface(pixels, *t, stride, copyWidth, copyHeight);
    return t;
}

ManagedTexture* TextureManager::ReadFromStream(FileStream& stream, std::int64_t limit, bool* ok)
{
    if (ok) *ok = false;
    std::int32_t w = 0, h = 0;
    if (limit - stream.Tell() < 8 || !stream.ReadInt(w) || !stream.ReadInt(h)) return nullptr;
    // Each side is bounded before the product is formed, and together the checks keep the pixels
    // within scratch: 256 x 128 is just allowed, 256 x 129 is refused.
    if (w < 1 || h < 1 || w > kMaxStreamPixels || h > kMaxStreamPixels ||
        static_cast<std::int64_t>(w) * h > kMaxStreamPixels)
        return nullptr;
    const std::int64_t bytes = static_cast<std::int64_t>(w) * h * 2;
    if (bytes > limit - stream.Tell()) return nullptr;
    if (!device_)
    {
        if (!stream.Seek(bytes, 1)) return nullptr;
        if (ok) *ok = true;
        return nullptr;
    }
    auto* src = reinterpret_cast<std::uint16_t*>(scratch);
    if (!stream.Read(src, static_cast<std::size_t>(bytes))) return nullptr;
    // From here the stream stands past the texture, so null with ok true means that no surface was
    // made but the caller can read on.
    if (ok) *ok = true;
    gfx::SurfaceDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = opaque_;
    desc.textureStage = 1;
    gfx::SurfacePtr surface = device_->CreateSurface(desc);
    if (!surface) return nullptr;
    const gfx::SurfaceDesc d = surface->GetSurfaceDesc();
    const int bits = d.format.bitCount == 32 ? 32 : 16;
    const Channel r = MaskChannel(d.format.redMask, 16), g = MaskChannel(d.format.greenMask, 16),
                  b = MaskChannel(d.format.blueMask, 16);
    const std::uint32_t alphaOnes =
        d.format.alphaMask ? (d.format.alphaMask & (bits == 32 ? 0xFFFFFFFFu : 0xFFFFu)) : 0;
    int pitch = 0;
    if (auto* base = static_cast<std::uint8_t*>(surface->Lock(&pitch)))
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Splits RGB565 into 8-bit values for Place to fit to the surface. 0xFFFF gives
                // 0xF8, 0xFC and 0xF8, which become 0xFFFF again on a 565 surface and 0x7FFF on a
                // 555 one. The alpha bits matter when opaque_ had to borrow a format with alpha.
                const std::uint32_t f = src[static_cast<std::size_t>(y) * w + x];
                const std::uint32_t v = Place((f >> 8) & 0xF8, r) | Place((f >> 3) & 0xFC, g) |
                                        Place((f & 0x1F) << 3, b) | alphaOnes;
                Put(base + static_cast<std::size_t>(y) * pitch, x, bits, v);
            }
        surface->Unlock();
    }
    ManagedTexture* t = Link(std::move(surface), w, h, "Load16GeneratedTexture", 0);
    t->keepsCopy = 1;
    // Takes its own lock, so it has to follow the Unlock above, and it needs the surface that Link
    // has just handed over. The copy holds the converted pixels, not the stream's.
    t->CopyToSystemMemory();
    t->redWidth = r.width;
    t->redShift = r.shift;
    t->greenWidth = g.width;
    t->greenShift = g.shift;
    t->blueWidth = b.width;
    t->blueShift = b.shift;
    return t;
}

bool TextureManager::SaveScreenshot(gfx::Surface* surface, const std::string& path)
{
    if (!surface) return false;
    const gfx::SurfaceDesc d = surface->GetSurfaceDesc();
    const int bits = d.format.bitCount == 32 ? 32 : 16;
    const int w = std::min(d.width, 640), h = std::min(d.height, 480);
    if (w <= 0 || h <= 0) return false;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
    const int rowBytes = (w * 3 + 3) & ~3;
    std::vector<std::uint8_t> file;
    file.reserve(54 + static_cast<std::size_t>(rowBytes) * h);
    file.push_back('B');
    file.push_back('M');
    PutLe32(file, static_cast<std::uint32_t>(w * h * 3 + 54));
    PutLe32(file, 0);
    PutLe32(file, 54);
    PutLe32(file, 40);
    PutLe32(file, static_cast<std::uint32_t>(w));
    PutLe32(file, static_cast<std::uint32_t>(h));
    PutLe16(file, 1);
    PutLe16(file, 24);
    for (int i = 0; i < 6; ++i) PutLe32(file, 0);
    int pitch = 0;
    auto* base = static_cast<const std::uint8_t*>(surface->Lock(&pitch));
    if (base)
    {
        const Channel r = MaskChannel(d.format.redMask, bits), g = MaskChannel(d.format.greenMask, bits),
                      b = MaskChannel(d.format.blueMask, bits);
        // A positive height in the header means bottom row first, and each pixel is stored as
        // blue, green, red.
        for (int y = h - 1; y >= 0; --y)
        {
            const std::uint8_t* row = base + static_cast<std::size_t>(y) * pitch;
            for (int x = 0; x < w; ++x)
            {
                const std::uint32_t word = GetWord(row, x, bits);
                file.push_back(Expand(word, b));
                file.push_back(Expand(word, g));
                file.push_back(Expand(word, r));
            }
            for (int p = w * 3; p < rowBytes; ++p) file.push_back(0);
        }
        surface->Unlock();
    }
    return sys::WriteFileReplacing(path, file.data(), file.size());
}

// --- search folders ---

void ApplyTextureDetailOption()
{
    if (current_options) SetTextureResolution(current_options->full_detail_textures ? 1 : 0);
}

void SetTextureResolution(int level)
{
    static const char* const high[8] = {"textures\\",
                                        "textures\\effects\\",
                                        "menus\\",
                                        "textures\\buildings\\",
                                        "textures\\Interface\\",
                                        "textures\\Models\\",
                                        "textures\\Sky\\",
                                        "textures\\Trees\\"};
    static const char* const low[8] = {"textureslr\\",
                                       "textureslr\\effects\\",
                                       "menus\\",
                                       "textureslr\\buildings\\",
                                       "textureslr\\Interface\\",
                                       "textureslr\\Models\\",
                                       "textureslr\\Sky\\",
                                       "textureslr\\Trees\\"};
    // The ninth slot isn't assigned here and stays empty, which makes the searches below try the
    // bare name as well.
    if (level == 0 || level == 1)
        for (int i = 0; i < 8; ++i) TextureSearchFolders[i] = level ? high[i] : low[i];
    ApplyTextureSearchPath();
}

std::string TextureSearchPath()
{
    std::string s;
    for (int i = 0; i < kSlots; ++i)
    {
        if (i) s += ';';
        s += TextureSearchFolders[i];
    }
    return s;
}

const std::string& TextureSearchFolder(int slot)
{
    static const std::string none;
    return slot >= 0 && slot < kSlots ? TextureSearchFolders[slot] : none;
}

void ApplyTextureSearchPath()
{
    kit::ImageSetPath(TextureSearchPath());
}

bool FindFile(const std::string& name, std::string& path)
{
    path.clear();
    if (name.empty()) return false;
    auto opens = [](const std::string& p)
    {
        std::FILE* f = sys::OpenFile(p, "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    };
    if (opens(name))
    {
        path = name;
        return true;
    }
    for (const std::string& folder : TextureSearchFolders)
        if (opens(folder + name))
        {
            path = folder + name;
            return true;
        }
    return false;
}

// Unlike FindFile, which tries the bare name first, this prefers the folders, so the same name can
// lead to two different files.
std::FILE* OpenTextureFile(const std::string& name)
{
    for (const std::string& folder : TextureSearchFolders)
        if (std::FILE* f = sys::OpenFile(folder + name, "rb")) return f;
    return nullptr;
}

// --- 24-bit BMP ---

bool IsBmpScratchBuffer(const std::uint32_t* pixels)
{
    return pixels == scratch;
}

void FreeBmpPixels(std::uint32_t* pixels)
{
    if (!IsBmpScratchBuffer(pixels)) delete[] pixels;
}

// Checks the header and the amount of pixel data before it picks a buffer, so a failure leaves
// nothing to free. The sizes are set last and stay 0 unless an image is returned.
std::uint32_t* ReadBmp24(const std::string& path, bool newArray, int& width, int& height)
{
    width = height = 0;
    std::vector<std::uint8_t> f;
    if (!sys::ReadWholeFile(path, f) || f.size() < 54) return nullptr;
    if (f[0] != 'B' || f[1] != 'M') return nullptr;
    const std::uint32_t offset = Le32(&f[10]);
    const std::int32_t w = static_cast<std::int32_t>(Le32(&f[18]));
    const std::int32_t hRaw = static_cast<std::int32_t>(Le32(&f[22]));
    const std::uint16_t bitsPerPixel = static_cast<std::uint16_t>(f[28] | (f[29] << 8));
    const std::uint32_t compression = Le32(&f[30]);
    // The height bound also shuts out the smallest 32-bit value, whose negation below would
    // overflow.
    if (bitsPerPixel != 24 || compression != 0 || w < 1 || w > kMaxBmpWidth || hRaw == 0 || hRaw < -16384 ||
        hRaw > 16384)
        return nullptr;
    const bool topDown = hRaw < 0;
    const int h = topDown ? -hRaw : hRaw;
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * 3 + 3) & ~static_cast<std::size_t>(3);
    // The offset is compared with the file size first, because the subtraction would otherwise
    // wrap, and dividing by the row size avoids an overflowing product. At w = 3 a row takes 12
    // bytes, so 10 rows need 120 bytes after the offset.
    if (offset < 54 || offset > f.size() || (f.size() - offset) / rowBytes < static_cast<std::size_t>(h))
        return nullptr;
    std::uint32_t* out;
    // Both sides must fit, not just the pixel count: 64 x 256 goes to a new array. An image in
    // scratch is overwritten by the next small read or stream texture, so use it before then or
    // ask for newArray.
    if (!newArray && w <= kScratchSide && h <= kScratchSide)
        out = scratch;
    else
        out = new std::uint32_t[static_cast<std::size_t>(w) * h];
    for (int r = 0; r < h; ++r)
    {
        const std::uint8_t* src = &f[offset + rowBytes * static_cast<std::size_t>(r)];
        // In a bottom-up file of 4 rows, file row 0 becomes output row 3.
        const int y = topDown ? r : h - 1 - r;
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * w + x] = (static_cast<std::uint32_t>(src[x * 3 + 2]) << 16) |
                                                       (static_cast<std::uint32_t>(src[x * 3 + 1]) << 8) |
                                                       src[x * 3];
    }
    width = w;
    height = h;
    return out;
}
