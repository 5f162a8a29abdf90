/*
 * Makes sure both machines play from the same data. One event carries the local checksum table
 * plus an optional manifest hash, and the receiving host compares it with its own. The other
 * carries a scenario file: the client first records the name and checksum it waits for, and
 * Execute accepts a transfer only against that record, which is cleared on success or on a
 * checksum mismatch. The manifest and the expected file are shared module state, so the manifest
 * must be set before a checksum is built or compared.
 */
#include "Net/data_check.h"

#include <algorithm>
#include <new>

#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/setup_messages.h"
#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "util/archive.h"
#include "util/data_checksums.h"
#include "util/options.h"

namespace HB_Net
{

const HB_Util::ClassDescriptor DataChecksum::ClassInfo{&Event::ClassInfo, "DataChecksum"};
const HB_Util::ClassDescriptor FileXfer::ClassInfo{&Event::ClassInfo, "FileXfer"};

namespace
{
std::vector<std::uint8_t> manifestBytes;  // empty, or the 8 bytes of the manifest hash
bool fileExpected = false;
std::string expectedName;  // "<scenario name>.scn"
std::uint8_t expectedChecksum = 0;

bool IsConnectedClient()
{
    NetManager* engine = GetNetManager();
    return engine && engine->IsConnectedClient();
}

void Refuse(const char* why)
{
    sys::DebugOut(std::string("FileXfer::Execute() - ") + why + "\n");
}
}  // namespace

DataChecksum::DataChecksum(const std::uint8_t* table, std::int32_t count) : EventOf(kPhaseEveryFrame, -1, -1)
{
    if (table && count > 0) bytes.assign(table, table + count);
}

DataChecksum* DataChecksum::FromLocalTable()
{
    // The table goes first and the manifest after it, the layout MatchesLocalData relies on: 13
    // bytes alone, or 21 with a manifest.
    const auto& table = HB_Util::DataFileChecksumTable();
    std::vector<std::uint8_t> all(table.begin(), table.end());
    all.insert(all.end(), manifestBytes.begin(), manifestBytes.end());
    return new (std::nothrow) DataChecksum(all.data(), static_cast<std::int32_t>(all.size()));
}

// The order of the list enters the hash, so both machines must pass the same files in the same
// order.
std::uint64_t DataManifestHash(const std::vector<std::string>& gamePaths)
{
    HB_Util::StateHash hash;
    std::vector<std::uint8_t> content;
    for (const std::string& path : gamePaths)
    {
        // The length ahead of each name keeps the boundaries distinct: a name ending in "ab"
        // cannot trade bytes with what follows it and hash the same.
        const std::uint32_t nameSize = static_cast<std::uint32_t>(path.size());
        hash.Add(&nameSize, sizeof nameSize);
        hash.Add(path.data(), path.size());
        content.clear();
        // A missing file and an empty one must not look the same.
        const std::int64_t size =
            sys::ReadWholeFile(path, content) ? static_cast<std::int64_t>(content.size()) : -1;
        hash.Add(&size, sizeof size);
        hash.Add(content.data(), content.size());
    }
    return hash.Value();
}

void SetDataManifestFiles(const std::vector<std::string>& gamePaths)
{
    manifestBytes.clear();
    if (gamePaths.empty()) return;
    const std::uint64_t value = DataManifestHash(gamePaths);
    // The lowest byte goes first whatever the machine's byte order: a value of 0x0102 gives 02, 01
    // and six zeros.
    for (int i = 0; i < 8; ++i) manifestBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

const std::vector<std::uint8_t>& DataManifestBytes()
{
    return manifestBytes;
}

// The size test must stay first, because the two comparisons after it read a full table and step
// past it without looking at the length again.
bool DataChecksum::MatchesLocalData() const
{
    // Anything but the whole table (and the same manifest) counts as different data.
    return bytes.size() == kTableSize + manifestBytes.size() &&
           HB_Util::CompareDataFileChecksums(bytes.data(), kTableSize) &&
           std::equal(manifestBytes.begin(), manifestBytes.end(), bytes.begin() + kTableSize);
}

void DataChecksum::Execute()
{
    NetManager* engine = GetNetManager();
    // A connected client does not judge the data; matching data raises no event at all.
    if (!engine || IsConnectedClient()) return;
    if (MatchesLocalData()) return;
    engine->Enqueue(new (std::nothrow) EventFileMismatch(engine->currentPhase, engine->frameEnd, -1));
}

FileXfer::FileXfer(const std::string& gamePath) : EventOf(kPhaseEveryFrame, -1, -1), path(gamePath)
{
    // On a connected client the object holds just the path, and Loaded() stays false.
    if (IsConnectedClient()) return;
    // The size is asked for before reading, so a file over the limit is never pulled into memory.
    const std::int64_t size = sys::FileSize(gamePath);
    if (size < 0 || size > kMaxFileBytes) return;
    loaded_ = sys::ReadWholeFile(gamePath, content);
    if (!loaded_) content.clear();
}

std::string FileXfer::PlainLastComponent(const std::string& fullPath)
{
    // Both separators count, so "a\b/c.scn" gives "c.scn"; a path without either is taken whole.
    const std::size_t cut = fullPath.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? fullPath : fullPath.substr(cut + 1);
    // The extra 4 leaves room for ".scn" after a scenario name of full length. An empty result
    // means refused.
    if (name == "." || name == ".." || !sys::IsPlainName(name, false, AIOptionsC::kMaxNameLength + 4))
        return {};
    return name;
}

void FileXfer::ExpectScenarioFile(const std::string& scenarioName, std::uint8_t checksum)
{
    // A second call replaces the first, so one file at most is awaited at a time.
    fileExpected = true;
    expectedName = scenarioName + ".scn";
    expectedChecksum = checksum;
}

void FileXfer::CancelExpectedFile()
{
    fileExpected = false;
    expectedName.clear();
    expectedChecksum = 0;
}

bool FileXfer::IsFileExpected()
{
    return fileExpected;
}

void FileXfer::Execute()
{
    if (!IsConnectedClient() || !current_options) return;
    // The host's folders are discarded; only the last component is used, and the target folder
    // comes from the local options.
    const std::string name = PlainLastComponent(path);
    if (name.empty()) return Refuse("not a plain file name");
    if (!fileExpected) return Refuse("no transfer was asked for");
    if (name != expectedName) return Refuse("not the file that was asked for");
    std::uint8_t sum = 0;
    // The bytes are folded together by XOR: 0x12 and 0x34 give 0x26, and an empty file gives 0.
    for (std::uint8_t b : content) sum ^= b;
    if (sum != expectedChecksum)
    {
        // The host's copy is not the one it described: both cannot play the same battle.
        CancelExpectedFile();
        NetManager* engine = GetNetManager();
        if (engine) engine->CloseSession();
        Screens().ShowMessageBox(kDataMismatchText, kButtonOk, BoxAction::ReturnToMultiplayerScreen,
                                 BoxAction::None);
        return;
    }
    const std::string folder = current_options->GetScenarioFolder();
    const std::string target = folder + name;
    sys::MakeFolders(folder);  // the game's own folder; a failure shows in the write
    if (!sys::WriteFileReplacing(target, content.data(), content.size()))
        return Refuse("the file could not be written");
    // A failed write returns before this point with the expectation still set, so a repeated
    // transfer can still be accepted.
    CancelExpectedFile();
    ScenarioFileReady = true;
}

}  // namespace HB_Net
