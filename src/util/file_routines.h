#pragma once
// Small routines every file reader and writer shares. Paths are game paths
// (backslashes, any case), resolved by the sys layer.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Opens with up to 3 attempts; after the last failure shows one "Unable to open
// <path>" error box and returns null. The caller closes the file.
std::FILE* OpenFileWithRetry(std::string_view path, const char* mode);

// Writes count elements of elementSize bytes, retrying the unwritten rest at
// most 3 attempts in all. Returns the number of whole elements written (count
// on success). Shows nothing.
std::size_t WriteFileWithRetry(const void* data, std::size_t elementSize, std::size_t count, std::FILE* file,
                               std::string_view fileName);

// Length of an open file; the position is back at the start. -1 when it cannot be measured.
long GetOpenFileLength(std::FILE* file);

// The part after the last '\\' or '/' (all of it when there is neither).
void StripDirectory(std::string_view source, std::string& destination);
// Copies the source cut at its last '.'; returns that index, -1 when there is
// no '.', 0 for an empty text. Source and destination may be the same string.
int StripExtension(std::string_view source, std::string& destination);

// Removes the temporaries that saves cut short left in the folders the game
// writes: the options beside the program, everything under "game\\" (saved
// games, operation saves, custom battles, replays, scenarios sent by a host)
// and the worlds' cover files. The start-up calls it, since a file that is
// never saved again would keep its temporaries for good. Returns how many went.
int RemoveStaleSaveTemporaries();
