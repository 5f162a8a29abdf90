/*
 * Checks how AIOptionsC keeps its settings in options.sav, how it builds paths and search
 * patterns, and how it exchanges scenario choices with a ScenarioOptionsStreamer. Helpers at the
 * top build the expected file byte by byte, so the load and save tests compare against a layout
 * written out by hand instead of against the class's own output. The tests that touch files first
 * create a TempWorkDir and then use relative names, so that object has to exist before the save or
 * load. Settings and scenario choices travel separately: loading options.sav leaves the scenario
 * fields alone, while ReadScenarioOptions fills them from a stream or refuses the stream as a
 * whole.
 */
#include "util/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace
{
using HB_Util::ObjectStream;

std::string I32(std::int32_t v)
{
    // The length 4 is passed explicitly because small numbers contain zero bytes, which would
    // otherwise end the string early. The bytes keep the machine's own order.
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string F32(float v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string Str(const std::string& s)
{
    // A text is stored as a 32-bit byte count and then its characters with no terminator, so an
    // empty text still takes 4 bytes.
    return I32(static_cast<std::int32_t>(s.size())) + s;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream-buffer iterators skip no whitespace and binary mode translates no line ends, so the
    // bytes arrive unchanged. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The values that vary between the test files. The initial values equal the defaults AIOptionsC is
// expected to save, so Persistent{} describes a first save; the aggregate form lets the case
// tables list the fields in this order.
struct Persistent
{
    std::string name = "Player";
    std::string address = "0.0.0.0";
    float view = 100.0f;
    std::int32_t minHeight = 2, maxHeight = 300, ambient = 1;
};

// An options file as the game writes it, with the header version given; a
// version below 0.9 leaves out the two camera heights.
std::string OptionsFile(const Persistent& p, std::int32_t major = 1, std::int32_t minor = 10)
{
    // BrokenFilesLeaveTheRecordAsItWas cuts this layout at fixed offsets: the header fills bytes 0
    // to 7, the class name 8 to 21, the empty object name 22 to 25, the reserved number 26 to 29,
    // and the player name's length starts at 30. Moving a field here means changing those offsets
    // too.
    std::string s = I32(major) + I32(minor) + Str("AIOptionsC") + Str("") + I32(0) + Str(p.name) +
                    Str(p.address) + F32(p.view) + std::string(6, '\1');
    // Version 0.8 fails both tests and gives a file 8 bytes shorter; 0.9 passes by its minor and
    // 1.0 by its major.
    if (major > 0 || minor >= 9) s += I32(p.minHeight) + I32(p.maxHeight);
    return s + std::string(2, '\1') + I32(p.ambient);
}

TEST(AIOptions, FirstSaveWritesTheDefaultsExactly)
{
    hbtest::TempWorkDir dir;
    AIOptionsC options;
    options.LoadOptions();  // no file: the defaults stay
    options.SaveOptions();
    // Header 1, 10; class and empty object name; reserved 0; the two texts; view
    // 100.0; six flags; heights 2 and 300; two flags; ambient track 1.
    const std::string expected = OptionsFile(Persistent{});
    // With the default texts the sum is 8 + 14 + 4 + 4 + 10 + 11 + 4 + 6 + 8 + 2 + 4 = 75.
    // GetSerializedSize below gives 67 because the 8 header bytes belong to the file, not to the
    // object.
    EXPECT_EQ(expected.size(), 75u);
    EXPECT_EQ(ReadAll("options.sav"), expected);
    EXPECT_EQ(options.GetSerializedSize(), 67);
}

TEST(AIOptions, LoadClampsEveryValueAndLeavesTheSelection)
{
    struct Case
    {
        const char* what;
        Persistent in;
        float view;
        std::int32_t minHeight, maxHeight, ambient;
        std::string name, address;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows fix the ranges: view 0 to 300, minimum height 2 to 25, maximum height 100 to 300.
    // An ambient track other than 0 or 1 becomes -1 instead of the nearest valid track, so both 5
    // and -2 give -1.
    const Case cases[] = {
        {"in range", {"Anna", "10.0.0.2", 250.0f, 25, 100, 0}, 250.0f, 25, 100, 0, "Anna", "10.0.0.2"},
        {"too far", {"P", "A", 500.0f, 1, 1000, 5}, 300.0f, 2, 300, -1, "P", "A"},
        {"negative", {"P", "A", -1.0f, 26, 99, -2}, 0.0f, 25, 100, -1, "P", "A"},
        {"one past the ambient tracks", {"P", "A", 1.0f, 2, 300, 2}, 1.0f, 2, 300, -1, "P", "A"},
        {"not a number", {"P", "A", nan, 2, 300, -1}, 0.0f, 2, 300, -1, "P", "A"},
        {"infinite", {"P", "A", inf, 2, 300, 1}, 300.0f, 2, 300, 1, "P", "A"},
        {"long texts cut to 15",
         {"abcdefghijklmnopqrstuvwxyz", "123.123.123.123:9999", 1.0f, 2, 300, 1},
         1.0f,
         2,
         300,
         1,
         "abcdefghijklmno",
         "123.123.123.123"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hbtest::TempWorkDir dir;
        dir.Write("options.sav", OptionsFile(c.in));
        AIOptionsC options;
        // These two fields are not in the file. They get values other than their defaults so that
        // a load which reset them would be noticed.
        options.game_kind = 2;
        options.scenario_name = "kept";
        options.LoadOptions();
        // Exact comparison works for the not-a-number row because the load has to turn it into 0;
        // a NaN left in place would compare unequal even to itself.
        EXPECT_EQ(options.view_distance, c.view);
        EXPECT_EQ(options.camera_min_height, c.minHeight);
        EXPECT_EQ(options.camera_max_height, c.maxHeight);
        EXPECT_EQ(options.ambient_track, c.ambient);
        EXPECT_EQ(options.player_name, c.name);
        EXPECT_EQ(options.network_address, c.address);
        EXPECT_EQ(options.game_kind, 2);
        EXPECT_EQ(options.scenario_name, "kept");
    }
}

TEST(AIOptions, OldVersionFileTakesDefaultHeights)
{
    // The heights came with version 0.9; a later major carries them whatever its minor.
    struct Case
    {
        std::int32_t major, minor;
        bool heights;
    } cases[] = {{0, 8, false}, {0, 9, true}, {1, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        hbtest::TempWorkDir dir;
        Persistent p;
        p.minHeight = 7;  // not in a 0.8 file at all
        p.maxHeight = 150;
        p.ambient = 0;
        p.view = 42.0f;
        dir.Write("options.sav", OptionsFile(p, c.major, c.minor));
        AIOptionsC options;
        // Neither the defaults nor the file's values, so the 0.8 case proves that loading assigns
        // 2 and 300 when the heights are absent, and does not just keep what the record held.
        options.camera_min_height = 20;
        options.camera_max_height = 200;
        options.LoadOptions();
        EXPECT_EQ(options.camera_min_height, c.heights ? 7 : 2);
        EXPECT_EQ(options.camera_max_height, c.heights ? 150 : 300);
        EXPECT_EQ(options.ambient_track, 0);  // the fields after the heights still line up
        EXPECT_EQ(options.view_distance, 42.0f);
    }
}

TEST(AIOptions, BrokenFilesLeaveTheRecordAsItWas)
{
    Persistent p;
    p.view = 250.0f;
    p.name = "Changed";
    const std::string good = OptionsFile(p);
    std::vector<std::pair<std::string, std::string>> files;
    // Tries each proper prefix, from the empty file to one byte short of the whole. The load must
    // therefore finish reading before it changes the record, since a late cut comes after the name
    // and view have been read.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        files.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    // Skips the 8 header bytes and the 14 bytes of the stored class name, so only the name differs
    // and the rest of the object stays well formed.
    files.emplace_back("unknown class", I32(1) + I32(10) + Str("NoSuchClass") + good.substr(8 + 14));
    {
        // A whole, valid object of the wrong class: only the class test refuses it.
        ObjectStream other;
        other.Add(new ScenarioOptionsStreamer);
        std::vector<std::uint8_t> block;
        ASSERT_TRUE(other.WriteBuffer(block));
        // WriteBuffer gives the object bytes without the version header, so the header is put in
        // front to make a complete file.
        files.emplace_back("other class first", I32(1) + I32(10) + std::string(block.begin(), block.end()));
    }
    // The length at offset 30 is replaced by the largest signed 32-bit value and the name's
    // characters follow from offset 34. The reader has to compare the length with the bytes left
    // before using it.
    files.emplace_back("huge name length",
                       good.substr(0, 8 + 14 + 4 + 4) + I32(0x7fffffff) + good.substr(34));
    files.emplace_back("bad header", I32(77) + good.substr(4));
    for (const auto& [what, bytes] : files)
    {
        SCOPED_TRACE(what);
        hbtest::TempWorkDir dir;
        dir.Write("options.sav", bytes);
        AIOptionsC options;
        // Differs from both the default and the 250 in the file, so the check below tells an
        // untouched record from one that was reset or partly loaded.
        options.view_distance = 12.0f;
        options.LoadOptions();
        EXPECT_EQ(options.view_distance, 12.0f);
        EXPECT_EQ(options.player_name, "Player");
    }
}

TEST(AIOptions, PathsAndSearchPatterns)
{
    AIOptionsC o;
    o.game_kind = 1;
    o.campaign_folder = "A";  // set directly: no separator is added
    o.scenario_name = "B";
    EXPECT_EQ(o.GetScenarioPath(), "game\\operations\\AB.scn");
    ASSERT_TRUE(o.SetCampaignFolder("A"));
    EXPECT_EQ(o.GetScenarioPath(), "game\\operations\\A\\B.scn");
    o.game_kind = 0;
    o.save_name = "S";
    EXPECT_EQ(o.GetSavePath(), "S.sav");
    EXPECT_EQ(o.GetScenarioFolder(), "game\\battles\\");
    o.game_kind = 2;
    EXPECT_EQ(o.GetSavePath(), "game\\save\\campaigns\\S.sav");
    EXPECT_EQ(o.GetScenarioFolder(), "game\\campaigns\\A\\");
    o.game_kind = 3;
    EXPECT_EQ(o.GetScenarioFolder(), "game\\Basic\\");

    // Indexed by game kind, then by saved_game. Kind 0 searches for files in both columns, kinds 1
    // and 2 use a different pattern for new and saved games, and kind 3 has nothing to search for.
    const char* patterns[4][2] = {
        {"game\\battles\\*.scn", "game\\save\\custombattles\\*.scn"},
        {"game\\operations\\*.", "game\\save\\operations\\*.sav"},
        {"game\\campaigns\\*.", "game\\save\\campaigns\\*.sav"},
        {"", ""},
    };
    for (int kind = 0; kind < 4; ++kind)
    {
        for (int saved = 0; saved < 2; ++saved)
        {
            o.game_kind = kind;
            o.saved_game = saved != 0;
            EXPECT_EQ(o.GetSearchPattern(), patterns[kind][saved]) << kind << " " << saved;
        }
    }
    o.saved_game = true;
    o.game_kind = 0;
    EXPECT_EQ(o.GetScenarioFolder(), "game\\save\\custombattles\\");
}

TEST(AIOptions, SettersKeepTheirRanges)
{
    AIOptionsC o;
    // A bad side or level is ignored instead of clamped: level 3 leaves side 1 at 2, and sides 4
    // and -1 change nothing. Time limit and game kind further down move to the nearest bound, so 9
    // becomes 3 and -4 becomes 0.
    o.SetExperienceLevel(1, 2);
    o.SetExperienceLevel(1, 3);
    o.SetExperienceLevel(4, 0);
    o.SetExperienceLevel(-1, 0);
    EXPECT_EQ(o.GetExperienceLevel(1), 2);
    EXPECT_EQ(o.GetExperienceLevel(4), -1);
    o.SetTimeLimit(2);
    EXPECT_EQ(o.time_limit, 2);
    o.SetTimeLimit(9);
    EXPECT_EQ(o.time_limit, 3);
    o.SetGameKind(3);
    EXPECT_EQ(o.game_kind, 3);
    o.SetGameKind(-4);
    EXPECT_EQ(o.game_kind, 0);
    // One final separator is accepted, as "River Line\\" shows, but the double one in "a\\\\" is
    // not. Inner separators, drive colons, leading separators and parent steps are refused as
    // well.
    for (const char* bad : {"..", "a\\b", "C:", "\\a", "a\\\\", "a/b"})
    {
        EXPECT_FALSE(o.SetCampaignFolder(bad)) << bad;
    }
    EXPECT_TRUE(o.SetCampaignFolder("River Line\\"));
    EXPECT_EQ(o.campaign_folder, "River Line\\");
    // The stored folder, final '\\' included, must stay a name a saved game can carry back.
    const std::string longest(AIOptionsC::kMaxNameLength - 1, 'f');
    EXPECT_FALSE(o.SetCampaignFolder(longest + "f"));
    EXPECT_EQ(o.campaign_folder, "River Line\\");
    EXPECT_TRUE(o.SetCampaignFolder(longest));
    EXPECT_EQ(o.campaign_folder, longest + "\\");
    EXPECT_TRUE(o.SetCampaignFolder(longest + "\\"));
    EXPECT_EQ(o.campaign_folder, longest + "\\");
}

// Makes a streamer that ReadScenarioOptions accepts, with several fields at the top of their
// range: side 1, time limit 3, accuracy 9, speed 2. The refusal test changes one field at a time
// from here, so this must stay valid or its cases would fail for the wrong reason.
ScenarioOptionsStreamer* ValidStreamer()
{
    auto* s = new ScenarioOptionsStreamer;
    s->player_side = 1;
    s->experience_level[0] = 0;
    s->experience_level[1] = 2;
    s->time_limit = 3;
    s->rule_no_morale = true;
    s->rule_locations_end = true;
    s->game_kind = 1;
    s->accuracy_level = 9;
    s->saved_game = true;
    s->game_speed = 2;
    s->scenario_name = "B";
    s->campaign_folder = "A\\";
    s->save_name = "S";
    return s;
}

TEST(AIOptions, ScenarioOptionsRoundTripThroughAStream)
{
    AIOptionsC from;
    ObjectStream tmp;
    tmp.Add(ValidStreamer());
    ASSERT_TRUE(from.ReadScenarioOptions(tmp));
    // The writer holds 0 for side 2 and the reader 2. The reader must still hold 2 afterwards,
    // because the stream carries levels for sides 0 and 1 only.
    from.experience_level[2] = 0;

    ObjectStream out;
    EXPECT_TRUE(from.WriteScenarioOptions(out));
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(out.GetAt(0)->GetSerializedSize(), 81);  // 32 of base + 45 + "B" "A\" "S"
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(out.WriteBuffer(block));
    ASSERT_EQ(block.size(), 81u);

    ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
    AIOptionsC to;
    to.experience_level[2] = 2;
    ASSERT_TRUE(to.ReadScenarioOptions(in));
    EXPECT_EQ(to.player_side, 1);
    EXPECT_EQ(to.GetExperienceLevel(0), 0);
    EXPECT_EQ(to.GetExperienceLevel(1), 2);
    EXPECT_EQ(to.GetExperienceLevel(2), 2);  // sides 2 and 3 untouched
    EXPECT_EQ(to.time_limit, 3);
    EXPECT_TRUE(to.rule_no_morale);
    EXPECT_FALSE(to.rule_no_variation);
    EXPECT_TRUE(to.rule_locations_end);
    EXPECT_EQ(to.game_kind, 1);
    EXPECT_EQ(to.accuracy_level, 9);
    EXPECT_TRUE(to.saved_game);
    EXPECT_EQ(to.game_speed, 2);
    EXPECT_EQ(to.GetScenarioPath(), "game\\operations\\A\\B.scn");
    EXPECT_EQ(to.GetSavePath(), "game\\save\\operations\\S.sav");
}

TEST(AIOptions, ScenarioOptionsOutOfRangeOrUnsafeAreRefusedWhole)
{
    // Each case spoils a single field of a valid streamer, so a refusal can only come from that
    // field. Lambdas without captures convert to the plain function pointer.
    struct Case
    {
        const char* what;
        void (*spoil)(ScenarioOptionsStreamer&);
    };
    const Case cases[] = {
        {"kind 4", [](ScenarioOptionsStreamer& s) { s.game_kind = 4; }},
        {"time limit -1", [](ScenarioOptionsStreamer& s) { s.time_limit = -1; }},
        {"speed 3", [](ScenarioOptionsStreamer& s) { s.game_speed = 3; }},
        {"accuracy 10", [](ScenarioOptionsStreamer& s) { s.accuracy_level = 10; }},
        {"side 2", [](ScenarioOptionsStreamer& s) { s.player_side = 2; }},
        {"level 3", [](ScenarioOptionsStreamer& s) { s.experience_level[1] = 3; }},
        {"level -1", [](ScenarioOptionsStreamer& s) { s.experience_level[0] = -1; }},
        {"scenario up", [](ScenarioOptionsStreamer& s) { s.scenario_name = "..\\..\\x"; }},
        {"folder drive", [](ScenarioOptionsStreamer& s) { s.campaign_folder = "C:\\"; }},
        {"folder root", [](ScenarioOptionsStreamer& s) { s.campaign_folder = "\\etc\\"; }},
        {"save separator", [](ScenarioOptionsStreamer& s) { s.save_name = "a/b"; }},
        {"name too long", [](ScenarioOptionsStreamer& s) { s.save_name = std::string(65, 'x'); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ObjectStream stream;
        ScenarioOptionsStreamer* s = ValidStreamer();
        c.spoil(*s);
        stream.Add(s);
        AIOptionsC o;
        EXPECT_FALSE(o.ReadScenarioOptions(stream));
        // The valid streamer carries kind 1, side 1, speed 2 and scenario "B", all different from
        // the values expected here. Copying even one of them before the refusal would show.
        EXPECT_EQ(o.game_kind, 0);  // nothing copied
        EXPECT_EQ(o.player_side, 0);
        EXPECT_EQ(o.game_speed, 1);
        EXPECT_TRUE(o.scenario_name.empty());
    }
    // A freshly made streamer (every integer -1) is refused too.
    ObjectStream stream;
    stream.Add(new ScenarioOptionsStreamer);
    AIOptionsC o;
    EXPECT_FALSE(o.ReadScenarioOptions(stream));
}

TEST(AIOptions, LoadScenarioOptionsNeedsAStreamer)
{
    hbtest::TempWorkDir dir;
    AIOptionsC o;
    EXPECT_FALSE(o.LoadScenarioOptions("missing.sav"));
    o.SaveOptions();  // a readable file holding only an AIOptionsC
    EXPECT_FALSE(o.LoadScenarioOptions("options.sav"));

    ObjectStream stream;
    // The streamer is placed second on purpose: the search has to pass over an object of another
    // class instead of looking at the first one only.
    stream.Add(new AIOptionsC);
    stream.Add(ValidStreamer());
    ASSERT_TRUE(stream.WriteFile("game.sav"));
    // The file was written as game.sav, so this also needs file names to be matched without regard
    // to case.
    EXPECT_TRUE(o.LoadScenarioOptions("GAME.SAV"));
    EXPECT_EQ(o.game_kind, 1);
    EXPECT_EQ(o.save_name, "S");
}

}  // namespace
