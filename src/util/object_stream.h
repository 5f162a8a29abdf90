#pragma once
// An ordered list of reference-counted objects and its byte form.
//
// Block: the objects one after another, each as its Write produces it (class
// name, object name, fields); little-endian values, no padding; a string is a
// signed 32-bit length n and n bytes. File: i32 1, i32 10, then one block.
//
// Blocks come from files, replays and the other player, so every read is
// checked against the block's end: a read that would pass it marks the stream
// bad, yields zero or empty, and the whole ReadBuffer fails. Writes are checked
// against the exact size computed beforehand.
//
// Ownership: the stream holds one reference on each listed object; Clear and
// destruction release them. The data passed to ReadBuffer is not copied and
// must live for the call only.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "util/object.h"

namespace HB_Util
{

class ObjectStream
{
public:
    ObjectStream() = default;
    ~ObjectStream();
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    // Appends and takes a reference; false for null or an object already listed.
    bool Add(Object* object);
    void Clear();
    int GetCount() const { return static_cast<int>(objects_.size()); }
    // The listed object, or null when index is outside the list. No reference is added.
    Object* GetAt(int index) const;
    // Sum of the listed objects' GetSerializedSize.
    int GetSerializedSize() const;

    // Serialises the list into `out` (exactly GetSerializedSize bytes). False,
    // with `out` empty, when any object wrote more or fewer bytes than it declared.
    bool WriteBuffer(std::vector<std::uint8_t>& out);
    // Replaces the list with the objects read from data[start, size). False at a
    // class name the registry does not know (reported with a debug line naming
    // it), a factory that yields none, or a read past the end; the objects read
    // before stay listed, the broken one is dropped.
    bool ReadBuffer(const std::uint8_t* data, int size, int start);

    // Writes the file (temporary file, then rename). False on any error; an old
    // file of that name is then left as it was.
    bool WriteFile(std::string_view path);
    // Reads a file: at least 8 bytes, byte 0 below 10, byte 4 below 100, and a
    // block that reads whole. On any failure the list and version stay as they were.
    bool ReadFile(std::string_view path);

    std::int32_t GetVersionMajor() const { return versionMajor_; }
    std::int32_t GetVersionMinor() const { return versionMinor_; }

    // --- field access for the objects' Read and Write ---
    ObjectStream& WriteString(std::string_view text);
    void ReadString(std::string& text);
    ObjectStream& WriteBytes(const void* bytes, std::size_t count);
    // Copies count bytes; on a short block fills `bytes` with zeros and marks the stream bad.
    void ReadBytes(void* bytes, std::size_t count);

    // Fixed-size values (integers, floats, bools, enums) in their raw little-endian form.
    template <class T>
    ObjectStream& Write(const T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        return WriteBytes(&value, sizeof(T));
    }
    template <class T>
    void Read(T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        ReadBytes(&value, sizeof(T));
    }
    template <class T>
    T Read()
    {
        T value{};
        Read(value);
        return value;
    }

    // True after a read or write went past the block's end, or an object refused what it read.
    bool IsBad() const { return bad_; }
    // An object's Read refuses its fields (a value out of range): the whole read fails.
    void MarkBad() { bad_ = true; }
    // Bytes left between the cursor and the end of the block.
    std::int64_t Remaining() const { return static_cast<std::int64_t>(size_) - cursor_; }

private:
    std::vector<Object*> objects_;
    // The listed objects again, so that Add's duplicate test does not walk the list.
    std::unordered_set<const Object*> listed_;
    std::int32_t versionMajor_ = 1;
    std::int32_t versionMinor_ = 10;

    // The block being read or written, only during a call.
    const std::uint8_t* readData_ = nullptr;
    std::uint8_t* writeData_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t cursor_ = 0;
    bool bad_ = false;
};

// Size of a file from the file system, 0 when it cannot be found.
int GetFileLength(std::string_view path);

}  // namespace HB_Util
