#include "platform/kit/stream.h"

#include <cstdio>
#include <cstring>

#include "platform/sys/file.h"

namespace kit
{

struct Stream
{
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    std::vector<std::size_t> limits;  // nested chunk ends, innermost last
    bool writing = false;
    std::string error;

    std::size_t Limit() const { return limits.empty() ? bytes.size() : limits.back(); }
};

std::uint32_t LibraryIdFromVersion(std::uint32_t version, std::uint16_t build)
{
    if (version < 0x31000) return version >> 8;
    return ((version - 0x30000) & 0x3FF00) << 14 | (version & 0x3F) << 16 | build;
}

std::uint32_t VersionFromLibraryId(std::uint32_t libraryId)
{
    if (libraryId & 0xFFFF0000u) return ((libraryId >> 14) & 0x3FF00) + 0x30000 + ((libraryId >> 16) & 0x3F);
    return libraryId << 8;
}

Stream* StreamOpenFile(std::string_view gamePath)
{
    auto* s = new Stream();
    if (!sys::ReadWholeFile(gamePath, s->bytes))
    {
        delete s;
        return nullptr;
    }
    return s;
}

Stream* StreamOpenMemory(const void* data, std::size_t size)
{
    if (!data && size) return nullptr;
    auto* s = new Stream();
    if (size)
        s->bytes.assign(static_cast<const std::uint8_t*>(data),
                        static_cast<const std::uint8_t*>(data) + size);
    return s;
}

Stream* StreamOpenWrite()
{
    auto* s = new Stream();
    s->writing = true;
    return s;
}

void StreamClose(Stream* stream)
{
    delete stream;
}

bool StreamRead(Stream* s, void* out, std::size_t size)
{
    if (!s || s->writing) return false;
    if (size > s->Limit() - s->pos)
    {
        s->error = "read past the end of its chunk";
        return false;
    }
    if (size) std::memcpy(out, s->bytes.data() + s->pos, size);
    s->pos += size;
    return true;
}

bool StreamSkip(Stream* s, std::size_t size)
{
    if (!s || s->writing) return false;
    if (size > s->Limit() - s->pos)
    {
        s->error = "skip past the end of its chunk";
        return false;
    }
    s->pos += size;
    return true;
}

std::size_t StreamRemaining(const Stream* s)
{
    return s && !s->writing ? s->Limit() - s->pos : 0;
}

std::size_t StreamPosition(const Stream* s)
{
    return s ? s->pos : 0;
}

bool StreamReadChunkHeader(Stream* s, ChunkHeader& out)
{
    std::uint32_t h[3];
    if (!StreamRead(s, h, sizeof h)) return false;
    if (h[1] > StreamRemaining(s))
    {
        char text[64];
        std::snprintf(text, sizeof text, "chunk 0x%X longer than its parent", h[0]);
        s->error = text;
        return false;
    }
    out.type = h[0];
    out.length = h[1];
    out.version = VersionFromLibraryId(h[2]);
    return true;
}

bool StreamFindChunk(Stream* s, std::uint32_t type, std::uint32_t* length, std::uint32_t* version)
{
    ChunkHeader h;
    while (StreamReadChunkHeader(s, h))
    {
        if (h.type == type)
        {
            if (length) *length = h.length;
            if (version) *version = h.version;
            return true;
        }
        if (!StreamSkip(s, h.length)) return false;
    }
    return false;
}

bool StreamPushLimit(Stream* s, std::size_t length)
{
    if (!s || s->writing || length > s->Limit() - s->pos) return false;
    s->limits.push_back(s->pos + length);
    return true;
}

void StreamPopLimit(Stream* s)
{
    if (!s || s->limits.empty()) return;
    s->pos = s->limits.back();
    s->limits.pop_back();
}

bool StreamWrite(Stream* s, const void* data, std::size_t size)
{
    if (!s || !s->writing) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    s->bytes.insert(s->bytes.end(), p, p + size);
    s->pos = s->bytes.size();
    return true;
}

void StreamWriteChunkHeader(Stream* s, std::uint32_t type, std::uint32_t length, std::uint32_t version)
{
    const std::uint32_t h[3] = {type, length, LibraryIdFromVersion(version)};
    StreamWrite(s, h, sizeof h);
}

const std::vector<std::uint8_t>& StreamBytes(const Stream* s)
{
    static const std::vector<std::uint8_t> none;
    return s ? s->bytes : none;
}

const std::string& StreamError(const Stream* s)
{
    static const std::string none;
    return s ? s->error : none;
}

void StreamSetError(Stream* s, std::string reason)
{
    if (s) s->error = std::move(reason);
}

}  // namespace kit
