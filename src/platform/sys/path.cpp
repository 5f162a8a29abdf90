#include "platform/sys/path.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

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

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What was read of one folder: every entry by its own spelling, and for each
// lower-case name the spelling that comes first in byte order.
struct Listing
{
    timespec mtime{}, ctime{};
    bool read = false;     // the entries were read whole
    bool trusted = false;  // ... long enough after the folder's last change
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> byLowerName;
};

struct FolderKey
{
    dev_t device;
    ino_t inode;
    bool operator==(const FolderKey&) const = default;
};
struct FolderKeyHash
{
    std::size_t operator()(const FolderKey& k) const
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.inode) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(k.device));
    }
};

// Folders are known by device and inode, so a listing does not depend on the
// working folder a relative path was resolved from.
struct FolderCache
{
    std::mutex mutex;
    std::unordered_map<FolderKey, Listing, FolderKeyHash> folders;
    std::uint64_t reads = 0;
};
FolderCache& Cache()
{
    static FolderCache cache;
    return cache;
}
constexpr std::size_t kMaxFolders = 4096;

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void ReadListing(const fs::path& dir, const struct stat& st, Listing& out)
{
    out = Listing{};
    out.mtime = st.st_mtim;
    out.ctime = st.st_ctim;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;  // read again next time
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        if (ec)
        {
            out.names.clear();
            out.byLowerName.clear();
            return;
        }
        std::string entry = it->path().filename().string();
        std::string& best = out.byLowerName[Lower(entry)];
        if (best.empty() || entry < best) best = entry;
        out.names.insert(std::move(entry));
    }
    // A folder's time stamp comes from a coarse clock: a listing read in the
    // same stretch of time as the folder's last change might miss an entry
    // made a moment later under the same stamp, so a name missing from it is
    // looked for again until the change lies well in the past.
    out.read = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    out.trusted = now.tv_sec - out.mtime.tv_sec > 1;
}

// The on-disk entry of `dir` whose name equals `name` without regard to case;
// the exact spelling wins when several differ only in case. Answers from the
// folder's listing as last read while the folder has not changed.
std::string MatchEntry(const fs::path& dir, const std::string& name)
{
    const fs::path where = dir.empty() ? fs::path(".") : dir;
    struct stat st
    {
    };
    if (::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.folders.size() >= kMaxFolders) cache.folders.clear();
    Listing& listing = cache.folders[FolderKey{st.st_dev, st.st_ino}];
    bool fresh = false;
    if (!SameTime(listing.mtime, st.st_mtim) || !SameTime(listing.ctime, st.st_ctim) || !listing.read)
    {
        ReadListing(where, st, listing);
        ++cache.reads;
        fresh = true;
    }
    auto find = [&]() -> std::string
    {
        if (listing.names.count(name)) return name;
        const auto it = listing.byLowerName.find(Lower(name));
        return it == listing.byLowerName.end() ? std::string() : it->second;
    };
    std::string found = find();
    // A name missing from a listing read while the folder had just changed
    // may have come a moment later under the same time stamp: look again.
    if (found.empty() && !listing.trusted && !fresh)
    {
        ReadListing(where, st, listing);
        ++cache.reads;
        found = find();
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

void ForgetFolderListings()
{
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.folders.clear();
}

void NoteChangedFile(const fs::path& path)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    struct stat st
    {
    };
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.folders.size() >= kMaxFolders) cache.folders.clear();
    Listing& listing = cache.folders[FolderKey{st.st_dev, st.st_ino}];
    ReadListing(folder, st, listing);
    ++cache.reads;
    // The change that gave the folder its time stamp was this one.
    listing.trusted = listing.read;
}

std::uint64_t FolderReads()
{
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.reads;
}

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
