#include "util/parser.h"

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "util/hb_string.h"

namespace
{

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Cut(std::string_view s)
{
    return std::string(s.substr(0, ParserValue::kMaxName));
}

// The decimal real at the start of s (sign, digits, fraction, exponent); 0 when
// none. Hex, "inf" and "nan" forms are not numbers in these files.
float LeadingReal(std::string_view s)
{
    std::size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number += s[i++], ++digits;
    if (i < s.size() && s[i] == '.')
    {
        number += s[i++];
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) number += s[i++], ++digits;
    }
    if (digits == 0) return 0.0f;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exponent += s[j++];
            number += exponent;
        }
    }
    double v = std::strtod(number.c_str(), nullptr);
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

std::size_t SkipSpace(std::string_view s, std::size_t i)
{
    while (i < s.size() && IsSpace(s[i])) ++i;
    return i;
}

}  // namespace

void ParserValue::Set(std::string_view keyText, std::string_view rest)
{
    key = Cut(keyText);
    std::size_t i = SkipSpace(rest, 0);
    if (i < rest.size() && rest[i] == '"')
    {
        std::size_t close = rest.find('"', i + 1);
        text = std::string(
            rest.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
        return;
    }
    if (i < rest.size() && rest[i] == '<')
    {
        float* parts[3] = {&vector.x, &vector.y, &vector.z};
        i = SkipSpace(rest, i + 1);
        for (int n = 0; n < 3; ++n)
        {
            if (n > 0)
            {
                while (i < rest.size() && !IsSpace(rest[i])) ++i;
                i = SkipSpace(rest, i);
            }
            *parts[n] = LeadingReal(rest.substr(i));
        }
        return;
    }
    std::string number(rest.substr(i));
    integer = HB_Util::LeadingInt(number.c_str());
    boolean = integer != 0;
    real = LeadingReal(number);
}

ParserValue* ParserSection::AddValue()
{
    values_.push_back(std::make_unique<ParserValue>());
    return values_.back().get();
}

ParserValue* ParserSection::FindValue(std::string_view key)
{
    key = key.substr(0, ParserValue::kMaxName);
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
    {
        if (sys::EqualNoCase((*it)->key, key)) return it->get();
    }
    return nullptr;
}

bool ParserClass::ParseFile(std::string_view path)
{
    std::vector<std::uint8_t> bytes;
    if (!sys::ReadWholeFile(path, bytes))
    {
        Message("ParserClass::ParseFile() - Could not open file %s\n", path);
        loaded_ = false;
        return false;
    }
    ParseText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    return true;
}

void ParserClass::ParseText(std::string_view text, std::string_view path)
{
    ParserSection* filling = nullptr;
    std::string line;
    while (!text.empty())
    {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
        {
            line.assign(text);
            text = {};
        }
        else
        {
            // One CR before the LF is the other platform's line end, not text.
            std::size_t contentEnd = (end > 0 && text[end - 1] == '\r') ? end - 1 : end;
            line.assign(text.substr(0, contentEnd));
            line.push_back('\n');
            text.remove_prefix(end + 1);
        }
        ParseLine(line, path, filling);
    }
    loaded_ = true;
}

void ParserClass::ParseLine(std::string_view line, std::string_view path, ParserSection*& filling)
{
    std::size_t i = SkipSpace(line, 0);
    if (i >= line.size() || line[i] == '#') return;
    if (line[i] == '[')
    {
        std::size_t close = line.find(']', i + 1);
        std::string_view name =
            line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        // Without ']' the name would carry the line end and never be found again.
        while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
        filling = AddSection();
        filling->name = Cut(name);
        return;
    }
    std::size_t keyEnd = i;
    while (keyEnd < line.size() && !IsSpace(line[keyEnd]) && line[keyEnd] != '=') ++keyEnd;
    std::string_view key = line.substr(i, keyEnd - i);
    std::size_t p = keyEnd;
    if (p >= line.size() || line[p] != '=')
    {
        p = SkipSpace(line, p);
        if (p >= line.size() || line[p] != '=')
            Message("ParserClass::ParseFile(%s) - Value with no equals sign: %s\n", path, key);
    }
    if (p < line.size()) ++p;  // the separator, '=' or not
    if (!filling)
    {
        Message("ParserClass::ParseFile(%s) - Value with no key: %s\n", path, key);
        return;
    }
    filling->AddValue()->Set(key, line.substr(p));
}

bool ParserClass::SelectSection(std::string_view name)
{
    current_ = FindSection(name);
    return current_ != nullptr;
}

ParserValue* ParserClass::FindValue(std::string_view key)
{
    return current_ ? current_->FindValue(key) : nullptr;
}

void ParserClass::Clear()
{
    sections_.clear();
    current_ = nullptr;
    loaded_ = false;
}

ParserSection* ParserClass::AddSection()
{
    sections_.push_back(std::make_unique<ParserSection>());
    return sections_.back().get();
}

ParserSection* ParserClass::FindSection(std::string_view name)
{
    name = name.substr(0, ParserValue::kMaxName);
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
    {
        if (sys::EqualNoCase((*it)->name, name)) return it->get();
    }
    return nullptr;
}

void ParserClass::Message(const char* format, std::string_view a, std::string_view b)
{
    // The message buffer holds 300 characters; longer messages are cut to 299.
    char buffer[300];
    std::string sa(a), sb(b);
    std::snprintf(buffer, sizeof buffer, format, sa.c_str(), sb.c_str());
    sys::DebugOut(buffer);
}
