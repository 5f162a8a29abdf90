#include "platform/sys/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/sys/path.h"

namespace sys
{
namespace fs = std::filesystem;

namespace
{
SyncFunction& Sync()
{
    static SyncFunction sync;
    return sync;
}

bool SyncDescriptor(int fd)
{
    if (Sync()) return Sync()(fd);
    return ::fsync(fd) == 0;
}

// The modes of the file being replaced, else those the process's umask gives a new one.
mode_t NewFileMode(const fs::path& target)
{
    struct stat info
    {
    };
    if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
    // umask can only be read by setting it; /proc tells it without a race.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, status))
        {
            unsigned int value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1)
            {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// A save's temporary is the file's name, this marker and the six letters or
// digits mkostemp puts in: a name no user file and no other program's file
// has, so the clean-ups below never take one of theirs.
constexpr std::string_view kTemporaryMarker = ".hbtmp-";
constexpr std::size_t kTemporaryRandom = 6;

// The length of the name the temporary `name` is for, or 0 when `name` is
// not one of the marked temporaries.
std::size_t TemporaryTargetLength(std::string_view name)
{
    const std::size_t suffix = kTemporaryMarker.size() + kTemporaryRandom;
    if (name.size() <= suffix) return 0;
    const std::size_t target = name.size() - suffix;
    if (name.substr(target, kTemporaryMarker.size()) != kTemporaryMarker) return 0;
    for (std::size_t i = target + kTemporaryMarker.size(); i < name.size(); ++i)
    {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
    }
    return target;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes a temporary a save cut short (the program was killed or crashed)
// left behind. A save under way holds a lock on its temporary until the
// rename, so one that someone holds stays.
bool RemoveIfStale(const fs::path& tmp)
{
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat held
    {
    };
    struct stat named
    {
    };
    // Still the file that was opened and locked: not one a save has just made under the name.
    const bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(tmp.c_str(), &named) == 0 &&
                         SameFile(held, named) && ::unlink(tmp.c_str()) == 0;
    ::close(fd);
    if (removed) NoteChangedFile(tmp);
    return removed;
}

// Removes the stale temporaries of saves of `target`.
void RemoveStaleTemporariesOf(const fs::path& target)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string base = target.filename().string();
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (TemporaryTargetLength(name) == base.size() && name.compare(0, base.size(), base) == 0)
            found.push_back(it->path());
    }
    for (const fs::path& tmp : found) RemoveIfStale(tmp);
}

// Locks a new temporary for the save's lifetime. False when a clean-up of
// another save removed it before the lock was taken (the name no longer
// names it); a file system without locks is written unlocked, since clean-ups
// there remove nothing.
bool HoldTemporary(int fd, const std::string& name)
{
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && SameFile(held, named);
}
}  // namespace

SyncFunction SetSyncFunction(SyncFunction sync)
{
    return std::exchange(Sync(), std::move(sync));
}

std::FILE* OpenFile(std::string_view gamePath, const char* mode)
{
    if (gamePath.empty() || mode == nullptr) return nullptr;
    fs::path p = ResolvePath(gamePath);
    std::error_code ec;
    // fopen of a folder succeeds on Linux for reading; the game expects files only.
    if (fs::is_directory(p, ec)) return nullptr;
    std::FILE* f = std::fopen(p.c_str(), mode);
    // A mode that writes may have made the file: the lookup must see it at once.
    if (f && std::string_view(mode).find_first_of("wa+") != std::string_view::npos) NoteChangedFile(p);
    return f;
}

std::int64_t FileSize(std::string_view gamePath)
{
    if (gamePath.empty()) return -1;
    std::error_code ec;
    fs::path p = ResolvePath(gamePath);
    if (!fs::is_regular_file(p, ec)) return -1;
    auto size = fs::file_size(p, ec);
    if (ec) return -1;
    return static_cast<std::int64_t>(size);
}

bool ReadWholeFile(std::string_view gamePath, std::vector<std::uint8_t>& out)
{
    std::FILE* f = OpenFile(gamePath, "rb");
    if (!f) return false;
    // Read straight into a buffer of the file's size: growing one chunk at a
    // time copied and faulted in every big picture twice at start-up.
    std::vector<std::uint8_t> bytes;
    struct stat info
    {
    };
    if (::fstat(::fileno(f), &info) == 0 && info.st_size > 0)
        bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = std::fread(bytes.data(), 1, bytes.size(), f);
    bool ok = used == bytes.size() || !std::ferror(f);
    bytes.resize(used);
    // A file that grew since, or one whose size the system cannot tell, is read on to its end.
    std::uint8_t chunk[65536];
    while (ok && !std::feof(f))
    {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) ok = !std::ferror(f);
    }
    std::fclose(f);
    if (!ok) return false;
    out = std::move(bytes);
    return true;
}

bool WriteFileReplacing(std::string_view gamePath, const void* bytes, std::size_t size)
{
    if (gamePath.empty()) return false;
    fs::path target = ResolvePath(gamePath);
    std::error_code ec;
    // Only a regular file is replaced; a folder or a device stays as it is.
    if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) return false;
    RemoveStaleTemporariesOf(target);
    // A name of its own: two programs saving the same file at once must not
    // write into one temporary.
    std::string tmpName;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt)
    {
        tmpName = target.string() + std::string(kTemporaryMarker) + std::string(kTemporaryRandom, 'X');
        fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
        if (fd < 0) return false;
        if (HoldTemporary(fd, tmpName)) break;
        ::close(fd);
        fd = -1;
        if (attempt == 15) return false;
    }
    const fs::path tmp = tmpName;
    // The lock goes with the last descriptor of the file: this one keeps it
    // past the fclose, until the temporary is renamed or removed.
    const int lockHolder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct Unlock
    {
        int fd;
        ~Unlock()
        {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lockHolder};
    // mkostemp makes the file private; the save gets the modes a new file would.
    ::fchmod(fd, NewFileMode(target));
    std::FILE* f = lockHolder >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f)
    {
        ::close(fd);
        fs::remove(tmp, ec);
        return false;
    }
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    // On disk before the rename: a crash just after a save must find the old
    // file or the whole new one, never an empty one.
    ok = ok && SyncDescriptor(::fileno(f));
    ok = (std::fclose(f) == 0) && ok;
    if (ok)
    {
        fs::rename(tmp, target, ec);
        ok = !ec;
    }
    if (!ok)
    {
        fs::remove(tmp, ec);
        NoteChangedFile(target);
        return false;
    }
    NoteChangedFile(target);
    // The rename itself lasts once the folder is synced. The new file is in
    // place either way, so a folder that cannot be synced does not fail the write.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        SyncDescriptor(dir);
        ::close(dir);
    }
    return true;
}

int RemoveStaleTemporaries(std::string_view gameFolder, bool subfolders)
{
    const fs::path folder = gameFolder.empty() || gameFolder == "." ? fs::path(".") : ResolvePath(gameFolder);
    std::vector<fs::path> found;
    std::error_code ec;
    const auto take = [&](const fs::directory_entry& entry)
    {
        if (TemporaryTargetLength(entry.path().filename().string()) != 0) found.push_back(entry.path());
    };
    // Links to folders are not followed: the sweep stays inside the game's own tree.
    if (subfolders)
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec))
            take(*it);
    else
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) take(*it);
    int removed = 0;
    for (const fs::path& tmp : found) removed += RemoveIfStale(tmp) ? 1 : 0;
    return removed;
}

bool RemoveFile(std::string_view gamePath)
{
    std::error_code ec;
    if (gamePath.empty()) return false;
    const fs::path p = ResolvePath(gamePath);
    const bool removed = fs::remove(p, ec) && !ec;
    NoteChangedFile(p);
    return removed;
}

bool MakeFolders(std::string_view gamePath)
{
    std::error_code ec;
    fs::path p = ResolvePath(gamePath);
    fs::create_directories(p, ec);
    ForgetFolderListings();
    return fs::is_directory(p, ec);
}

}  // namespace sys
