#pragma once
// The ".wld" world file: a sequence of chunks {int32 type, int32 size, body,
// int32 end marker = type + 1}, ending with chunk 12. `FileStream` is the one
// file handle the world-file code reads through; `WorldFileReader` runs the
// chunk loop and hands each body to the reader registered for its type.
//
// Errors: every size is checked against the file before anything is read; a
// chunk whose size is below 4 or past the file end, a reader that fails or
// reads past its chunk fails the whole load with one debug line naming the
// chunk type and its offset. Chunks read before a failure stay loaded.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

class FileStream
{
public:
    // Opens the game path (resolved under the working folder) with a stdio
    // mode; GetFile() tells whether that worked. Paths longer than 299
    // characters are refused.
    FileStream(const std::string& path, const char* mode);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::FILE* GetFile() const { return file_; }
    const std::string& GetPath() const { return path_; }
    // Idempotent.
    void Close();
    // One item of `size` bytes; false (position undefined) when it was not all there.
    bool Read(void* buffer, std::size_t size);
    bool ReadInt(std::int32_t& out) { return Read(&out, 4); }
    bool ReadFloat(float& out) { return Read(&out, 4); }
    // origin 0: from the start, 1: from the current position. False past the
    // file end or before its start (nothing moves then).
    bool Seek(std::int64_t offset, int origin);
    std::int64_t Tell() const;
    // Bytes in the file (fixed at open).
    std::int64_t Size() const { return size_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;  // kept here: asking the C library costs a system call
};

// The version of the last header chunk 27 read; -1 before any. Never reset by loads.
extern std::int32_t WorldFileVersion;

// A chunk body reader: the stream stands at the body's first byte; `bodyEnd`
// is the absolute position of the end marker (no body byte lies at or past
// it). Returns false for a body that does not fit or is not valid.
using WorldChunkReader = std::function<bool(FileStream& stream, std::int64_t bodyEnd)>;

// Installs (or, with an empty function, removes) the reader of a chunk type.
// Types 0, 2, 4, 12, 27 belong to the container and cannot be taken. A type
// with no reader is skipped by its size (the view's settings (6) and lights
// (23) quietly: the view reads them after the load; the world's own with one
// debug line naming the missing reader; others as unknown chunks).
void SetWorldChunkReader(std::int32_t type, WorldChunkReader reader);
bool HasWorldChunkReader(std::int32_t type);

// A reader table of its own, for a pass over a loaded world's file that reads
// only some chunks (the view's, after the world has loaded).
using WorldChunkReaders = std::map<std::int32_t, WorldChunkReader>;

class WorldFileReader
{
public:
    // Reads with the installed readers.
    explicit WorldFileReader(FileStream& stream) : stream_(stream) {}
    // Reads with `readers` only (kept by the caller for the read); every other
    // chunk is skipped by its size without a debug line, and the header's
    // version is not stored again.
    WorldFileReader(FileStream& stream, const WorldChunkReaders& readers) : stream_(stream), own_(&readers) {}
    // True when chunk 12 was reached; false at the file end without it or on a bad chunk.
    bool Read();

private:
    bool ReadOldHeader(std::int64_t bodyEnd);
    bool ReadHeader(std::int64_t bodyEnd);
    FileStream& stream_;
    const WorldChunkReaders* own_ = nullptr;
};
