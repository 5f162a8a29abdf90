/*
 * Turns 24-bit BMP files into 16-bit surfaces: a name is resolved through a folder list, the
 * picture is decoded into a shared buffer, and each pixel is repacked into the surface format that
 * the flags select. One static LoaderState holds the formats, the image and mask buffers, the size
 * cache and the list of shareable textures. Upload takes its pixels from whatever picture the
 * image buffer holds at that moment, so ReadImage has to come right before it. Load and LoadTile
 * look for a shared texture before they read anything, while LoadAtlas builds a new one each time.
 * A helper thread can decode pictures in advance; ReadInto collects them by path before it turns
 * to the file.
 */
#include "ui/texture.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/gfx/device.h"
#include "platform/sys/file.h"
#include "ui/draw2d.h"
#include "util/options.h"

namespace HB_Util
{

const ClassDescriptor Texture::ClassInfo{&Object::ClassInfo, "Texture"};

namespace
{
constexpr int kMaxWidth = 1024;
constexpr int kMaxHeight = 768;

// Tried in this order after the name as given, and the first hit wins. The low detail list has the
// same order and the same two menu folders; only the texture folders differ.
const char* const kFullDetailFolders[9] = {"menus\\",
                                           "menus\\Fonts\\",
                                           "textures\\",
                                           "textures\\effects\\",
                                           "textures\\buildings\\",
                                           "textures\\Interface\\",
                                           "textures\\Models\\",
                                           "textures\\Sky\\",
                                           "textures\\Trees\\"};
const char* const kLowDetailFolders[9] = {"menus\\",
                                          "menus\\Fonts\\",
                                          "textureslr\\",
                                          "textureslr\\effects\\",
                                          "textureslr\\buildings\\",
                                          "textureslr\\Interface\\",
                                          "textureslr\\Models\\",
                                          "textureslr\\Sky\\",
                                          "textureslr\\Trees\\"};

// One decoded picture. The path says which file the pixels came from and is empty before the first
// read; ReadInto changes all four fields together, so a matching path means that the pixels and
// size match too.
struct PixelBuffer
{
    std::vector<std::uint32_t> pixels;
    std::string path;
    std::int32_t width = 0, height = 0;
};

struct SizeRecord
{
    std::string path;
    std::int32_t width, height;
};

struct LoaderState
{
    bool formatsKnown = false;
    gfx::PixelFormat opaque, oneBit, alpha;
    PixelBuffer image, mask;
    std::vector<SizeRecord> sizes;
    // Plain pointers that own nothing: a texture leaves the list in its destructor.
    std::vector<Texture*> textures;  // newest first
};

LoaderState& State()
{
    static LoaderState state;
    return state;
}

bool OpensForReading(const std::string& path)
{
    // A file of zero length counts as found here; ReadBmp turns it down later for being shorter
    // than its headers.
    return !path.empty() && sys::FileSize(path) >= 0;
}

// Rewrites the name only when a folder supplies the file; a name that opens as given, or is not
// found at all, stays as it was.
bool LocateIn(std::string& name, const char* const (&folders)[9])
{
    if (name.empty()) return false;
    if (OpensForReading(name)) return true;
    for (const char* folder : folders)
    {
        std::string candidate = std::string(folder) + name;
        if (OpensForReading(candidate))
        {
            name = std::move(candidate);
            return true;
        }
    }
    return false;
}

std::uint32_t Le32(const std::uint8_t* p)
{
    // Put together byte by byte, so the offset in the file needs no alignment. The top byte is
    // widened to unsigned first, because shifting it by 24 as an int could reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct DecodedPicture
{
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0, height = 0;
};

// The helper thread that decodes the first screen's pictures while start-up
// makes the window. It runs at the game's own priority: the main thread waits
// for what it is on.
class PictureReadAhead
{
public:
    // Destroying a std::thread that is still joinable ends the program, so the helper is joined
    // first.
    ~PictureReadAhead() { Drop(); }

    void Start(std::vector<std::string> names)
    {
        // Joins the previous helper before worker_ is assigned again; assigning over a joinable
        // thread would end the program.
        Drop();
        std::lock_guard<std::mutex> hold(mutex_);
        queue_.assign(names.begin(), names.end());
        // Set before the thread exists and under the lock, so the helper cannot finish and clear
        // it before it has been set.
        running_ = true;
        try
        {
            worker_ = std::thread([this] { Run(); });
        }
        catch (const std::system_error&)
        {
            queue_.clear();  // no thread to be had: every screen reads its own pictures
            running_ = false;
        }
    }

    void Wait()
    {
        // The mutex must not be held here: the helper needs it to finish. A second call does
        // nothing, since a joined thread is no longer joinable.
        if (worker_.joinable()) worker_.join();
    }

    // With the queue emptied, the helper stops after the picture it is on. The first lock ends
    // before the join, or the two threads would wait for each other. The results are cleared only
    // after the join, because that last picture may still be added to them.
    void Drop()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            queue_.clear();
        }
        Wait();
        std::lock_guard<std::mutex> hold(mutex_);
        done_.clear();
        claimed_.clear();
    }

    // The picture of this path when the helper has decoded it (waiting when it
    // is on it); false when the caller reads the file, which the helper then skips.
    bool Take(const std::string& path, DecodedPicture& out)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // busy_ is empty between pictures, so this waits only while the helper is decoding this
        // very path. If that decoding fails, the wait still ends, nothing is found in done_ and
        // the caller reads the file.
        ready_.wait(hold, [&] { return busy_ != path; });
        const auto it = done_.find(path);
        if (it == done_.end())
        {
            // Tells a helper that is still working to skip this file; once it has finished there
            // is no one to tell.
            if (running_) claimed_.insert(path);
            return false;
        }
        out = std::move(it->second);
        done_.erase(it);
        claimed_.insert(path);  // once only: a later read sees the file as it is then
        return true;
    }

private:
    void Run()
    {
        for (;;)
        {
            std::string path;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (queue_.empty())
                {
                    // Cleared under the same lock that found the queue empty, so Take never sees a
                    // finished helper as running.
                    running_ = false;
                    return;
                }
                path = std::move(queue_.front());
                queue_.pop_front();
            }
            // Results are filed under the path as found, not the name as queued, so Take matches
            // only a reader that located the same file. A name that is not found is dropped.
            if (!Texture::LocateTile(path)) continue;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // The test and the setting of busy_ share one lock. Take therefore either claims
                // the path first, and it is skipped here, or sees it as busy and waits; the two
                // threads do not both decode it.
                if (claimed_.count(path) || done_.count(path)) continue;
                busy_ = path;
            }
            DecodedPicture picture;
            // Runs without the lock, so Take can serve other paths meanwhile. LocateTile and
            // ReadBmp suit this thread because they leave LoaderState alone, which has no lock;
            // ReadImage would share its buffer with the main thread.
            const bool read = Texture::ReadBmp(path, picture.width, picture.height, picture.pixels);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                busy_.clear();
                if (read) done_.emplace(path, std::move(picture));
            }
            ready_.notify_all();
        }
    }

    // Guards queue_, busy_, done_, claimed_ and running_. worker_ is handled only by the thread
    // that calls Start, Wait and Drop.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    std::string busy_;
    std::map<std::string, DecodedPicture> done_;
    // Paths the helper must not decode: those the caller went to read itself and those already
    // handed over.
    std::set<std::string> claimed_;
    bool running_ = false;
    std::thread worker_;
};

PictureReadAhead& ReadAheadPictures()
{
    static PictureReadAhead readAhead;
    return readAhead;
}

bool ReadInto(PixelBuffer& buffer, const std::string& path, std::int32_t& width, std::int32_t& height)
{
    // A cache of one picture: cutting many tiles in a row from the same file decodes it once. A
    // file changed on disk is not noticed until another path replaces it or ResetLoader clears the
    // buffer.
    if (buffer.path.empty() || buffer.path != path)
    {
        DecodedPicture ahead;
        if (ReadAheadPictures().Take(path, ahead))
        {
            buffer.pixels = std::move(ahead.pixels);
            buffer.path = path;
            buffer.width = ahead.width;
            buffer.height = ahead.height;
            width = buffer.width;
            height = buffer.height;
            return true;
        }
        std::int32_t w = 0, h = 0;
        // ReadBmp resizes the pixels only after all its checks, so after a failure the buffer
        // still matches its old path and size.
        if (!Texture::ReadBmp(path, w, h, buffer.pixels)) return false;
        buffer.path = path;
        buffer.width = w;
        buffer.height = h;
    }
    width = buffer.width;
    height = buffer.height;
    return true;
}

void InitFormats(gfx::Device& device)
{
    LoaderState& s = State();
    if (s.formatsKnown) return;
    device.EnumTextureFormats(
        [&s](const gfx::PixelFormat& f)
        {
            using namespace gfx::PixelFlags;
            if (f.flags & (FourCC | Luminance | BumpLuminance | BumpDuDv)) return true;
            if (f.bitCount != 16) return true;
            // A mask with a single bit set has no bits in common with itself minus one: 0x8000 &
            // 0x7FFF is 0, so that format is one-bit alpha, while 0xF000 & 0xEFFF is 0xE000 and
            // goes to the alpha slot. Each match overwrites the slot, so the last format listed of
            // each kind is kept.
            if (!(f.flags & AlphaPixels))
                s.opaque = f;
            else if (f.alphaMask != 0 && (f.alphaMask & (f.alphaMask - 1)) == 0)
                s.oneBit = f;
            else
                s.alpha = f;
            return true;
        });
    s.formatsKnown = true;
}

struct Channel
{
    int shift = 0, width = 0;
};
// Finds where a channel sits in a word: mask 0x07E0 gives shift 5 and width 6. A zero mask has to
// return early, since the loop that looks for the lowest set bit would not end.
Channel ChannelOf(std::uint32_t mask)
{
    Channel c;
    if (!mask) return c;
    while (!(mask & 1u))
    {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1u)
    {
        mask >>= 1;
        ++c.width;
    }
    return c;
}
std::uint32_t Reduce(std::uint32_t byte, const Channel& c)
{
    if (c.width == 0) return 0;
    // Keeps the top bits of the byte: 0xFF in a channel of width 5 and shift 11 becomes 31 << 11,
    // which is 0xF800. A channel wider than 8 bits gets the byte unscaled in its low bits.
    return (byte >> (8 - std::min(c.width, 8))) << c.shift;
}

// Picture pixels (0x00RRGGBB) and their mask pixels as words of a surface's
// format. The channels are found once per picture, not once per pixel.
class PixelWords
{
public:
    PixelWords(std::uint32_t flags, const gfx::PixelFormat& format)
        : r_(ChannelOf(format.redMask)),
          g_(ChannelOf(format.greenMask)),
          b_(ChannelOf(format.blueMask)),
          a_(ChannelOf(format.alphaMask)),
          flags_(flags),
          colourMasks_(format.redMask | format.greenMask | format.blueMask)
    {
    }

    std::uint32_t operator()(std::uint32_t px, std::uint32_t maskPx, bool useMask) const
    {
        const std::uint32_t red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
        // The picture serves as the alpha here: its red byte becomes the alpha and all colour bits
        // are set. This comes before the other flags, so mask and colour key have no say.
        if (flags_ & TextureFlags::WhiteAlpha) return colourMasks_ | Reduce(red, a_);
        std::uint32_t word = Reduce(red, r_) | Reduce(green, g_) | Reduce(blue, b_);
        if (useMask)
            word |= Reduce((maskPx >> 16) & 0xFF, a_);
        else if ((flags_ & TextureFlags::ColorKey) && word != 0 && a_.width > 0)
            word |= 1u << a_.shift;
        return word;
    }

private:
    Channel r_, g_, b_, a_;
    std::uint32_t flags_;
    std::uint32_t colourMasks_;
};

// Gives 8 for 5, and 1 for zero or less, so LoadAtlas can divide by the result even for an empty
// rectangle. The limit keeps the shift from overflowing.
int Pow2AtLeast(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

// ColorKey wins over the other two flags. Load calls this after it has dropped an unusable Mask,
// so such a picture gets the opaque format unless another flag asks for alpha.
const gfx::PixelFormat& FormatFor(std::uint32_t flags)
{
    const LoaderState& s = State();
    if (flags & TextureFlags::ColorKey) return s.oneBit;
    if (flags & (TextureFlags::Mask | TextureFlags::WhiteAlpha)) return s.alpha;
    return s.opaque;
}

// The device's surface factory, through its render target.
gfx::Device* SurfaceFactory(gfx::Device& device)
{
    gfx::Surface* target = device.GetRenderTarget();
    if (!target) return nullptr;
    return target->Factory();
}

}  // namespace

// Keeps dead pointers out of the list that FindShared walks. An atlas, or a texture that outlived
// ResetLoader, is not in the list and nothing is removed.
Texture::~Texture()
{
    auto& list = State().textures;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Texture* Texture::FindShared(const std::string& key, std::uint32_t formatKey)
{
    for (Texture* t : State().textures)
        if (t->name == key && t->formatKey_ == formatKey) return t;
    return nullptr;
}

const gfx::PixelFormat& Texture::OpaqueFormat()
{
    return State().opaque;
}
const gfx::PixelFormat& Texture::OneBitAlphaFormat()
{
    return State().oneBit;
}
const gfx::PixelFormat& Texture::AlphaFormat()
{
    return State().alpha;
}

void Texture::ResetLoader()
{
    LoaderState& s = State();
    s.formatsKnown = false;
    s.opaque = s.oneBit = s.alpha = gfx::PixelFormat{};
    s.image = PixelBuffer{};
    s.mask = PixelBuffer{};
    s.sizes.clear();
    // Live textures stay valid; they are only no longer shared.
    s.textures.clear();
    ReadAheadPictures().Drop();
}

void Texture::ReadAhead(std::vector<std::string> names)
{
    ReadAheadPictures().Start(std::move(names));
}

void Texture::WaitForReadAhead()
{
    ReadAheadPictures().Wait();
}

void Texture::DropReadAhead()
{
    ReadAheadPictures().Drop();
}

bool Texture::Locate(std::string& name)
{
    const bool full = !current_options || current_options->full_detail_textures;
    return LocateIn(name, full ? kFullDetailFolders : kLowDetailFolders);
}

// Reads no options, so the result does not depend on the detail setting and the helper thread can
// call it.
bool Texture::LocateTile(std::string& name)
{
    return LocateIn(name, kFullDetailFolders);
}

bool Texture::ReadBmp(const std::string& path, std::int32_t& width, std::int32_t& height,
                      std::vector<std::uint32_t>& buffer)
{
    width = height = 0;
    std::vector<std::uint8_t> file;
    if (!sys::ReadWholeFile(path, file)) return false;
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed offsets read
    // below all lie inside the file.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
    const std::uint32_t offBits = Le32(&file[10]);
    const std::uint32_t infoSize = Le32(&file[14]);
    const std::int32_t w = static_cast<std::int32_t>(Le32(&file[18]));
    const std::int32_t rawH = static_cast<std::int32_t>(Le32(&file[22]));
    const std::uint16_t bits = Le16(&file[28]);
    const std::uint32_t compression = Le32(&file[30]);
    if (infoSize < 40 || bits != 24 || compression != 0) return false;
    // The range is checked before the height is negated, since the lowest 32-bit value has no
    // positive counterpart. A negative height means that the rows are stored top first.
    if (w <= 0 || w > kMaxWidth || rawH == 0 || rawH < -kMaxHeight || rawH > kMaxHeight) return false;
    const bool topDown = rawH < 0;
    const std::int32_t h = topDown ? -rawH : rawH;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * 3 + 3) & ~static_cast<std::size_t>(3);
    // The offset is compared with the file size first, so the unsigned subtraction cannot wrap.
    // Every row must be present in full, padding included.
    if (offBits < 54 || offBits > file.size() ||
        (file.size() - offBits) / rowBytes < static_cast<std::size_t>(h))
        return false;
    buffer.resize(static_cast<std::size_t>(w) * h);
    for (std::int32_t k = 0; k < h; ++k)
    {
        const std::uint8_t* row = &file[offBits + k * rowBytes];
        // Rows stored bottom first are turned over: with a height of 3 the first stored row goes
        // to y = 2.
        const std::int32_t y = topDown ? k : h - 1 - k;
        std::uint32_t* out = &buffer[static_cast<std::size_t>(y) * w];
        for (std::int32_t x = 0; x < w; ++x)
            out[x] = (static_cast<std::uint32_t>(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
    }
    width = w;
    height = h;
    return true;
}

bool Texture::ReadImage(const std::string& path, std::int32_t& width, std::int32_t& height)
{
    return ReadInto(State().image, path, width, height);
}

// The mask has a buffer of its own because Upload reads picture and mask side by side.
bool Texture::ReadMask(const std::string& path, std::int32_t& width, std::int32_t& height)
{
    return ReadInto(State().mask, path, width, height);
}

namespace
{
std::string Stem(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}
}  // namespace

std::string Texture::MaskFileName(const std::string& path)
{
    return Stem(path) + "MASK.bmp";
}

// Levels are numbered from 2, the picture itself being level 1: "a.bmp" has "a_MIP2.bmp" as its
// first smaller level.
std::string Texture::MipFileName(const std::string& path, int level)
{
    return Stem(path) + "_MIP" + std::to_string(level) + ".bmp";
}

std::string Texture::TileName(const std::string& path, const TileRect& r)
{
    return path + " Tile(" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) +
           "," + std::to_string(r.y1) + ")";
}

// Stops at the first gap: with levels 2, 3 and 5 on disk it returns 2.
int Texture::CountMipFiles(const std::string& path)
{
    int n = 0;
    // A picture cannot have more levels than 1024 halves down to one pixel.
    while (n < 11 && sys::FileSize(MipFileName(path, n + 2)) >= 0) ++n;
    return n;
}

// A size that is not cached is read through ReadImage, which replaces the shared image buffer; a
// call between ReadImage and Upload would change what gets uploaded. On failure the two outputs
// keep their values.
bool Texture::GetImageSize(const std::string& nameIn, std::int32_t& width, std::int32_t& height)
{
    std::string path = nameIn;
    if (!LocateTile(path)) return false;
    LoaderState& s = State();
    for (const SizeRecord& r : s.sizes)
        if (r.path == path)
        {
            width = r.width;
            height = r.height;
            return true;
        }
    // Only successes are cached: a picture that appears later is still found.
    std::int32_t w = 0, h = 0;
    if (!ReadImage(path, w, h)) return false;
    s.sizes.push_back({path, w, h});
    width = w;
    height = h;
    return true;
}

bool Texture::Upload(gfx::Surface* surface, std::uint32_t flags, const TileRect& rect, int pitch,
                     bool* opaque)
{
    if (!surface) return false;
    const gfx::SurfaceDesc desc = surface->GetSurfaceDesc();
    if (desc.format.bitCount != 16) return false;
    const LoaderState& s = State();
    const int copyW = rect.x1 == -1 ? desc.width : rect.x1 - rect.x0;
    const int copyH = rect.y1 == -1 ? desc.height : rect.y1 - rect.y0;
    // A negative pitch takes the surface's width as the picture's, which holds only when the two
    // are equally wide, as in Load. LoadTile passes the picture's real width.
    const int srcPitch = pitch < 0 ? desc.width : pitch;
    // Index of the rectangle's first pixel: x0 = 10, y0 = 20 in a picture 256 wide gives 20 * 256
    // + 10 = 5130.
    const std::size_t start = static_cast<std::size_t>(rect.y0) * s.image.width + rect.x0;
    // One index serves both buffers, so a mask of another size cannot be used.
    const bool useMask = (flags & TextureFlags::Mask) && !(flags & TextureFlags::WhiteAlpha) &&
                         s.mask.width == s.image.width && s.mask.height == s.image.height;
    const PixelWords word(flags, desc.format);
    int lockPitch = 0;
    auto* bits = static_cast<std::uint8_t*>(surface->Lock(&lockPitch));
    if (!bits) return false;
    const std::uint32_t alphaMask = desc.format.alphaMask;
    bool allOpaque = true;
    for (int y = 0; y < desc.height; ++y)
    {
        // Rows are stepped by the pitch that Lock reported, which may be more than the width times
        // two bytes.
        auto* out = reinterpret_cast<std::uint16_t*>(bits + static_cast<std::size_t>(y) * lockPitch);
        for (int x = 0; x < desc.width; ++x)
        {
            const bool inside = x < copyW && y < copyH;
            const std::size_t index = start + static_cast<std::size_t>(y) * srcPitch + x;
            // Texels outside the rectangle are converted as black: that gives 0, or white with
            // zero alpha under WhiteAlpha.
            const std::uint32_t px = inside && index < s.image.pixels.size() ? s.image.pixels[index] : 0;
            const std::uint32_t m =
                useMask && inside && index < s.mask.pixels.size() ? s.mask.pixels[index] : 0;
            out[x] = static_cast<std::uint16_t>(word(px, m, useMask));
            // A format without alpha has a zero mask, so its texels all count as opaque; so does a
            // rectangle with no pixels.
            if (inside && (out[x] & alphaMask) != alphaMask) allOpaque = false;
        }
    }
    surface->Unlock();
    if (opaque) *opaque = allOpaque;
    return true;
}

bool Texture::UploadImage(int pitch)
{
    return Upload(surface.get(), flags, TileRect{0, 0, -1, -1}, pitch);
}

Texture* Texture::Load(const std::string& nameIn, std::uint32_t flags)
{
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!device) return nullptr;
    InitFormats(*device);
    std::string path = nameIn;
    if (!Locate(path)) return nullptr;
    // Taken from the flags as requested, before a missing mask clears its bit, so that the same
    // request later finds this texture instead of loading it again.
    const std::uint32_t key =
        flags & (TextureFlags::Mask | TextureFlags::ColorKey | TextureFlags::WhiteAlpha);
    if (Texture* shared = FindShared(path, key)) return shared;

    LoaderState& s = State();
    int extra = 0;
    if (flags & TextureFlags::Mips)
    {
        extra = CountMipFiles(path);
        if (extra == 0) flags &= ~TextureFlags::Mips;
    }
    std::int32_t imageW = 0, imageH = 0;
    if (!ReadImage(path, imageW, imageH)) return nullptr;
    if (flags & TextureFlags::Mask)
    {
        // A mask of another size would put the alpha in the wrong places.
        std::int32_t maskW = 0, maskH = 0;
        if (!ReadMask(MaskFileName(path), maskW, maskH) || maskW != imageW || maskH != imageH)
            flags &= ~TextureFlags::Mask;
    }
    gfx::SurfaceDesc desc;
    desc.width = imageW;
    desc.height = imageH;
    desc.format = FormatFor(flags);
    desc.caps = gfx::Caps::Texture | gfx::Caps::TextureManage;
    if (flags & TextureFlags::Mips)
    {
        desc.caps |= gfx::Caps::Mipmap | gfx::Caps::Complex;
        // The count includes the full-size level: three mip files make four levels.
        desc.mipCount = extra + 1;
    }
    desc.textureStage = (flags & TextureFlags::Stage1) ? 1 : (flags & TextureFlags::Stage2) ? 2 : 0;
    gfx::Device* factory = SurfaceFactory(*device);
    if (!factory) return nullptr;
    gfx::SurfacePtr surface = factory->CreateSurface(desc);
    if (!surface) return nullptr;
    std::unique_ptr<Texture> texture(new Texture());
    texture->name = path;
    texture->width = desc.width;
    texture->height = desc.height;
    texture->surface = std::move(surface);
    texture->flags = flags;
    texture->formatKey_ = key;
    // Has to come before the mip loop, which reads other pictures into the image buffer. On
    // failure the unique_ptr deletes the half-made texture.
    if (!texture->UploadImage(-1)) return nullptr;

    const std::uint32_t mipFlags = flags & ~TextureFlags::Mask;
    gfx::Surface* level = texture->surface.get();
    for (int n = 2; n <= extra + 1; ++n)
    {
        gfx::Surface* next = level->GetAttachedSurface();
        if (!next) break;
        // Moves on before the file is checked, so a level with a bad file is passed over and the
        // later files still meet their own levels.
        level = next;
        const std::string mip = MipFileName(path, n);
        const gfx::SurfaceDesc ld = level->GetSurfaceDesc();
        // A level of the wrong size would come out sheared: it keeps zeros.
        std::int32_t mipW = 0, mipH = 0;
        if (!ReadImage(mip, mipW, mipH) || mipW != ld.width || mipH != ld.height) continue;
        Upload(level, mipFlags, TileRect{0, 0, -1, -1}, -1);
    }

    // Listed only once it is complete, so no failed load can be found as shared.
    s.textures.insert(s.textures.begin(), texture.get());
    return texture.release();
}

Texture* Texture::LoadTile(const std::string& nameIn, TileSize size, TileRect rect, std::uint32_t flags)
{
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!device) return nullptr;
    InitFormats(*device);
    std::string path = nameIn;
    if (!LocateTile(path)) return nullptr;
    const std::string tileName = TileName(path, rect);
    // Cleared before the key is formed, so requests that differ only in these bits share one tile.
    flags &= ~(TextureFlags::Mips | TextureFlags::Mask);
    const std::uint32_t key = flags & (TextureFlags::ColorKey | TextureFlags::WhiteAlpha);
    if (Texture* shared = FindShared(tileName, key)) return shared;
    if (size.width < 1 || size.height < 1 || size.width > kMaxWidth || size.height > kMaxWidth)
        return nullptr;

    LoaderState& s = State();
    std::int32_t imageW = 0, imageH = 0;
    if (!ReadImage(path, imageW, imageH)) return nullptr;
    // The rectangle comes from files (glyph lists): it must lie in the picture
    // and in the surface.
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 < rect.x0 || rect.y1 < rect.y0 || rect.x1 > imageW ||
        rect.y1 > imageH || rect.x1 - rect.x0 > size.width || rect.y1 - rect.y0 > size.height)
        return nullptr;
    gfx::SurfaceDesc desc;
    desc.width = size.width;
    desc.height = size.height;
    desc.format = FormatFor(flags);
    gfx::Device* factory = SurfaceFactory(*device);
    if (!factory) return nullptr;
    gfx::SurfacePtr surface = factory->CreateSurface(desc);
    if (!surface) return nullptr;
    bool opaque = false;
    // The picture's width is the pitch, because the surface is as a rule narrower than the picture
    // the tile is cut from.
    if (!Upload(surface.get(), flags, rect, imageW, &opaque)) return nullptr;

    auto* texture = new Texture();
    texture->opaque = opaque;
    texture->name = tileName;
    texture->width = size.width;
    texture->height = size.height;
    texture->surface = std::move(surface);
    texture->flags = flags;
    texture->formatKey_ = key;
    s.textures.insert(s.textures.begin(), texture);
    return texture;
}

Texture* Texture::LoadAtlas(const std::string& nameIn, const std::vector<TileRect>& rects,
                            std::vector<TileRect>& placed, std::uint32_t flags)
{
    // Filled again only by the last step, so every failure in between leaves it empty.
    placed.clear();
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!device) return nullptr;
    InitFormats(*device);
    std::string path = nameIn;
    if (!LocateTile(path)) return nullptr;
    flags &= ~(TextureFlags::Mips | TextureFlags::Mask);
    std::int32_t imageW = 0, imageH = 0;
    if (!ReadImage(path, imageW, imageH)) return nullptr;
    for (const TileRect& r : rects)
        if (r.x0 < 0 || r.y0 < 0 || r.x1 < r.x0 || r.y1 < r.y0 || r.x1 > imageW || r.y1 > imageH)
            return nullptr;

    // Shelves of rectangles, tallest first, each with its border; the narrowest
    // power-of-two width whose packing is no taller than wide.
    std::vector<std::size_t> order(rects.size());
    // Only indices are sorted, so spots, and with it the caller's placed list, keeps the order of
    // rects.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b)
                     { return rects[a].y1 - rects[a].y0 > rects[b].y1 - rects[b].y0; });
    std::vector<TileRect> spots(rects.size());
    // Writes spots for one trial width and returns the height used, or a value over the limit when
    // a rectangle is too wide. Each call overwrites the places of the last, so spots belongs to
    // the width tried last.
    auto pack = [&](int width)
    {
        int x = 0, y = 0, shelf = 0;
        for (std::size_t i : order)
        {
            // Two more each way for the border: a 10 x 12 rectangle placed first takes 12 x 14
            // texels, its spot is (1,1)-(11,13) and the next one starts at x = 12.
            const int w = rects[i].x1 - rects[i].x0 + 2, h = rects[i].y1 - rects[i].y0 + 2;
            if (w > width) return kMaxWidth + 1;
            if (x + w > width)
            {
                // The first rectangle on a shelf is its tallest because of the sorting, so the
                // next shelf starts right below it.
                y += shelf;
                x = shelf = 0;
            }
            spots[i] = TileRect{x + 1, y + 1, x + w - 1, y + h - 1};
            x += w;
            shelf = std::max(shelf, h);
        }
        return y + shelf;
    };
    int width = 16, height = kMaxWidth + 1;
    for (; width <= kMaxWidth; width *= 2)
    {
        height = pack(width);
        if (height <= width) break;
    }
    if (width > kMaxWidth)
    {
        width = kMaxWidth;
        height = pack(width);
    }
    if (height > kMaxWidth) return nullptr;
    // An empty list packs to height 0 and still needs a surface of at least one row.
    height = Pow2AtLeast(std::max(height, 1));

    gfx::SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = FormatFor(flags);
    gfx::Device* factory = SurfaceFactory(*device);
    if (!factory) return nullptr;
    gfx::SurfacePtr surface = factory->CreateSurface(desc);
    if (!surface) return nullptr;
    // Every texel of the atlas names the picture pixel it shows, or none (0).
    const LoaderState& s = State();
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(width) * height, 0);
    for (std::size_t i = 0; i < rects.size(); ++i)
    {
        const TileRect& r = rects[i];
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        // For a width of 5 the tile is 8 wide, so x = -1 maps to column 7, outside the rectangle,
        // and the border stays 0. For a width of 8 the same x maps to column 7 inside it, so the
        // border shows the opposite edge, as a repeating tile would.
        const int tileW = Pow2AtLeast(w), tileH = Pow2AtLeast(h);
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x <= w; ++x)
            {
                // Where the repeating tile of the rectangle alone has this texel.
                const int tx = (x + tileW) % tileW, ty = (y + tileH) % tileH;
                if (tx >= w || ty >= h) continue;
                const std::size_t from = static_cast<std::size_t>(r.y0 + ty) * imageW + r.x0 + tx;
                // x and y start at -1, which lands in the border: a spot never begins at column or
                // row 0.
                const std::size_t to = static_cast<std::size_t>(spots[i].y0 + y) * width + spots[i].x0 + x;
                texels[to] = from < s.image.pixels.size() ? s.image.pixels[from] : 0;
            }
    }
    const PixelWords word(flags, desc.format);
    int lockPitch = 0;
    auto* bits = static_cast<std::uint8_t*>(surface->Lock(&lockPitch));
    if (!bits) return nullptr;
    for (int y = 0; y < height; ++y)
    {
        auto* out = reinterpret_cast<std::uint16_t*>(bits + static_cast<std::size_t>(y) * lockPitch);
        for (int x = 0; x < width; ++x)
            out[x] =
                static_cast<std::uint16_t>(word(texels[static_cast<std::size_t>(y) * width + x], 0, false));
    }
    surface->Unlock();

    // Not put in the shared list, so each call gives the caller an atlas of its own.
    auto* texture = new Texture();
    texture->name = path + " Atlas";
    texture->width = width;
    texture->height = height;
    texture->surface = std::move(surface);
    texture->flags = flags;
    texture->formatKey_ = flags & (TextureFlags::ColorKey | TextureFlags::WhiteAlpha);
    placed = std::move(spots);
    return texture;
}

namespace
{
// ResetLoader does not set this back, so it is the difference between two readings that counts
// evictions over a stretch.
std::uint32_t evictionCount = 0;
}

void Texture::EvictManagedTextures()
{
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!device) return;
    device->EvictManagedTextures();
    ++evictionCount;
}

std::uint32_t Texture::EvictionCount()
{
    return evictionCount;
}

}  // namespace HB_Util
