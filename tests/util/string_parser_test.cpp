/*
 * Checks the String type's conversions and editing, then the ParserClass reader for text files
 * made of sections and values. Parser tests go from ParseText or ParseFile to SelectSection and
 * then FindValue, since a lookup works on the section selected last. The fixture collects the
 * debug messages written meanwhile, so a test can compare the complaints as well as the values.
 * Many expectations pin down unusual results that data files may depend on, such as an unclosed
 * quote keeping its newline.
 */
#include "util/hb_string.h"
#include "util/parser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <fstream>

#include "platform/sys/diag.h"
#include "support/guards.h"
#include "support/test_env.h"

namespace
{
using HB_Util::String;

TEST(String, NumberConstructors)
{
    // The explicit types pick the overload under test. The two minimum values matter because their
    // positive counterparts do not fit the same type, so a conversion that simply negates them
    // would overflow.
    EXPECT_EQ(String(std::int32_t{INT32_MIN}), "-2147483648");
    EXPECT_EQ(String(std::uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(String(static_cast<long long>(LLONG_MIN)), "-9223372036854775808");
    EXPECT_EQ(String(std::int32_t{0}), "0");
    EXPECT_EQ(String(static_cast<unsigned long>(42)), "42");
    EXPECT_EQ(String('A'), "A");
    EXPECT_EQ(String('\xE9'), "\xE9");  // the byte is kept
}

TEST(String, EditingOperations)
{
    auto s = [] { return String("abcde"); };
    String a = s();
    // Positions count from 0 and the range must lie inside the text. Erasing 3 characters at 2
    // ends exactly at length 5 and works; erasing 3 at 3 would end at 6, so nothing is removed.
    a.Erase(2, 3);
    EXPECT_EQ(a, "ab");
    a = s();
    a.Erase(3, 3);
    EXPECT_EQ(a, "abcde");
    EXPECT_EQ(s().Substring(1, 3), "bcd");
    // A range past the end gives an empty text, not the part that exists; a zero or negative count
    // gives the same.
    EXPECT_EQ(s().Substring(3, 3), "");
    EXPECT_EQ(s().Substring(0, 0), "");
    EXPECT_EQ(s().Substring(0, -1), "");
    // The explicit length keeps the zero byte and what follows it in the source. The range of 5 is
    // therefore accepted, and the result still ends at the zero byte.
    EXPECT_EQ(String(std::string("ab\0cd", 5)).Substring(0, 5), "ab");
    a = s();
    // Position 5 is the end of the text, so this appends. Position 6 is outside and leaves the
    // text unchanged.
    a.Insert("xy", 5);
    EXPECT_EQ(a, "abcdexy");
    a = s();
    a.Insert("xy", 6);
    EXPECT_EQ(a, "abcde");
    // The flag is needed because a miss reports position 0, which is also a valid place to find
    // something. An empty text is found at 0.
    EXPECT_EQ(s().Find("cd"), std::make_pair(true, 2));
    EXPECT_EQ(s().Find("de"), std::make_pair(true, 3));
    EXPECT_EQ(s().Find("x"), std::make_pair(false, 0));
    EXPECT_EQ(s().Find(""), std::make_pair(true, 0));
}

TEST(String, ToIntReadsLikePercentDAndSaturates)
{
    // Reading skips leading whitespace, takes an optional sign and stops at the first character
    // that is not a digit, so "3.9" gives 3. The 23-digit case is too large even for 64 bits, so
    // saturation cannot rely on a wider integer alone.
    struct Case
    {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {" 42abc", 42},
        {"abc", 0},
        {"-7", -7},
        {"+8", 8},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"", 0},
        {"\t\n 5", 5},
        {"3.9", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(String(c.text).ToInt(), c.value) << c.text;
}

// Captures debug output for the parser tests. The order of the members matters: lines_ is built
// before the sink that writes to it and destroyed after it, so a message never reaches a dead
// vector.
class ParserTest : public ::testing::Test
{
protected:
    std::vector<std::string> lines_;
    hbtest::DebugSinkGuard sink_{[this](std::string_view t) { lines_.emplace_back(t); }};
};

// A quoted value left open runs to the line end; on a CR LF line the CR is
// line end, not text.
TEST_F(ParserTest, UnclosedQuoteOnACrLfLine)
{
    ParserClass p;
    p.ParseText("[S]\r\nOpen = \"unclosed\r\nNext = 2\r\n", "crlf");
    ASSERT_TRUE(p.SelectSection("S"));
    ASSERT_NE(p.FindValue("Open"), nullptr);
    // The newline stays in the value while the CR before it is dropped. The value also stops
    // there, so Next on the following line is still found.
    EXPECT_EQ(p.FindValue("Open")->text, "unclosed\n");
    ASSERT_NE(p.FindValue("Next"), nullptr);
    EXPECT_EQ(p.FindValue("Next")->integer, 2);
}

TEST_F(ParserTest, ValueFormsAndQuirks)
{
    hbtest::TempWorkDir dir;
    const std::string key60(60, 'k');
    // Mixes CR LF and plain LF, and puts a value before the first section. The section name First
    // appears twice with different case, which the lookups below rely on.
    dir.Write("data/base/Test.txt",
              "Orphan = 1\r\n"
              "# comment\r\n"
              "   # indented comment\n"
              "\n"
              "[First]\n"
              "A=5\n"
              "B = 5\n"
              "   C   =   5   \n"
              "Quote = \"two words\" and more\n"
              "Open = \"unclosed\n"
              "Vec = <  1.5   -2\t3 >\n"
              "Comma = <1,2,3>\n"
              "Neg = -4\n"
              "Zero = 0\n"
              "Frac = 0.75\n"
              "Word = true\n"
              "Semi = ; not a comment\n"
              "Dup = 1\n"
              "Dup = 2\n"
              "Bare\n"
              "NoEq 7\n"
              "Hex = 0x10\n"
              "Huge = 1e39\n"
              "Tiny = -1e39\n" +
                  key60 +
                  " = 9\n"
                  "[second\n"
                  "Inside = 1\n"
                  "[FIRST]\n"
                  "Later = 1\n"
                  "[" +
                  key60 +
                  "]\n"
                  "Deep = 4\n");
    ParserClass p;
    EXPECT_EQ(p.FindValue("A"), nullptr);  // nothing selected yet
    // The file was written as data/base/Test.txt, so both the backslashes and the different case
    // have to be resolved.
    ASSERT_TRUE(p.ParseFile("Data\\Base\\test.TXT"));
    EXPECT_TRUE(p.IsLoaded());

    // Two sections named alike: the later one wins whole.
    ASSERT_TRUE(p.SelectSection("first"));
    EXPECT_NE(p.FindValue("Later"), nullptr);
    EXPECT_EQ(p.FindValue("A"), nullptr);
    ASSERT_TRUE(p.SelectSection("SECOND"));  // no ']' on its line
    EXPECT_NE(p.FindValue("inside"), nullptr);
    // A failed selection also drops the current one: inside was found a moment ago and is now
    // null.
    EXPECT_FALSE(p.SelectSection("third"));
    EXPECT_EQ(p.FindValue("inside"), nullptr);
    // A section name is kept to 49 characters and looked up the same way.
    ASSERT_TRUE(p.SelectSection(key60));
    // The name has 60 characters and is cut to 49 both when stored and when looked up, so the full
    // name and its first 49 characters match but 48 do not.
    EXPECT_EQ(p.FindValue("Deep")->integer, 4);
    ASSERT_TRUE(p.SelectSection(key60.substr(0, 49)));
    EXPECT_FALSE(p.SelectSection(key60.substr(0, 48)));

    p.Clear();
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_FALSE(p.SelectSection("first"));

    // The earlier "First" is read through a parser that holds it alone.
    std::string file;
    {
        std::ifstream in(dir.Path() / "data/base/Test.txt", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Cuts the text just before the second section, which removes the later [FIRST] that would
    // replace this one. The Orphan line is still included, so its message comes again.
    dir.Write("only.txt", file.substr(0, file.find("[second")));
    lines_.clear();
    ParserClass q;
    ASSERT_TRUE(q.ParseFile("only.txt"));
    ASSERT_TRUE(q.SelectSection("FIRST"));

    for (const char* k : {"A", "b", "C"})
    {
        ParserValue* v = q.FindValue(k);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(v->integer, 5);
        EXPECT_TRUE(v->boolean);
        EXPECT_FLOAT_EQ(v->real, 5.0f);
        EXPECT_FALSE(v->text.has_value());
    }
    ParserValue* v = q.FindValue("quote");
    ASSERT_NE(v, nullptr);
    // The closing quote ends the value, and the words after it are dropped. Quoted text is not
    // read as a number either.
    EXPECT_EQ(v->text, "two words");
    EXPECT_EQ(v->integer, 0);
    EXPECT_EQ(v->vector.x, 0.0f);
    EXPECT_EQ(q.FindValue("Open")->text, "unclosed\n");
    v = q.FindValue("VEC");
    EXPECT_FLOAT_EQ(v->vector.x, 1.5f);
    EXPECT_FLOAT_EQ(v->vector.y, -2.0f);
    EXPECT_FLOAT_EQ(v->vector.z, 3.0f);
    EXPECT_FALSE(v->text.has_value());
    EXPECT_EQ(v->integer, 0);
    v = q.FindValue("Comma");
    // Components are separated by spaces or tabs. Reading stops at the first comma, so only x gets
    // its 1 and the other two stay 0.
    EXPECT_FLOAT_EQ(v->vector.x, 1.0f);
    EXPECT_EQ(v->vector.y, 0.0f);
    EXPECT_EQ(v->vector.z, 0.0f);
    EXPECT_EQ(q.FindValue("Neg")->integer, -4);
    EXPECT_TRUE(q.FindValue("Neg")->boolean);
    EXPECT_FALSE(q.FindValue("Zero")->boolean);
    EXPECT_EQ(q.FindValue("Frac")->integer, 0);
    // The flag follows the whole number, not the real one: 0.75 gives integer 0 and so false,
    // while -4 gives true.
    EXPECT_FALSE(q.FindValue("Frac")->boolean);
    EXPECT_FLOAT_EQ(q.FindValue("Frac")->real, 0.75f);
    EXPECT_EQ(q.FindValue("Word")->integer, 0);
    EXPECT_FALSE(q.FindValue("Word")->boolean);
    EXPECT_NE(q.FindValue("Semi"), nullptr);
    // A repeated key inside one section gives its last value.
    EXPECT_EQ(q.FindValue("dup")->integer, 2);
    v = q.FindValue("Bare");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->integer, 0);
    EXPECT_FALSE(v->boolean);
    EXPECT_EQ(v->real, 0.0f);
    EXPECT_FALSE(v->text.has_value());
    // The character after the missing '=' is skipped as if it were one.
    EXPECT_EQ(q.FindValue("NoEq")->integer, 0);
    // Only the 0 before the x is read, for the integer and the real alike, so hexadecimal notation
    // is not supported.
    EXPECT_EQ(q.FindValue("Hex")->integer, 0);
    EXPECT_EQ(q.FindValue("Hex")->real, 0.0f);
    // Reals beyond the float range saturate instead of becoming infinite.
    EXPECT_EQ(q.FindValue("Huge")->real, FLT_MAX);
    EXPECT_EQ(q.FindValue("Tiny")->real, -FLT_MAX);
    ASSERT_NE(q.FindValue(key60), nullptr);
    EXPECT_EQ(q.FindValue(key60.substr(0, 49))->integer, 9);
    EXPECT_EQ(q.FindValue(key60.substr(0, 48)), nullptr);

    // The messages come in file order and name the file as it was passed in. Comparing the whole
    // list also proves that the other odd lines cause no complaint.
    const std::vector<std::string> expected = {
        "ParserClass::ParseFile(only.txt) - Value with no key: Orphan\n",
        "ParserClass::ParseFile(only.txt) - Value with no equals sign: Bare\n",
        "ParserClass::ParseFile(only.txt) - Value with no equals sign: NoEq\n",
    };
    EXPECT_EQ(lines_, expected);
}

TEST_F(ParserTest, MissingFileAndLongLines)
{
    hbtest::TempWorkDir dir;
    ParserClass p;
    EXPECT_FALSE(p.ParseFile("nothing.txt"));
    EXPECT_FALSE(p.IsLoaded());
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "ParserClass::ParseFile() - Could not open file nothing.txt\n");

    // A text longer than any line buffer stays one value, not a tail of bogus keys.
    std::string longText(5000, 'x');
    dir.Write("long.txt", "[S]\r\nText = \"" + longText + "\"\r\nAfter = 3\r\n");
    lines_.clear();
    ASSERT_TRUE(p.ParseFile("long.txt"));
    ASSERT_TRUE(p.SelectSection("s"));
    EXPECT_EQ(p.FindValue("Text")->text, longText);
    EXPECT_EQ(p.FindValue("After")->integer, 3);
    EXPECT_TRUE(lines_.empty());

    // Messages are cut to 299 characters.
    std::string longKey(400, 'q');
    dir.Write("bad.txt", longKey + "\n");
    lines_.clear();
    ParserClass r;
    ASSERT_TRUE(r.ParseFile("bad.txt"));
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_[0].size(), 299u);
}

// Random bytes never crash the parser (the sanitizer build checks memory).
TEST_F(ParserTest, RandomInputIsHandled)
{
    std::string alphabet = "[]=<>\"# \t\r\nabcXYZ0123456789.-+e,";
    // A fixed starting seed makes each run use the same bytes, so a failure can be repeated. The
    // first round has 99 characters, from 99 % 200.
    std::uint32_t seed = 99;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        int n = static_cast<int>(seed % 200);
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // About one character in seven is an arbitrary byte, zero and values above 127
            // included. The rest come from the alphabet, so the text often contains real syntax
            // such as brackets, quotes and equals signs.
            text.push_back((seed >> 24) % 7 == 0 ? static_cast<char>(seed >> 16)
                                                 : alphabet[(seed >> 16) % alphabet.size()]);
        }
        ParserClass p;
        p.ParseText(text, "random");
        // The result is ignored on purpose: the lookup must also cope when no section was
        // selected.
        p.SelectSection("a");
        p.FindValue("b");
    }
}

}  // namespace
