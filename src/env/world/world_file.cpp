#include "env/world/world_file.h"

#include <array>
#include <cstring>
#include <map>

#include "platform/sys/diag.h"
#include "platform/sys/file.h"

std::int32_t WorldFileVersion = -1;

namespace
{
constexpr std::size_t kMaxPathChars = 299;

std::map<std::int32_t, WorldChunkReader>& Readers()
{
    static std::map<std::int32_t, WorldChunkReader> readers;
    return readers;
}

bool IsContainerType(std::int32_t type)
{
    return type == 0 || type == 2 || type == 4 || type == 12 || type == 27;
}

// Chunk types whose owners exist in the game but may not have registered a reader.
bool IsOwnedType(std::int32_t type)
{
    switch (type)
    {
        case 8:
        case 13:
        case 19:
        case 21:
        case 25:
        case 29:
            return true;
        default:
            return false;
    }
}

// The view's chunks (settings, lights): never the world load's.
bool IsViewType(std::int32_t type)
{
    return type == 6 || type == 23;
}

std::string Format(const char* fmt, long long a, long long b)
{
    char line[160];
    std::snprintf(line, sizeof line, fmt, a, b);
    return line;
}
}  // namespace

FileStream::FileStream(const std::string& path, const char* mode)
{
    if (path.size() > kMaxPathChars) return;
    path_ = path;
    file_ = sys::OpenFile(path, mode);
    if (!file_) return;
    if (std::fseek(file_, 0, SEEK_END) == 0) size_ = std::ftell(file_);
    if (size_ < 0 || std::fseek(file_, 0, SEEK_SET) != 0)
    {
        Close();
        size_ = 0;
    }
}

FileStream::~FileStream()
{
    Close();
}

void FileStream::Close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool FileStream::Read(void* buffer, std::size_t size)
{
    if (!file_) return false;
    if (size == 0) return true;
    if (std::fread(buffer, size, 1, file_) != 1)
    {
        position_ = std::ftell(file_);
        return false;
    }
    position_ += static_cast<std::int64_t>(size);
    return true;
}

bool FileStream::Seek(std::int64_t offset, int origin)
{
    if (!file_) return false;
    const std::int64_t target = origin == 0 ? offset : Tell() + offset;
    if (target < 0 || target > size_) return false;
    if (target == position_) return true;
    if (std::fseek(file_, static_cast<long>(target), SEEK_SET) != 0) return false;
    position_ = target;
    return true;
}

std::int64_t FileStream::Tell() const
{
    return file_ ? position_ : -1;
}

void SetWorldChunkReader(std::int32_t type, WorldChunkReader reader)
{
    if (IsContainerType(type)) return;
    if (reader)
        Readers()[type] = std::move(reader);
    else
        Readers().erase(type);
}

bool HasWorldChunkReader(std::int32_t type)
{
    return Readers().count(type) != 0;
}

bool WorldFileReader::ReadOldHeader(std::int64_t bodyEnd)
{
    std::int32_t version = 0, second = 0;
    if (!stream_.ReadInt(version) || !stream_.ReadInt(second)) return false;
    std::int64_t rest = 2048;
    if (second != 1) rest += 8;
    if (stream_.Tell() + rest > bodyEnd) return false;
    if (!own_) sys::DebugOut(Format("Read OLD Header from WLD file. Version %lld found.\n", version, 0));
    return true;
}

bool WorldFileReader::ReadHeader(std::int64_t bodyEnd)
{
    std::int32_t version = 0, marker = 0;
    if (stream_.Tell() + 8 + 2048 > bodyEnd) return false;
    if (!stream_.ReadInt(version) || !stream_.ReadInt(marker)) return false;
    if (own_) return true;
    sys::DebugOut(Format("Read Header from WLD file. Version %lld found.\n", version, 0));
    WorldFileVersion = version;
    return true;
}

bool WorldFileReader::Read()
{
    const WorldChunkReaders& readers = own_ ? *own_ : Readers();
    for (;;)
    {
        const std::int64_t start = stream_.Tell();
        std::int32_t type = 0, size = 0;
        if (!stream_.ReadInt(type)) return false;
        if (type == 12) return stream_.ReadInt(size);
        if (!stream_.ReadInt(size)) return false;

        auto fail = [&](const char* why)
        {
            sys::DebugOut(
                Format("WorldFileReader::Read() - bad chunk: Type %lld at offset %lld", type, start) + " (" +
                why + ")\n");
            return false;
        };
        // A size below the end marker, or one that leaves the file, would seek
        // backwards or off the end: the file is broken there.
        const std::int64_t chunkEnd = start + 8 + static_cast<std::int64_t>(size);
        if (size < 4 || chunkEnd > stream_.Size()) return fail("size out of the file");

        bool ok = true;
        if (type == 0)
        {
            // The old header has no end marker: the whole size is body.
            ok = ReadOldHeader(chunkEnd);
        }
        else if (type == 27)
        {
            // The header keeps its marker inside its body.
            ok = ReadHeader(chunkEnd);
        }
        else if (type == 2 || type == 4)
        {
        }
        else if (auto it = readers.find(type); it != readers.end())
        {
            const std::int64_t bodyEnd = chunkEnd - 4;
            ok = it->second(stream_, bodyEnd);
            if (ok)
            {
                const std::int64_t at = stream_.Tell();
                if (at > bodyEnd) return fail("body read past its chunk");
                if (at != bodyEnd)
                    sys::DebugOut(Format("WorldFileReader::Read() - chunk %lld left %lld bytes unread\n",
                                         type, bodyEnd - at));
                std::int32_t marker = 0;
                if (!stream_.Seek(bodyEnd, 0) || !stream_.ReadInt(marker)) return fail("no end marker");
            }
        }
        else if (own_ || IsViewType(type))
        {
            // Not this pass's: the view reads its chunks from the loaded world afterwards.
        }
        else if (IsOwnedType(type))
        {
            sys::DebugOut(Format(
                "WorldFileReader::Read() - no reader for chunk %lld yet, skipped %lld bytes\n", type, size));
        }
        else
        {
            sys::DebugOut(Format("Got Unknown chunk: Type %lld, size %lld\n", type, size));
        }
        if (!ok) return fail("body not valid");
        if (!stream_.Seek(chunkEnd, 0)) return fail("cannot reach the chunk end");
    }
}
