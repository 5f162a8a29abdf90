#include "util/data_checksums.h"

#include <vector>

#include "platform/sys/file.h"
#include "util/common_tables.h"

namespace HB_Util
{
namespace
{
struct ChecksumState
{
    std::array<std::uint8_t, 13> table{};
    std::string lastError = "No Error";
    bool computed = false;
    bool complete = false;
};

ChecksumState& State()
{
    static ChecksumState state;
    return state;
}
}  // namespace

std::uint8_t FileChecksum(std::string_view path)
{
    std::vector<std::uint8_t> bytes;
    if (!sys::ReadWholeFile(path, bytes)) throw kChecksumOpenError;
    std::uint8_t c = 0;
    for (std::uint8_t b : bytes) c ^= b;
    return c;
}

bool ChecksumFile(const std::string& path, std::uint8_t& checksum)
{
    try
    {
        checksum = FileChecksum(path);
        return true;
    }
    catch (int)
    {
        State().lastError = path;
        return false;
    }
}

bool ComputeDataFileChecksums()
{
    ChecksumState& s = State();
    s.computed = true;
    s.complete = false;
    for (std::size_t i = 0; i < kDataFileNames.size(); ++i)
    {
        std::string path = std::string(kDataBaseFolder) + std::string(kDataFileNames[i]);
        try
        {
            s.table[i] = FileChecksum(path);
        }
        catch (int)
        {
            s.lastError = std::string(kDataFileNames[i]);
            return false;
        }
    }
    s.complete = true;
    return true;
}

bool CompareDataFileChecksums(const std::uint8_t* other, int count)
{
    const ChecksumState& s = State();
    // A table left half-filled by a failed run must never match the other side.
    if (!s.complete || !other || count != static_cast<int>(s.table.size())) return false;
    for (std::size_t i = 0; i < s.table.size(); ++i)
    {
        if (other[i] != s.table[i]) return false;
    }
    return true;
}

const std::array<std::uint8_t, 13>& DataFileChecksumTable()
{
    return State().table;
}

const std::string& ChecksumLastError()
{
    return State().lastError;
}

bool DataFileChecksumsComputed()
{
    return State().computed;
}

bool DataFileChecksumsComplete()
{
    return State().complete;
}

void ResetDataFileChecksums()
{
    State() = ChecksumState{};
}

}  // namespace HB_Util
