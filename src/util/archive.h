#pragma once
// One field list per streamed class, run through four archives.
//
// A class that goes through an object stream lists its fields once, in stream
// order, in a member template, and puts HB_STREAMED_OBJECT in its public part:
//
//     template <class Archive>
//     void Serialize(Archive& ar)
//     {
//         Base::Serialize(ar);            // the base's fields first
//         ar.Value(count);                // i32, f32, u8, ... raw little-endian
//         ar.Flag(visible);               // one byte 0/1; any non-zero byte reads as true
//         ar.Text(name);                  // i32 length and the bytes
//         ar.Check(count >= 0 && count <= kMax);  // reading only: refuses the object
//     }
//
// From that list ReadArchive reads (every read checked against the block's
// end; a short read or a failed Check marks the stream bad, which fails the
// whole ReadBuffer and drops the object), WriteArchive writes, SizeArchive
// counts the bytes Write produces, and HashArchive feeds the same values into
// a StateHash. Serialize is called on a const object for writing, sizing and
// hashing (through const_cast): only ReadArchive may change a field, so code
// that assigns must sit under `if constexpr (Archive::kReading)`.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/object.h"
#include "util/object_stream.h"

namespace HB_Util
{

// 64-bit FNV-1a over the bytes fed in, in order. The battle state hash feeds
// each streamed record's fields through HashArchive.
class StateHash
{
public:
    void Add(const void* bytes, std::size_t count)
    {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        for (std::size_t i = 0; i < count; ++i)
        {
            value_ ^= p[i];
            value_ *= 0x100000001B3ull;
        }
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

namespace detail
{
template <class T>
inline constexpr bool kPlainValue = (std::is_arithmetic_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool>;
}

class ReadArchive
{
public:
    static constexpr bool kReading = true;
    explicit ReadArchive(ObjectStream& stream) : stream_(stream) {}

    template <class T>
    void Value(T& value)
    {
        static_assert(detail::kPlainValue<T>, "bools go through Flag");
        stream_.Read(value);
    }
    template <class T, std::size_t N>
    void Values(T (&values)[N])
    {
        for (T& v : values) Value(v);
    }
    template <class T>
    void Values(T* values, int count)
    {
        for (int i = 0; i < count; ++i) Value(values[i]);
    }
    void Flag(bool& value) { value = stream_.Read<std::uint8_t>() != 0; }
    void Text(std::string& text) { stream_.ReadString(text); }
    // A field whose stream slot always holds `written`: reading keeps what the stream holds.
    template <class T>
    void Fixed(T& value, T /*written*/)
    {
        Value(value);
    }
    // A stream slot no field keeps: read and dropped.
    template <class T>
    void Unused(T /*written*/)
    {
        T ignored{};
        Value(ignored);
    }
    void ClassName(const char* /*name*/) {}  // the stream reader consumed it to pick the class
    // A whole object of class T (class name first) inside this one; another class name refuses.
    template <class T>
    void Nested(T& object)
    {
        std::string name;
        stream_.ReadString(name);
        Check(name == T::ClassInfo.name);
        if (!stream_.IsBad()) object.Read(stream_);
    }
    // i32 n and n elements (each with its own Serialize). n is checked against
    // maxCount and against the bytes left (each element takes at least
    // minElementBytes) before anything is allocated; the vector changes only
    // when every element was read.
    template <class E>
    void List(std::vector<E>& elements, int maxCount, int minElementBytes)
    {
        std::int32_t n = 0;
        Value(n);
        if (stream_.IsBad()) return;
        Check(n >= 0 && n <= maxCount &&
              static_cast<std::int64_t>(n) * minElementBytes <= stream_.Remaining());
        if (stream_.IsBad()) return;
        std::vector<E> read(static_cast<std::size_t>(n));
        for (E& e : read) e.Serialize(*this);
        if (!stream_.IsBad()) elements = std::move(read);
    }
    // Refuses the object being read when `ok` is false.
    void Check(bool ok)
    {
        if (ok) return;
        refused_ = true;
        stream_.MarkBad();
    }
    // The file's version: fields added later are read only from their version on.
    bool VersionAtLeast(std::int32_t major, std::int32_t minor) const
    {
        return stream_.GetVersionMajor() > major ||
               (stream_.GetVersionMajor() == major && stream_.GetVersionMinor() >= minor);
    }
    bool Refused() const { return refused_; }
    ObjectStream& Stream() { return stream_; }

private:
    ObjectStream& stream_;
    bool refused_ = false;
};

class WriteArchive
{
public:
    static constexpr bool kReading = false;
    explicit WriteArchive(ObjectStream& stream) : stream_(stream) {}

    template <class T>
    void Value(const T& value)
    {
        static_assert(detail::kPlainValue<T>, "bools go through Flag");
        stream_.Write(value);
    }
    template <class T, std::size_t N>
    void Values(const T (&values)[N])
    {
        for (const T& v : values) Value(v);
    }
    template <class T>
    void Values(const T* values, int count)
    {
        for (int i = 0; i < count; ++i) Value(values[i]);
    }
    void Flag(bool value) { stream_.Write(static_cast<std::uint8_t>(value ? 1 : 0)); }
    void Text(std::string_view text) { stream_.WriteString(text); }
    template <class T>
    void Fixed(const T& /*value*/, T written)
    {
        Value(written);
    }
    template <class T>
    void Unused(T written)
    {
        Value(written);
    }
    void ClassName(const char* name) { stream_.WriteString(name); }
    template <class T>
    void Nested(const T& object)
    {
        object.Write(stream_);
    }
    template <class E>
    void List(const std::vector<E>& elements, int /*maxCount*/, int /*minElementBytes*/)
    {
        Value(static_cast<std::int32_t>(elements.size()));
        for (const E& e : elements) const_cast<E&>(e).Serialize(*this);
    }
    void Check(bool /*ok*/) {}
    // Writing always produces the current form.
    bool VersionAtLeast(std::int32_t, std::int32_t) const { return true; }

private:
    ObjectStream& stream_;
};

// Counts what WriteArchive would write.
class SizeArchive
{
public:
    static constexpr bool kReading = false;

    template <class T>
    void Value(const T&)
    {
        static_assert(detail::kPlainValue<T>, "bools go through Flag");
        bytes_ += sizeof(T);
    }
    template <class T, std::size_t N>
    void Values(const T (&)[N])
    {
        static_assert(detail::kPlainValue<T>);
        bytes_ += static_cast<std::int64_t>(sizeof(T) * N);
    }
    template <class T>
    void Values(const T*, int count)
    {
        static_assert(detail::kPlainValue<T>);
        bytes_ += static_cast<std::int64_t>(sizeof(T)) * count;
    }
    void Flag(bool) { bytes_ += 1; }
    void Text(std::string_view text) { bytes_ += 4 + static_cast<std::int64_t>(text.size()); }
    template <class T>
    void Fixed(const T&, T)
    {
        Value(T{});
    }
    template <class T>
    void Unused(T)
    {
        Value(T{});
    }
    void ClassName(const char* name) { Text(name); }
    template <class T>
    void Nested(const T& object)
    {
        bytes_ += object.GetSerializedSize();
    }
    template <class E>
    void List(const std::vector<E>& elements, int, int)
    {
        bytes_ += 4;
        for (const E& e : elements) const_cast<E&>(e).Serialize(*this);
    }
    void Check(bool) {}
    bool VersionAtLeast(std::int32_t, std::int32_t) const { return true; }

    // The count, saturated so that an impossible size fails the write instead of wrapping.
    int Bytes() const
    {
        return bytes_ > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                        : static_cast<int>(bytes_);
    }

private:
    std::int64_t bytes_ = 0;
};

// Feeds the values Write would write into a hash, lengths included.
class HashArchive
{
public:
    static constexpr bool kReading = false;
    explicit HashArchive(StateHash& hash) : hash_(hash) {}

    template <class T>
    void Value(const T& value)
    {
        static_assert(detail::kPlainValue<T>, "bools go through Flag");
        hash_.Add(&value, sizeof(T));
    }
    template <class T, std::size_t N>
    void Values(const T (&values)[N])
    {
        for (const T& v : values) Value(v);
    }
    template <class T>
    void Values(const T* values, int count)
    {
        for (int i = 0; i < count; ++i) Value(values[i]);
    }
    void Flag(bool value) { Value(static_cast<std::uint8_t>(value ? 1 : 0)); }
    void Text(std::string_view text)
    {
        Value(static_cast<std::int32_t>(text.size()));
        hash_.Add(text.data(), text.size());
    }
    template <class T>
    void Fixed(const T&, T written)
    {
        Value(written);
    }
    template <class T>
    void Unused(T written)
    {
        Value(written);
    }
    void ClassName(const char* name) { Text(name); }
    template <class T>
    void Nested(const T& object)
    {
        object.FeedHash(hash_);
    }
    template <class E>
    void List(const std::vector<E>& elements, int, int)
    {
        Value(static_cast<std::int32_t>(elements.size()));
        for (const E& e : elements) const_cast<E&>(e).Serialize(*this);
    }
    void Check(bool) {}
    bool VersionAtLeast(std::int32_t, std::int32_t) const { return true; }

private:
    StateHash& hash_;
};

// The four derivations of a class's field list.
template <class T>
void ReadFields(T& object, ObjectStream& stream)
{
    ReadArchive ar(stream);
    object.Serialize(ar);
}

template <class T>
ObjectStream& WriteFields(const T& object, ObjectStream& stream)
{
    WriteArchive ar(stream);
    const_cast<T&>(object).Serialize(ar);
    return stream;
}

template <class T>
int SizeOfFields(const T& object)
{
    SizeArchive ar;
    const_cast<T&>(object).Serialize(ar);
    return ar.Bytes();
}

template <class T>
void HashFields(const T& object, StateHash& hash)
{
    HashArchive ar(hash);
    const_cast<T&>(object).Serialize(ar);
}

}  // namespace HB_Util

// The object overrides a streamed class derives from its Serialize. Put
// HB_STREAMED_OBJECT in the class's public part; the class must declare
// Serialize itself (a class without fields of its own does not need the
// macro). A class whose reading needs more than its fields (a fresh brain, a
// refusal flag) uses HB_STREAMED_OUTPUT and defines Read with ReadFields.
#define HB_STREAMED_OUTPUT                                                     \
    HB_Util::ObjectStream& Write(HB_Util::ObjectStream& stream) const override \
    {                                                                          \
        return HB_Util::WriteFields(*this, stream);                            \
    }                                                                          \
    int GetSerializedSize() const override                                     \
    {                                                                          \
        return HB_Util::SizeOfFields(*this);                                   \
    }                                                                          \
    void FeedHash(HB_Util::StateHash& hash) const override                     \
    {                                                                          \
        HB_Util::HashFields(*this, hash);                                      \
    }

#define HB_STREAMED_OBJECT                            \
    void Read(HB_Util::ObjectStream& stream) override \
    {                                                 \
        HB_Util::ReadFields(*this, stream);           \
    }                                                 \
    HB_STREAMED_OUTPUT
