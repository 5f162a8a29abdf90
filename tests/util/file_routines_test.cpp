/*
 * Checks path splitting, opening and writing files with failure handling, and the version text.
 * Tests that open files first enter a temporary working directory and mostly use relative paths.
 * Message boxes go to a sink that stores their caption and text, so a failed open can be checked
 * without a user.
 */
#include "util/file_routines.h"
#include "util/error_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/sys/diag.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/version.h"

namespace
{

TEST(FileRoutines, StripExtensionAndDirectory)
{
    struct Case
    {
        const char* source;
        const char* stripped;
        // Position of the last dot in the whole path, even one in a directory name:
        // models\old.set\tank is cut at 10. Without a dot it is -1, but for an empty source 0.
        int index;
    } cases[] = {
        {"models\\world\\town.wld", "models\\world\\town", 17},
        {"models\\old.set\\tank", "models\\old", 10},
        {"abc", "abc", -1},
        {"", "", 0},
        {"a.b.c", "a.b", 3},
    };
    for (const Case& c : cases)
    {
        std::string out = "junk";
        EXPECT_EQ(StripExtension(c.source, out), c.index) << c.source;
        EXPECT_EQ(out, c.stripped);
    }
    std::string same = "models\\world\\town.wld";
    EXPECT_EQ(StripExtension(same, same), 17);  // source and destination alike
    EXPECT_EQ(same, "models\\world\\town");

    std::string d;
    StripDirectory("models\\world\\town.wld", d);
    EXPECT_EQ(d, "town.wld");
    StripDirectory("a/b/c.txt", d);
    EXPECT_EQ(d, "c.txt");
    StripDirectory("plain", d);
    EXPECT_EQ(d, "plain");
    // The output still holds "plain" here, so an empty result proves it was overwritten.
    StripDirectory("", d);
    EXPECT_EQ(d, "");
}

TEST(FileRoutines, OpenWithRetryShowsOneBox)
{
    hbtest::TempWorkDir dir;
    dir.Write("Data/x.txt", "12345");
    // Declared before the guard so that it outlives the sink, which holds a reference to it.
    std::vector<std::string> boxes;
    hbtest::MessageBoxSinkGuard sink([&](std::string_view c, std::string_view t)
                                     { boxes.push_back(std::string(c) + "|" + std::string(t)); });
    EXPECT_EQ(OpenFileWithRetry("data\\missing.txt", "rb"), nullptr);
    std::FILE* f = OpenFileWithRetry("DATA\\X.TXT", "rb");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Halbrinth Application Error|Unable to open data\\missing.txt");
    EXPECT_TRUE(SharedErrorText().empty());  // cleared after the box
    ASSERT_NE(f, nullptr);
    // Moves off the start, so the position 0 below shows that measuring the length rewinds the
    // file.
    std::fseek(f, 3, SEEK_SET);
    EXPECT_EQ(GetOpenFileLength(f), 5);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

TEST(FileRoutines, WriteWithRetry)
{
    hbtest::TempWorkDir dir;
    std::FILE* f = std::fopen("out.bin", "wb");
    ASSERT_NE(f, nullptr);
    const int values[4] = {1, 2, 3, 4};
    // The result counts items, not bytes.
    EXPECT_EQ(WriteFileWithRetry(values, sizeof(int), 4, f, "out.bin"), 4u);
    // Closing flushes the buffer; before that the size on disk could be too small.
    std::fclose(f);
    EXPECT_EQ(std::filesystem::file_size("out.bin"), sizeof values);

    // A full device: the write comes up short and the caller sees it.
    if (std::FILE* full = std::fopen("/dev/full", "wb"))
    {
        // Without buffering the device's error arrives during the write itself, not at the close.
        // This must precede any other operation on the stream.
        std::setvbuf(full, nullptr, _IONBF, 0);
        std::vector<char> block(1 << 16, 'x');
        EXPECT_LT(WriteFileWithRetry(block.data(), 1, block.size(), full, "/dev/full"), block.size());
        std::fclose(full);
    }
}

TEST(Version, Text)
{
    EXPECT_EQ(HB_Util::VersionString, "Halbrinth Version 1.0");
}

}  // namespace
