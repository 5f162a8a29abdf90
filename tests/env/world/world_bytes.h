#pragma once
// Little-endian byte building for the world-file tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace worldtest
{

struct Bytes
{
    std::vector<std::uint8_t> b;
    Bytes& I(std::int32_t v) { return Raw(&v, 4); }
    Bytes& F(float v) { return Raw(&v, 4); }
    Bytes& U16(std::uint16_t v) { return Raw(&v, 2); }
    Bytes& Zero(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& Raw(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    Bytes& Add(const Bytes& o) { return Raw(o.b.data(), o.b.size()); }
    // Header chunk 27 of the given version.
    Bytes& Header(std::int32_t version) { return I(27).I(2056).I(version).I(28).Zero(2048); }
    // A chunk with its size and end marker around `body`.
    Bytes& Chunk(std::int32_t type, const Bytes& body)
    {
        I(type).I(static_cast<std::int32_t>(body.b.size() + 4));
        return Add(body).I(type + 1);
    }
    Bytes& End() { return I(12).I(0); }
    std::string Str() const { return std::string(b.begin(), b.end()); }
};

inline void PutInt(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v)
{
    std::memcpy(&b[at], &v, 4);
}
inline std::int32_t GetInt(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

}  // namespace worldtest
