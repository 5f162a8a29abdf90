/*
 * Turns the settings text into a map from lower-case key to string and answers lookups from that
 * map, so the file is not read again after Load. Load hands the whole text to Parse, which fills
 * the map; both GetString forms and GetInt share one lookup that lowers the key the same way.
 * UserName stands apart and uses no settings.
 */
#include "platform/sys/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace sys
{
namespace
{
std::string Lower(std::string_view s)
{
    std::string out(s);
    // The cast matters: tolower is undefined for negative values, which bytes above 127 are where
    // char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}
}  // namespace

std::filesystem::path InstallSettings::DefaultLocation()
{
    // A variable set to an empty string counts as unset, here and in the steps below.
    if (const char* explicitFile = std::getenv("HALBRINTH_SETTINGS"); explicitFile && *explicitFile)
        return explicitFile;
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = ".";
    return base / "halbrinth" / "install.ini";
}

InstallSettings InstallSettings::Load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

InstallSettings InstallSettings::Parse(std::string_view text)
{
    InstallSettings s;
    while (!text.empty())
    {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline leaves end at npos; the rest is then empty and the loop
        // stops.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
        // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c".
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
        // survive, since trimming came first.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A repeated key keeps its last value.
        if (!key.empty()) s.values_[Lower(key)] = std::string(value);
    }
    return s;
}

std::optional<std::string> InstallSettings::GetString(std::string_view key) const
{
    auto it = values_.find(Lower(key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string InstallSettings::GetString(std::string_view key, std::string_view fallback) const
{
    auto v = GetString(key);
    return v ? *v : std::string(fallback);
}

long InstallSettings::GetInt(std::string_view key, long fallback) const
{
    auto v = GetString(key);
    if (!v || v->empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    // Base 0 reads "0x10" as 16 and "010" as 8. Text left over, as in "12abc", gives the fallback.
    long n = std::strtol(v->c_str(), &end, 0);
    if (errno != 0 || end == v->c_str() || *end != '\0') return fallback;
    return n;
}

std::string UserName()
{
    for (const char* variable : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    // The name points into buffer, so it must be copied into the returned string before buffer
    // goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

}  // namespace sys
