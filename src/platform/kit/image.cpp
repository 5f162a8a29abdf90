/*
 * Decodes BMP and PNG bytes into RGBA images with the top row first, writes PNG files, and finds
 * images by name along a list of folders. A lookup by name builds candidate paths and passes those
 * that exist to ReadImageFile, which loads the whole file and picks a reader by extension. Both
 * readers check the header's claims against the byte count before sizing a pixel buffer, decode
 * into a local image and move it to the caller only on success. The folder list is one static
 * shared by the lookup and the path functions, so ImageSetPath has to run before a lookup that
 * relies on it.
 */
#include "platform/kit/image.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/sys/file.h"

namespace kit
{
namespace
{
constexpr std::int64_t kMaxSide = 16384;

// Returns false so that a refusal and its reason fit one return statement; callers that pass no
// string simply lose the reason.
bool Fail(std::string* error, const char* text)
{
    if (error) *error = text;
    return false;
}

std::uint32_t U32(const std::uint8_t* p)
{
    // Built byte by byte, so neither alignment nor the host's byte order matters. The top byte is
    // widened before its shift because 128 or more shifted by 24 does not fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::string Lower(std::string_view s)
{
    std::string r(s);
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which plain chars above 127 may be.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The lower-case extension without its dot. A dot before the last slash belongs to a folder, so
// "a.b\\c" gives an empty string, as does a name ending in a dot.
std::string Extension(std::string_view name)
{
    const auto slash = name.find_last_of("\\/");
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return Lower(name.substr(dot + 1));
}

// ---- PNG ----

constexpr std::int64_t kMaxPngPixels = std::int64_t{4096} * 4096;
constexpr std::uint64_t kMaxInflateRatio = 1032;

struct PngLayout
{
    std::uint32_t width = 0, height = 0;
    int depth = 0, colorType = -1;
    std::uint64_t dataBytes = 0;  // all image data chunks together
};

// PNG stores its numbers high byte first, unlike BMP: 00 00 01 00 reads as 256.
std::uint32_t Be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Samples stored per pixel, used to estimate the unpacked size. Zero marks an unknown colour type,
// which ReadPng refuses.
int PngChannels(int colorType)
{
    switch (colorType)
    {
        case 0:  // grey
        case 3:  // palette
            return 1;
        case 4:  // grey and alpha
            return 2;
        case 2:  // RGB
            return 3;
        case 6:  // RGBA
            return 4;
        default:
            return 0;
    }
}

// Walks the chunks up to the end chunk: the header must come first and every
// chunk must fit the file. `copy` receives the file without its gamma chunks,
// so that samples are read as stored whatever gamma the writing tool claimed.
// Returns null, or the reason the file is refused.
const char* ScanPng(const std::uint8_t* data, std::size_t size, PngLayout& layout,
                    std::vector<std::uint8_t>& copy)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Reads eight bytes unconditionally; ReadPng has already refused anything shorter.
    if (std::memcmp(data, kSignature, 8) != 0) return "not a PNG file";
    copy.assign(data, data + 8);
    std::size_t pos = 8;
    bool first = true;
    while (true)
    {
        // A chunk is a 4-byte length, a 4-byte type, the body and a 4-byte checksum, so 12 bytes
        // besides the body. pos never passes size, which keeps this unsigned subtraction from
        // wrapping.
        if (size - pos < 12) return "file ends inside a chunk";
        const std::uint32_t length = Be32(data + pos);
        const std::uint8_t* type = data + pos + 4;
        // Written as a subtraction so that a huge length cannot overflow a sum. With 20 bytes
        // left, a length of 8 fits and 9 is refused.
        if (length > size - pos - 12) return "chunk longer than the file";
        const std::uint8_t* body = data + pos + 8;
        const bool header = std::memcmp(type, "IHDR", 4) == 0;
        // One comparison covers both faults: a first chunk that is not the header, and a header
        // that is not first.
        if (first != header) return first ? "first chunk is not the header" : "second header chunk";
        if (header)
        {
            if (length != 13) return "bad header chunk";
            layout.width = Be32(body);
            layout.height = Be32(body + 4);
            layout.depth = body[8];
            layout.colorType = body[9];
        }
        first = false;
        if (std::memcmp(type, "IDAT", 4) == 0) layout.dataBytes += length;
        // Chunks are copied whole, checksum included, so leaving one out does not disturb the
        // others.
        if (std::memcmp(type, "gAMA", 4) != 0) copy.insert(copy.end(), data + pos, data + pos + 12 + length);
        pos += 12 + static_cast<std::size_t>(length);
        // Bytes after the end chunk are neither checked nor copied.
        if (std::memcmp(type, "IEND", 4) == 0) return nullptr;
    }
}

std::vector<std::string>& SearchPath()
{
    static std::vector<std::string> path;
    return path;
}
}  // namespace

bool ReadBmp(const std::uint8_t* data, std::size_t size, Image& out, std::string* error)
{
    // 54 bytes cover the file header and the smallest accepted info header, so the fixed-offset
    // reads below stay inside the data.
    if (!data || size < 14 + 40) return Fail(error, "file too short for its headers");
    if (data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file");
    const std::uint32_t offBits = U32(data + 10);
    const std::uint32_t infoSize = U32(data + 14);
    if (infoSize < 40 || infoSize > 124) return Fail(error, "unsupported info header");
    if (14ull + infoSize > size) return Fail(error, "info header past the end of the file");
    const std::int32_t width = static_cast<std::int32_t>(U32(data + 18));
    const std::int32_t heightRaw = static_cast<std::int32_t>(U32(data + 22));
    const std::uint16_t planes = U16(data + 26);
    const std::uint16_t bits = U16(data + 28);
    const std::uint32_t compression = U32(data + 30);
    if (planes != 1) return Fail(error, "plane count is not 1");
    if (bits != 24) return Fail(error, "only 24-bit images are read");
    if (compression != 0) return Fail(error, "compressed images are not read");
    // Widened before negating, because the lowest 32-bit value has no positive counterpart; it
    // becomes 2147483648 and fails the size limit.
    const std::int64_t height = heightRaw < 0 ? -static_cast<std::int64_t>(heightRaw) : heightRaw;
    if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide)
        return Fail(error, "bad image size");
    const bool topDown = heightRaw < 0;
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3)
    // & ~3 = 16.
    const std::int64_t stride = (static_cast<std::int64_t>(width) * 3 + 3) & ~std::int64_t{3};
    if (offBits < 14ull + infoSize) return Fail(error, "pixel data overlaps the headers");
    // The last row needs only its pixels, not its padding.
    const std::int64_t need =
        static_cast<std::int64_t>(offBits) + stride * (height - 1) + std::int64_t{width} * 3;
    // For a 5 x 2 image with pixels at offset 54, the need is 54 + 16 + 15 = 85 bytes.
    if (need > static_cast<std::int64_t>(size))
        return Fail(error, "pixel array is shorter than the header says");

    Image img;
    img.width = width;
    img.height = static_cast<int>(height);
    img.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::int64_t y = 0; y < height; ++y)
    {
        // Bottom-up files store the last row first, so output row 0 comes from stored row height -
        // 1.
        const std::int64_t srcRow = topDown ? y : height - 1 - y;
        const std::uint8_t* src = data + offBits + srcRow * stride;
        std::uint8_t* dst = img.Pixel(0, static_cast<int>(y));
        for (std::int32_t x = 0; x < width; ++x)
        {
            // BMP stores blue, green, red; the outer two are swapped here and alpha is set opaque.
            dst[x * 4] = src[x * 3 + 2];
            dst[x * 4 + 1] = src[x * 3 + 1];
            dst[x * 4 + 2] = src[x * 3];
            dst[x * 4 + 3] = 255;
        }
    }
    out = std::move(img);
    return true;
}

bool ReadPng(const std::uint8_t* data, std::size_t size, Image& out, std::string* error)
{
    if (!data || size < 8) return Fail(error, "file too short");
    PngLayout layout;
    std::vector<std::uint8_t> bytes;
    if (const char* why = ScanPng(data, size, layout, bytes)) return Fail(error, why);
    // Both limits apply: 16384 x 1024 is just allowed, while 16384 x 1025 has too many pixels.
    if (layout.width == 0 || layout.height == 0 || layout.width > kMaxSide || layout.height > kMaxSide ||
        std::int64_t{layout.width} * layout.height > kMaxPngPixels)
        return Fail(error, "bad image size");
    const int channels = PngChannels(layout.colorType);
    if (channels == 0) return Fail(error, "unknown colour type");
    // Deflate packs at most 1032 bytes into one, so the compressed data bounds
    // what it can hold: a file claiming more is refused before anything is allocated.
    const std::uint64_t pixelBytes =
        std::uint64_t{layout.width} * layout.height * static_cast<std::uint64_t>(channels * layout.depth) / 8;
    // The extra byte is slack: 100 data bytes admit up to 101 * 1032 = 104232 pixel bytes.
    if (pixelBytes > (layout.dataBytes + 1) * kMaxInflateRatio)
        return Fail(error, "image data is shorter than its size needs");

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return Fail(error, "not a readable PNG file");
    // The limits were checked on the scanned header, so libpng must agree with it before its own
    // numbers size the buffer.
    if (png.width != layout.width || png.height != layout.height)
    {
        png_image_free(&png);
        return Fail(error, "bad image size");
    }
    // Has to be set before PNG_IMAGE_SIZE, which computes from it. libpng expands grey, palette
    // and alpha-less images to these four channels.
    png.format = PNG_FORMAT_RGBA;
    // Without a gamma chunk (dropped above) 8-bit samples pass unchanged; this
    // flag makes 16-bit ones do the same instead of being taken as linear.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Image img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr))
    {
        png_image_free(&png);
        return Fail(error, "broken PNG data");
    }
    out = std::move(img);
    return true;
}

// Only the extension chooses the reader: PNG data in a ".bmp" file fails the BMP signature check.
bool ReadImageFile(std::string_view gamePath, Image& out, std::string* error)
{
    std::vector<std::uint8_t> bytes;
    if (!sys::ReadWholeFile(gamePath, bytes)) return Fail(error, "cannot open");
    const std::string ext = Extension(gamePath);
    if (ext == "bmp") return ReadBmp(bytes.data(), bytes.size(), out, error);
    if (ext == "png") return ReadPng(bytes.data(), bytes.size(), out, error);
    return Fail(error, "unknown image format");
}

bool WritePng(const std::filesystem::path& file, const Image& image)
{
    // libpng reads as many bytes as width and height imply, so the buffer must match them exactly.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&png, file.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// Keeps no record; it only answers whether the format can be read. The extension is expected
// without a dot.
bool RegisterImageFormat(std::string_view extension, bool reader, bool /*writer*/)
{
    const std::string ext = Lower(extension);
    return (ext == "bmp" || ext == "png") && reader;
}

void ImageSetPath(std::string_view paths)
{
    auto& path = SearchPath();
    path.clear();
    std::size_t start = 0;
    // After the last piece start becomes size + 1, which ends the loop. "a;b" gives starts 0, 2
    // and 4; a trailing ';' yields an empty piece that is skipped.
    while (start <= paths.size())
    {
        const auto end = std::min(paths.find(';', start), paths.size());
        std::string folder(paths.substr(start, end - start));
        if (!folder.empty())
        {
            // Each stored folder ends in a separator, so a lookup can append the name directly.
            if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
            path.push_back(folder);
        }
        start = end + 1;
    }
}

const std::vector<std::string>& ImagePath()
{
    return SearchPath();
}

bool ImageReadByName(std::string_view name, Image& out, std::string* found)
{
    if (name.empty()) return false;
    std::vector<std::string> candidates;
    const bool hasExt = !Extension(name).empty();
    std::vector<std::string> folders = SearchPath();
    folders.insert(folders.begin(), std::string());  // the name as given first
    for (const auto& folder : folders)
    {
        const std::string base = folder + std::string(name);
        if (hasExt)
        {
            candidates.push_back(base);
        }
        else
        {
            candidates.push_back(base + ".bmp");
            candidates.push_back(base + ".png");
        }
    }
    for (const auto& c : candidates)
    {
        if (sys::FileSize(c) < 0) continue;
        // A file that exists but cannot be decoded does not end the search; the next candidate is
        // tried, with `out` still untouched.
        if (ReadImageFile(c, out))
        {
            if (found) *found = c;
            return true;
        }
    }
    return false;
}

}  // namespace kit
