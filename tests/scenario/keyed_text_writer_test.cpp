/*
 * These tests write small files with keyed_text_writer and check them in two ways: byte for byte
 * against the expected text, and by reading them back through ParserClass. The temporary work
 * folder is created before the writer because the writers are given relative paths. The last test
 * covers a writer that was never opened.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "scenario/keyed_text_writer.h"
#include "support/test_env.h"
#include "util/parser.h"

namespace
{
// Binary mode keeps line ends as they are on disk; text mode on Windows would turn CR LF into LF
// and hide a wrong ending.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(KeyedTextWriter, WritesExactLinesWithLfEnds)
{
    hbtest::TempWorkDir dir;
    // The backslash must act as a folder separator, since the file is read back below as a.scn
    // inside out.
    keyed_text_writer w("out\\a.scn");
    std::filesystem::create_directories(dir.Path() / "out");
    ASSERT_TRUE(w.open());
    EXPECT_TRUE(w.write_section("VLOC_0"));
    EXPECT_TRUE(w.write_int("NUM_VLOCS", 3));
    EXPECT_TRUE(w.write_int("NEG", -1));
    EXPECT_TRUE(w.write_vector("LOCATION", 12.0f, 0.0f, 30.25f));
    // Numbers come out with up to six significant digits: 1000000 turns into 1e+06, while 100
    // stays plain.
    EXPECT_TRUE(w.write_vector("BIG", 1000000.0f, 100.0f, 0.1f));
    // Double quotes become single ones, and CR and LF each become a space, hence the two spaces
    // before [X]. The value stays on one line, so [X] cannot start a section.
    EXPECT_TRUE(w.write_string("TEXT", "say \"hi\"\r\n[X]"));
    EXPECT_TRUE(w.write_comment("note"));
    EXPECT_TRUE(w.write_blank_line());
    EXPECT_TRUE(w.write_int("", 5));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadAll(dir.Path() / "out" / "a.scn"),
              "[VLOC_0]\nNUM_VLOCS = 3\nNEG = -1\nLOCATION = <12 0 30.25>\nBIG = <1e+06 100 0.1>\n"
              "TEXT = \"say 'hi'  [X]\"\n# note\n\n = 5\n");
}

TEST(KeyedTextWriter, RoundTripsThroughParser)
{
    hbtest::TempWorkDir dir;
    {
        // There is no close() call: leaving this block destroys the writer, which has to complete
        // the file before the parser opens it.
        keyed_text_writer w("r.txt");
        ASSERT_TRUE(w.open());
        w.write_comment("made by the test");
        w.write_section("Environment");
        w.write_string("WORLDFILE", "models\\world\\Crossroads.wld");
        w.write_int("COUNT", -42);
        w.write_blank_line();
        w.write_section("Second");
        w.write_vector("POS", 123.456789f, -0.000012345f, 7.0f);
        w.write_string("LONG", std::string(2000, 'x'));
    }
    ParserClass parser;
    ASSERT_TRUE(parser.ParseFile("r.txt"));
    // The section was written as Environment, so this lookup, like that of count below, also shows
    // that case is ignored.
    ASSERT_TRUE(parser.SelectSection("environment"));
    ASSERT_NE(parser.FindValue("WORLDFILE"), nullptr);
    EXPECT_EQ(*parser.FindValue("WORLDFILE")->text, "models\\world\\Crossroads.wld");
    EXPECT_EQ(parser.FindValue("count")->integer, -42);
    ASSERT_TRUE(parser.SelectSection("Second"));
    const auto v = parser.FindValue("POS")->vector;
    // 123.456789 is written as 123.457, so only the rounded value can come back.
    EXPECT_NEAR(v.x, 123.457f, 0.001f);
    EXPECT_NEAR(v.y, -1.2345e-5f, 1e-9f);
    EXPECT_EQ(v.z, 7.0f);
    // A long text is cut so that it reads back whole, as one value.
    ASSERT_NE(parser.FindValue("LONG"), nullptr);
    ASSERT_TRUE(parser.FindValue("LONG")->text.has_value());
    EXPECT_GT(parser.FindValue("LONG")->text->size(), 900u);
    EXPECT_EQ(parser.GetSectionCount(), 2);
}

TEST(KeyedTextWriter, WritesNothingWhenNotOpen)
{
    keyed_text_writer w("never.txt");
    EXPECT_FALSE(w.write_int("A", 1));
    // Closing a writer that was never opened counts as success, although writing to it fails.
    EXPECT_TRUE(w.close());
}
