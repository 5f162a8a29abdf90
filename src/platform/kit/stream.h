#pragma once
// Kit stream files: the chunked little-endian binary format of ".dff" models
// and ".anm" animations. Every chunk starts with a 12-byte header (type,
// length of what follows, library version stamp); chunks nest; a container's
// first child is its struct chunk and its last its extension chunk.
//
// A read stream holds its own copy of the bytes (a file read whole, or a
// memory image), so the caller may free or patch the image afterwards. Reads
// never pass the end of the chunk being read (see StreamPushLimit): a length
// from the file that does not fit its parent fails the read.
//
// Errors: functions return null / false; the stream keeps a short reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit
{

// Chunk types.
constexpr std::uint32_t kChunkStruct = 0x01;
constexpr std::uint32_t kChunkString = 0x02;
constexpr std::uint32_t kChunkExtension = 0x03;
constexpr std::uint32_t kChunkTexture = 0x06;
constexpr std::uint32_t kChunkMaterial = 0x07;
constexpr std::uint32_t kChunkMaterialList = 0x08;
constexpr std::uint32_t kChunkFrameList = 0x0E;
constexpr std::uint32_t kChunkGeometry = 0x0F;
constexpr std::uint32_t kChunkClump = 0x10;  // 16
constexpr std::uint32_t kChunkLight = 0x12;
constexpr std::uint32_t kChunkAtomic = 0x14;
constexpr std::uint32_t kChunkGeometryList = 0x1A;
constexpr std::uint32_t kChunkAnimation = 0x1B;  // 27, a hierarchical animation
// Plugin ids (extension chunks).
constexpr std::uint32_t kPluginLOD = 0x112;
constexpr std::uint32_t kPluginSkin = 0x116;
constexpr std::uint32_t kPluginCollision = 0x11D;
constexpr std::uint32_t kPluginHAnim = 0x11E;
constexpr std::uint32_t kPluginUserData = 0x11F;
constexpr std::uint32_t kPluginFrameName = 0x1FF;
constexpr std::uint32_t kPluginBinMesh = 0x50E;

// The version our writer stamps (3.6.0.3) and the library stamp encoding:
// versions from 3.1 on keep the version in the upper half and a build number
// in the lower; older files store version >> 8 with a zero upper half.
constexpr std::uint32_t kStreamVersion = 0x36003;
std::uint32_t LibraryIdFromVersion(std::uint32_t version, std::uint16_t build = 0xFFFF);
std::uint32_t VersionFromLibraryId(std::uint32_t libraryId);

struct ChunkHeader
{
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    std::uint32_t version = 0;  // decoded (0x36003)
};

struct Stream;

// Read streams. Null when the file cannot be read.
Stream* StreamOpenFile(std::string_view gamePath);
Stream* StreamOpenMemory(const void* data, std::size_t size);
// A write stream collecting bytes in memory.
Stream* StreamOpenWrite();
void StreamClose(Stream* stream);

// Reading. False (and nothing consumed) when fewer bytes are left before the limit.
bool StreamRead(Stream* stream, void* out, std::size_t size);
bool StreamSkip(Stream* stream, std::size_t size);
std::size_t StreamRemaining(const Stream* stream);  // bytes left before the limit
std::size_t StreamPosition(const Stream* stream);
// Reads a chunk header; false when it does not fit or its length passes the limit.
bool StreamReadChunkHeader(Stream* stream, ChunkHeader& out);
// Skips top-level chunks until one of `type`; leaves the stream at its body.
bool StreamFindChunk(Stream* stream, std::uint32_t type, std::uint32_t* length, std::uint32_t* version);
// Nested limits: reads stop at position + length until the matching pop, which
// moves the stream to that end (skipping what the reader left). False when the
// length passes the current limit.
bool StreamPushLimit(Stream* stream, std::size_t length);
void StreamPopLimit(Stream* stream);

// Writing (write streams only).
bool StreamWrite(Stream* stream, const void* data, std::size_t size);
void StreamWriteChunkHeader(Stream* stream, std::uint32_t type, std::uint32_t length,
                            std::uint32_t version = kStreamVersion);
const std::vector<std::uint8_t>& StreamBytes(const Stream* stream);

// Why the last failure happened (for debug output and tests).
const std::string& StreamError(const Stream* stream);
void StreamSetError(Stream* stream, std::string reason);

}  // namespace kit
