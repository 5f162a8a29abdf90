#pragma once
// Game paths are Windows-style and relative ("Data\\Base\\US_Units.txt").
// They resolve under the working folder: backslashes become slashes and each
// component is matched without regard to case against what exists on disk.
//
// Errors: functions return an empty result (or false); nothing throws.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sys
{

// Byte strings equal without regard to ASCII case (names, keys, path components).
bool EqualNoCase(std::string_view a, std::string_view b);

// Resolves a game path to a file-system path. Components that exist are
// replaced by their on-disk spelling; the first missing component and all
// after it are kept as written (so a file about to be created gets a path).
// An absolute path ("/tmp/x") is resolved from the root instead.
//
// Each folder is read once and the names are answered from what was read, for
// as long as the folder's time stamps stay as they were (a change by anyone
// makes it be read again). Safe to call from several threads.
std::filesystem::path ResolvePath(std::string_view gamePath);

// The file routines (file.h) call these whenever the game writes, renames or
// removes a file (`path` as resolved: its folder is read again at once) or
// makes folders (every listing kept is dropped).
void NoteChangedFile(const std::filesystem::path& path);
void ForgetFolderListings();
// How many times a folder's entries were read since start (tests).
std::uint64_t FolderReads();

// True when an existing file or folder answers to the game path.
bool PathExists(std::string_view gamePath);

// Matches a file name against a search pattern with '*' and '?', without regard
// to case. "*." matches only names without a dot, as the game's searches expect.
bool MatchPattern(std::string_view pattern, std::string_view name);

// The plain names of regular files in the pattern's folder that match its last
// component ("game\\battles\\*.scn"). A pattern ending in '.' ("*.") asks for
// names without an extension and lists folders too ("game\\operations\\*.").
// Sorted without regard to case (names equal but for case in byte order), so
// both machines list alike.
std::vector<std::string> FindFiles(std::string_view gamePattern);

// A name taken from a file or from the other player that is to become part of a
// path: non-empty, at most maxLength bytes, no '/' or '\\' (except one final
// '\\' when allowFolderSlash), no "..", no ':' and no control characters.
bool IsPlainName(std::string_view name, bool allowFolderSlash = false, std::size_t maxLength = 64);

}  // namespace sys
