#pragma once
// File access by game path (see path.h). Errors: null / -1 / false, nothing throws.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace sys
{

// fopen of the resolved game path with a standard mode text ("rb", "wt", ...).
// The caller owns the returned FILE and closes it with fclose.
std::FILE* OpenFile(std::string_view gamePath, const char* mode);

// Size in bytes, or -1 when the file does not exist or is not a regular file.
std::int64_t FileSize(std::string_view gamePath);

// Reads a whole file. False (and `out` unchanged) when it cannot be opened or
// read to its end.
bool ReadWholeFile(std::string_view gamePath, std::vector<std::uint8_t>& out);

// Writes `bytes` to a temporary file beside the target, checks every write,
// the flush and the close, then renames it over the target. On any failure the
// old file is untouched, the temporary is removed and the result is false.
bool WriteFileReplacing(std::string_view gamePath, const void* bytes, std::size_t size);

// Removes a file; false when it could not be removed (or did not exist).
bool RemoveFile(std::string_view gamePath);

// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolders(std::string_view gamePath);

}  // namespace sys
