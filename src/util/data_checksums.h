#pragma once
// 8-bit checksums of the 13 data-base files, compared with the other player's
// table before a network game. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace HB_Util
{

// Thrown (as the game's integer error) when a file cannot be opened.
constexpr int kChecksumOpenError = 1;

// XOR of every byte of the file; throws kChecksumOpenError when it cannot be opened or read.
std::uint8_t FileChecksum(std::string_view path);
// True with the checksum; false with the last-error text set to the path.
bool ChecksumFile(const std::string& path, std::uint8_t& checksum);
// Fills the table in the data-file order; stops at the first file it cannot
// read (last error = that file's bare name). Sets the computed flag either way.
bool ComputeDataFileChecksums();
// True only when the local table was computed completely and all 13 bytes match.
bool CompareDataFileChecksums(const std::uint8_t* other, int count);

const std::array<std::uint8_t, 13>& DataFileChecksumTable();
const std::string& ChecksumLastError();  // "No Error" until a failure
bool DataFileChecksumsComputed();        // set by any run, so screens compute once
bool DataFileChecksumsComplete();        // the last run read every file: a failed run may be retried

// Back to the start-up state (tests, and a retry after a failed run).
void ResetDataFileChecksums();

}  // namespace HB_Util
