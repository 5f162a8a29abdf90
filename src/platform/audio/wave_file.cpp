/*
 * Loads a sound file into memory and rebuilds it as a minimal RIFF/WAVE image whose sizes match
 * the bytes really present. ReadSoundFile yields raw bytes; CleanWave finds the first format and
 * data chunks in such bytes and writes just those two into a fresh buffer through PutChunk. Both
 * replace their output only on success, so a false result leaves the caller's vector as it was.
 */
#include "platform/audio/detail/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace audio::detail
{
namespace
{

// Widens each byte before shifting, since a plain int would overflow for a top byte of 0x80 or
// more. The bytes 24 08 00 00 (hex) give 0x0824, or 2084.
std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* id, std::span<const std::uint8_t> body)
{
    out.insert(out.end(), id, id + 4);
    // The stored size leaves out the pad byte: a 5-byte body is written with size 5 but takes 8 +
    // 5 + 1 = 14 bytes, keeping the next chunk on an even offset.
    PutLe32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
}

}  // namespace

bool ReadSoundFile(const std::filesystem::path& file, std::vector<std::uint8_t>& out)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info
    {
    };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::vector<std::uint8_t> bytes;
    if (ok)
    {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t used = 0;
        while (ok && used < bytes.size())
        {
            const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;  // a file that shrank since is read to its new end
            used += static_cast<std::size_t>(n);
        }
        bytes.resize(used);
    }
    ::close(fd);
    if (!ok) return false;
    out = std::move(bytes);
    return true;
}

bool CleanWave(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& out)
{
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size is not trusted either: the chunks are walked to the file's real end.
    std::span<const std::uint8_t> format, data;
    bool haveFormat = false, haveData = false;
    std::size_t pos = 12;
    while (file.size() - pos >= 8 && !(haveFormat && haveData))
    {
        const std::uint8_t* head = file.data() + pos;
        const std::size_t claimed = Le32(head + 4);
        const std::size_t left = file.size() - pos - 8;
        // A data chunk that claims 1000 bytes with 600 left is kept with those 600.
        const std::size_t size = std::min(claimed, left);
        if (!haveFormat && std::memcmp(head, "fmt ", 4) == 0)
        {
            // A cut format chunk cannot be played.
            if (claimed > left || claimed < 16) return false;
            format = file.subspan(pos + 8, size);
            haveFormat = true;
        }
        else if (!haveData && std::memcmp(head, "data", 4) == 0)
        {
            data = file.subspan(pos + 8, size);
            haveData = true;
        }
        // Past this test the claimed size is below what is left, so even with a pad byte pos stays
        // within the file and the loop condition's unsigned subtraction cannot wrap.
        if (claimed >= left) break;
        pos += 8 + claimed + (claimed % 2);
        if (pos > file.size()) break;
    }
    if (!haveFormat || !haveData) return false;
    // Block alignment (bytes 12-13 of the format): only whole blocks are played.
    const std::size_t block = static_cast<std::size_t>(format[12]) | static_cast<std::size_t>(format[13])
                                                                         << 8;
    // The copy's sizes are 32-bit, like the file's.
    data = data.first(std::min<std::size_t>(data.size(), 0xFFFF0000u));
    // Skipping a block of 0 avoids a division by zero. With blocks of 4, 10 bytes become 8.
    if (block > 1) data = data.first(data.size() - data.size() % block);
    std::vector<std::uint8_t> copy;
    copy.reserve(12 + 8 + format.size() + 1 + 8 + data.size() + 1);
    copy.insert(copy.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    PutChunk(copy, "fmt ", format);
    PutChunk(copy, "data", data);
    // RIFF counts what follows its own 8-byte header, known only now: 16 format and 8 data bytes
    // make 52 in all, so 44 is stored over the zeros.
    const std::uint32_t riff = static_cast<std::uint32_t>(copy.size() - 8);
    for (int i = 0; i < 4; ++i)
        copy[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    out = std::move(copy);
    return true;
}

}  // namespace audio::detail
