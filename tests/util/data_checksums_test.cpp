/*
 * Checks the XOR checksum of single files, and the 13-entry table built from them and compared
 * with a peer's. The table and the last error text outlive a test, so a reset comes before each
 * check of them. The helper gives the file at position n exactly n bytes of value n, which makes
 * the expected entries easy to derive, and it can leave one file out to make the computation stop.
 */
#include "util/data_checksums.h"

#include <gtest/gtest.h>

#include "support/test_env.h"
#include "util/common_tables.h"

namespace
{

// All 13 files in a lower-case tree: the resolver must find them anyway.
void WriteDataFiles(const hbtest::TempWorkDir& dir, const std::string& skip = "")
{
    int n = 0;
    for (std::string_view name : HB_Util::kDataFileNames)
    {
        // Counted before the skip, so the files after a missing one keep the length and value of
        // their own position.
        ++n;
        if (name == skip) continue;
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        dir.Write("data/base/" + lower, std::string(static_cast<std::size_t>(n), static_cast<char>(n)));
    }
}

TEST(DataChecksums, XorOfBytes)
{
    hbtest::TempWorkDir dir;
    dir.Write("abc.bin", "ABC");
    dir.Write("empty.bin", "");
    // 0x41 ^ 0x42 = 0x03, and 0x03 ^ 0x43 = 0x40.
    EXPECT_EQ(HB_Util::FileChecksum("ABC.bin"), 0x40);
    EXPECT_EQ(HB_Util::FileChecksum("empty.bin"), 0);
    EXPECT_THROW(HB_Util::FileChecksum("missing.bin"), int);

    HB_Util::ResetDataFileChecksums();
    // A non-zero start shows that the result is assigned: XORed into 0xAA it would come out as
    // 0xEA.
    std::uint8_t c = 0xAA;
    EXPECT_EQ(HB_Util::ChecksumLastError(), "No Error");
    EXPECT_TRUE(HB_Util::ChecksumFile("abc.bin", c));
    EXPECT_EQ(c, 0x40);
    EXPECT_FALSE(HB_Util::ChecksumFile("dir\\missing.bin", c));
    EXPECT_EQ(HB_Util::ChecksumLastError(), "dir\\missing.bin");
}

TEST(DataChecksums, TableInFixedOrderAndComparison)
{
    hbtest::TempWorkDir dir;
    WriteDataFiles(dir);
    HB_Util::ResetDataFileChecksums();
    ASSERT_TRUE(HB_Util::ComputeDataFileChecksums());
    auto table = HB_Util::DataFileChecksumTable();
    for (int i = 0; i < 13; ++i)
    {
        // i + 1 bytes of value i + 1: odd counts give the value, even give 0.
        std::uint8_t expected = ((i + 1) % 2) ? static_cast<std::uint8_t>(i + 1) : 0;
        EXPECT_EQ(table[static_cast<std::size_t>(i)], expected)
            << HB_Util::kDataFileNames[static_cast<std::size_t>(i)];
    }
    EXPECT_TRUE(HB_Util::CompareDataFileChecksums(table.data(), 13));
    EXPECT_FALSE(HB_Util::CompareDataFileChecksums(table.data(), 12));  // a short table from the peer
    EXPECT_FALSE(HB_Util::CompareDataFileChecksums(nullptr, 13));
    auto other = table;
    // Turns the last entry from 13 into 12, so a comparison that ended one entry early would miss
    // it.
    other[12] ^= 1;
    EXPECT_FALSE(HB_Util::CompareDataFileChecksums(other.data(), 13));
}

TEST(DataChecksums, MissingFileStopsAndNeverCompares)
{
    hbtest::TempWorkDir dir;
    WriteDataFiles(dir, "GE_Units.txt");
    HB_Util::ResetDataFileChecksums();
    EXPECT_FALSE(HB_Util::ComputeDataFileChecksums());
    EXPECT_TRUE(HB_Util::DataFileChecksumsComputed());
    EXPECT_FALSE(HB_Util::DataFileChecksumsComplete());
    EXPECT_EQ(HB_Util::ChecksumLastError(), "GE_Units.txt");
    auto table = HB_Util::DataFileChecksumTable();
    EXPECT_EQ(table[0], 1);
    // This entry was computed: two bytes of value 2 cancel out. The zeros further on differ, as
    // the fifth file would have given 5.
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[2], 3);
    for (std::size_t i = 3; i < 13; ++i) EXPECT_EQ(table[i], 0) << i;  // not computed
    // A peer missing the same file sends the same half table: still no match.
    EXPECT_FALSE(HB_Util::CompareDataFileChecksums(table.data(), 13));

    // A retry after the file appears succeeds.
    dir.Write("data/base/ge_units.txt", "x");
    EXPECT_TRUE(HB_Util::ComputeDataFileChecksums());
    EXPECT_TRUE(HB_Util::DataFileChecksumsComplete());
}

}  // namespace
