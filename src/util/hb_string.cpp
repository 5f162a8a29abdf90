#include "util/hb_string.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace HB_Util
{

String::String(std::int32_t v) : std::string(std::to_string(v)) {}
String::String(std::uint32_t v) : std::string(std::to_string(v)) {}
String::String(long v) : std::string(std::to_string(v)) {}
String::String(unsigned long v) : std::string(std::to_string(v)) {}
String::String(long long v) : std::string(std::to_string(v)) {}

void String::Erase(int pos, int count)
{
    if (pos < 0 || count < 0) return;
    if (static_cast<std::size_t>(pos) + static_cast<std::size_t>(count) > size()) return;
    erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
}

String String::Substring(int pos, int count) const
{
    if (count <= 0 || pos < 0) return String();
    if (static_cast<std::size_t>(pos) + static_cast<std::size_t>(count) > size()) return String();
    std::string part = substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
    std::size_t zero = part.find('\0');
    if (zero != std::string::npos) part.resize(zero);
    return String(std::move(part));
}

void String::Insert(const std::string& text, int pos)
{
    if (pos < 0 || static_cast<std::size_t>(pos) > size()) return;
    insert(static_cast<std::size_t>(pos), text);
}

std::pair<bool, int> String::Find(const std::string& text) const
{
    std::size_t at = find(text);
    if (at == std::string::npos) return {false, 0};
    return {true, static_cast<int>(at)};
}

std::int32_t String::ToInt() const
{
    return LeadingInt(c_str());
}

std::int32_t LeadingInt(const char* text)
{
    if (!text) return 0;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

}  // namespace HB_Util
