#pragma once
// The data-base check a client sends when it joins, and the scenario file the
// host sends a client that lacks it.
//
// DataChecksum: i32 count and that many bytes (at most 64 are read); carried
// out on the host side only, where anything but the 13 bytes of the local
// table (followed by the 8 bytes of the local data manifest, when one is set)
// raises an EventFileMismatch.
//
// Data manifest: the model and animation files the data bases name also make
// two simulations differ. Whoever loads them hands their list to
// SetDataManifestFiles once; its hash (file names, sizes and contents in list
// order, a missing file marked as such) then travels after the table.
//
// FileXfer: the host's path, i32 size and the file. A client writes one only
// while it waits for the file it asked for (ExpectScenarioFile, set when its
// ScenarioData check failed): the last component of the path must be exactly
// "<scenario name>.scn", the content at most 4 MiB and of the expected
// checksum. It is written beside the old file and renamed over it; only then
// is ScenarioFileReady set. Anything else writes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "Net/event.h"
#include "util/hb_string.h"

namespace HB_Net
{

class DataChecksum : public EventOf<DataChecksum>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static constexpr std::int32_t kTableSize = 13;
    static constexpr std::int32_t kMaxBytes = 64;

    DataChecksum() = default;
    // Phase 0, turn -1, player -1, a copy of the bytes.
    DataChecksum(const std::uint8_t* table, std::int32_t count);
    // The local data-file table.
    static DataChecksum* FromLocalTable();

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        std::int32_t count = static_cast<std::int32_t>(bytes.size());
        ar.Value(count);
        if constexpr (Archive::kReading)
        {
            ar.Check(count >= 0 && count <= kMaxBytes && count <= ar.Stream().Remaining());
            if (ar.Refused()) return;
            bytes.assign(static_cast<std::size_t>(count), 0);
        }
        ar.Values(bytes.data(), static_cast<int>(bytes.size()));
    }
    void Execute() override;
    // The bytes are this machine's whole table and manifest hash.
    bool MatchesLocalData() const;

    std::vector<std::uint8_t> bytes;
};

class FileXfer : public EventOf<FileXfer>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static constexpr std::int32_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxPathBytes = 260;

    FileXfer() = default;
    // Phase 0, turn -1, player -1. Reads the whole file unless this machine
    // is a connected client; Loaded() tells whether it could.
    explicit FileXfer(const std::string& gamePath);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Text(path);
        std::int32_t size = static_cast<std::int32_t>(content.size());
        ar.Value(size);
        if constexpr (Archive::kReading)
        {
            ar.Check(path.size() <= kMaxPathBytes && size >= 0 && size <= kMaxFileBytes &&
                     size <= ar.Stream().Remaining());
            if (ar.Refused()) return;
            content.assign(static_cast<std::size_t>(size), 0);
        }
        ar.Values(content.data(), static_cast<int>(content.size()));
    }
    void Execute() override;

    bool Loaded() const { return loaded_; }

    // The plain name of the path's last component ("" when it is not one).
    static std::string PlainLastComponent(const std::string& path);
    // The client waits for "<name>.scn" with this XOR checksum; Cancel stops waiting.
    static void ExpectScenarioFile(const std::string& scenarioName, std::uint8_t checksum);
    static void CancelExpectedFile();
    static bool IsFileExpected();

    HB_Util::String path;
    std::vector<std::uint8_t> content;

private:
    bool loaded_ = false;
};

// Hash of the files in list order; a file that cannot be read enters as missing.
std::uint64_t DataManifestHash(const std::vector<std::string>& gamePaths);
// Sets the local manifest to the hash of these files (an empty list: no manifest).
void SetDataManifestFiles(const std::vector<std::string>& gamePaths);
// The 8 manifest bytes after the table (little-endian), empty when none is set.
const std::vector<std::uint8_t>& DataManifestBytes();

}  // namespace HB_Net
