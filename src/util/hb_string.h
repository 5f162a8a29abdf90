#pragma once
// The game's text string: the standard string plus number constructors and the
// editing operations of the text field. Positions and counts are bytes.

#include <cstdint>
#include <string>
#include <utility>

namespace HB_Util
{

class String : public std::string
{
public:
    using std::string::string;
    String() = default;
    String(const std::string& s) : std::string(s) {}        // NOLINT: plain conversion
    String(std::string&& s) : std::string(std::move(s)) {}  // NOLINT
    explicit String(char c) : std::string(1, c) {}
    explicit String(std::int32_t v);
    explicit String(std::uint32_t v);
    explicit String(long v);
    explicit String(unsigned long v);
    explicit String(long long v);

    // Removes count characters at pos; nothing when pos + count passes the end.
    void Erase(int pos, int count);
    // count characters at pos (up to an embedded zero byte); empty when count <= 0
    // or pos + count passes the end.
    String Substring(int pos, int count) const;
    // Inserts text at pos; nothing when pos passes the end.
    void Insert(const std::string& text, int pos);
    // (found, position of the first occurrence); (false, 0) when absent.
    std::pair<bool, int> Find(const std::string& text) const;
    // The leading decimal integer as "%d" reads it, saturated to 32 bits; 0 when none.
    std::int32_t ToInt() const;
};

// "%d"-style leading integer of a text, saturated instead of overflowing.
std::int32_t LeadingInt(const char* text);

}  // namespace HB_Util
