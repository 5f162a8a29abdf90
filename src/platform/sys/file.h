#pragma once
// File access by game path (see path.h). Errors: null / -1 / false, nothing throws.

#include <cstdint>
#include <cstdio>
#include <functional>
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

// Writes `bytes` to a temporary file of its own beside the target (a unique
// name, so two programs saving one file at once each rename a whole file:
// the target's name, ".hbtmp-" and six letters or digits), checks every write,
// the flush, the sync to disk and the close, then renames it over the target
// and syncs the folder (a folder that cannot be synced is not a failure: the
// new file is in place). On any failure before the rename the old file is
// untouched, the temporary is removed and the result is false. Temporaries of
// the same target that earlier saves left behind (the program was killed in
// the middle of one) are removed first; one that a save still writes is not.
// Only names of that form are removed: never a user's "x.sav.backup".
bool WriteFileReplacing(std::string_view gamePath, const void* bytes, std::size_t size);

// Removes the temporaries WriteFileReplacing left in the folder ("" or "."
// for the working folder; and in its
// subfolders, links to folders not followed, when `subfolders`) for any
// target, as the start-up does for the files that may never be saved again;
// one that a save still writes stays. Returns how many were removed.
int RemoveStaleTemporaries(std::string_view gameFolder, bool subfolders);

// The call that puts a descriptor's data on disk (fsync). Tests replace it to
// see the order of the replacing write or to make a sync fail; an empty
// function restores fsync. Returns the previous one.
using SyncFunction = std::function<bool(int fd)>;
SyncFunction SetSyncFunction(SyncFunction sync);

// Removes a file; false when it could not be removed (or did not exist).
bool RemoveFile(std::string_view gamePath);

// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolders(std::string_view gamePath);

}  // namespace sys
