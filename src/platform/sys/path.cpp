#include "platform/sys/path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace sys
{
namespace fs = std::filesystem;

namespace
{

std::vector<std::string> SplitComponents(std::string_view gamePath)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : gamePath)
    {
        if (c == '\\' || c == '/')
        {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        }
        else
        {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// The on-disk entry of `dir` whose name equals `name` without regard to case;
// the exact spelling wins when several differ only in case.
std::string MatchEntry(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return name;
    std::string found;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec) break;
        std::string entry = it->path().filename().string();
        if (EqualNoCase(entry, name) && (found.empty() || entry < found)) found = entry;
    }
    return found;
}

bool MatchFrom(std::string_view p, std::string_view n)
{
    // Iterative wildcard match with one back-track point for '*'.
    std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size())
    {
        if (pi < p.size() && (p[pi] == '?' || std::tolower(static_cast<unsigned char>(p[pi])) ==
                                                  std::tolower(static_cast<unsigned char>(n[ni]))))
        {
            ++pi;
            ++ni;
        }
        else if (pi < p.size() && p[pi] == '*')
        {
            star = pi++;
            mark = ni;
        }
        else if (star != std::string_view::npos)
        {
            pi = star + 1;
            ni = ++mark;
        }
        else
        {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

fs::path ResolvePath(std::string_view gamePath)
{
    const bool absolute = !gamePath.empty() && gamePath.front() == '/';
    fs::path result = absolute ? fs::path("/") : fs::path();
    bool missing = false;
    for (const std::string& part : SplitComponents(gamePath))
    {
        if (part == ".") continue;
        if (missing || part == "..")
        {
            result /= part;
            continue;
        }
        std::string match = MatchEntry(result, part);
        if (match.empty())
        {
            missing = true;
            match = part;
        }
        result /= match;
    }
    return result;
}

bool PathExists(std::string_view gamePath)
{
    std::error_code ec;
    return !gamePath.empty() && fs::exists(ResolvePath(gamePath), ec);
}

bool MatchPattern(std::string_view pattern, std::string_view name)
{
    // "*." (and any pattern ending in '.') asks for names without an extension.
    if (!pattern.empty() && pattern.back() == '.')
    {
        if (name.find('.') != std::string_view::npos) return false;
        pattern.remove_suffix(1);
    }
    return MatchFrom(pattern, name);
}

std::vector<std::string> FindFiles(std::string_view gamePattern)
{
    std::vector<std::string> names;
    std::size_t cut = gamePattern.find_last_of("\\/");
    std::string_view folder = cut == std::string_view::npos ? std::string_view() : gamePattern.substr(0, cut);
    std::string_view pattern = cut == std::string_view::npos ? gamePattern : gamePattern.substr(cut + 1);
    fs::path dir = folder.empty() ? fs::path(".") : ResolvePath(folder);
    // "*." asks for names without an extension: the operation and campaign folders.
    const bool listFolders = !pattern.empty() && pattern.back() == '.';
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return names;
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec) break;
        if (!it->is_regular_file(ec) && !(listFolders && it->is_directory(ec))) continue;
        std::string name = it->path().filename().string();
        if (MatchPattern(pattern, name)) names.push_back(std::move(name));
    }
    // Without regard to case, as the game's own file system lists them; names
    // that differ only in case keep a fixed order so both machines list alike.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              {
                  const int c = CompareNoCase(a, b);
                  return c != 0 ? c < 0 : a < b;
              });
    return names;
}

bool IsPlainName(std::string_view name, bool allowFolderSlash, std::size_t maxLength)
{
    if (allowFolderSlash && !name.empty() && name.back() == '\\') name.remove_suffix(1);
    if (name.empty() || name.size() > maxLength) return false;
    if (name == "." || name == "..") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name)
    {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

}  // namespace sys
