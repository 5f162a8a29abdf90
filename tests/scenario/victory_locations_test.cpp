// The victory flags' blocks, positions, names and holders, and the debris
// records' lives.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/random.h"
#include "sai/map_manager.h"
#include "scenario/victory_locations.h"
#include "support/test_env.h"
#include "util/parser.h"

namespace
{
// A block map of 36 x 36 blocks over a grid 144 cells wide: a 360-unit field, whose
// sectors are its blocks.
class FakeBlocks : public victory_block_access
{
public:
    // Has to agree with the size of owners, 36 * 36 = 1296.
    int block_count() const override { return 36 * 36; }
    int sector_block(int x, int z, world_point& centre) const override
    {
        // A sector is 360 / 36 = 10 units wide and the 5 moves from its corner to its middle, so
        // sector 3, 7 has its centre at 35, 75.
        centre = {static_cast<float>(x) * 10.0f + 5.0f, 0.0f, static_cast<float>(z) * 10.0f + 5.0f};
        // x picks the run of 36 blocks and z the place in it: sector 3, 7 is block 36 * 3 + 7 =
        // 115.
        return 36 * x + z;
    }
    // at() throws on a block outside the map, -1 included, so a bad index fails the test instead
    // of writing past the vector.
    void set_block_owner(int block, int side) override { owners.at(static_cast<std::size_t>(block)) = side; }
    int evaluate_block_owner(int block) override { return owners.at(static_cast<std::size_t>(block)); }
    std::vector<int> owners = std::vector<int>(36 * 36, -1);
};

// The map manager is sized before the text is read, to the same 36 x 36 sectors as FakeBlocks. It
// is left running, so each caller shuts it down once it has its table.
victory_location_table TableWith(const char* text)
{
    SAI::MapManager().Init();
    SAI::MapManager().Resize(36, 36);
    ParserClass parser;
    parser.ParseText(text, "v.scn");
    victory_location_table table;
    table.read(parser);
    return table;
}
}  // namespace

TEST(VictoryLocations, PlacedOnTheirSectorsBlocksAndFlags)
{
    kit::RandomSeed(5);
    victory_location_table table = TableWith(
        "[VICTORY_LOCATIONS]\nNUM_VLOCS = 2\n[VLOC_0]\nLOCATION = <3 0 7>\nPOINT_VALUE = 2\n"
        "[VLOC_1]\nLOCATION = <35.9 0 0>\nPOINT_VALUE = 3\n");
    SAI::MapManager().Shutdown();
    ASSERT_EQ(table.count, 2);
    // Set before place(), which hands the holder on to the block: owners[115] goes from -1 to 0.
    table.records[0].holder = table.records[0].shown_holder = 0;
    FakeBlocks blocks;
    table.place(&blocks);
    EXPECT_EQ(table.records[0].block, 115);
    EXPECT_EQ(blocks.owners[115], 0);
    EXPECT_EQ(table.records[0].position.x, 35.0f);
    EXPECT_EQ(table.records[0].position.z, 75.0f);
    EXPECT_EQ(table.records[0].position.y, -1.0f);  // no world: ground 0, flag one unit below
    EXPECT_EQ(table.records[0].flag_model, "models\\vflags\\vflag_00.dff");
    // Sector 35.9 is cut to 35, in the last run of blocks.
    EXPECT_EQ(table.records[1].block, 35 * 36);
    // An unowned sector shows holder 2, never "-1" in a file name.
    EXPECT_EQ(table.records[1].flag_animation, "models\\vflags\\vflag_21.anm");
}

TEST(VictoryLocations, FlagNames)
{
    // The first digit is the holder when that is 0 or 1, and 2 for anything else. The second fits
    // the parity of the other argument: 2 and 0 give 0, 3 and 5 give 1.
    EXPECT_EQ(victory_location_table::flag_name(0, 2), "models\\vflags\\vflag_00");
    EXPECT_EQ(victory_location_table::flag_name(1, 3), "models\\vflags\\vflag_11");
    EXPECT_EQ(victory_location_table::flag_name(-1, 5), "models\\vflags\\vflag_21");
    EXPECT_EQ(victory_location_table::flag_name(7, 0), "models\\vflags\\vflag_20");
}

TEST(VictoryLocations, HoldersFollowTheBlocksWhileRunningAndTheFlagsTurn)
{
    victory_location_table table =
        TableWith("[VICTORY_LOCATIONS]\nNUM_VLOCS = 1\n[VLOC_0]\nLOCATION = <1 0 1>\nPOINT_VALUE = 1\n");
    SAI::MapManager().Shutdown();
    FakeBlocks blocks;
    table.place(&blocks);
    auto& r = table.records[0];
    const float heading = r.heading;
    // Only the block changes hands here; the record learns of it at the next update made while
    // running.
    blocks.owners[static_cast<std::size_t>(r.block)] = 1;
    table.update_victory_locations(false, 0.067f, &blocks, 0);
    EXPECT_EQ(r.holder, -1);  // not running: holders stay (no claims: no owner)
    EXPECT_FLOAT_EQ(r.heading, heading + 0.02f);
    EXPECT_EQ(r.scale, 1.3f);
    table.update_victory_locations(true, 0.067f, &blocks, 0);
    EXPECT_EQ(r.holder, 1);
    EXPECT_EQ(r.shown_holder, 2);  // held by the enemy of the local side
    table.update_victory_locations(true, 0.067f, &blocks, 1);
    EXPECT_EQ(r.shown_holder, 1);
    EXPECT_EQ(r.flag_model, "models\\vflags\\vflag_10.dff");
    // Three updates at 0.02 each, the one made while not running included.
    EXPECT_FLOAT_EQ(r.heading, heading + 0.06f);
}

TEST(VictoryLocations, CountIsLimitedAndBadSectorsAreSkipped)
{
    std::string text = "[VICTORY_LOCATIONS]\nNUM_VLOCS = 99\n";
    // 45 sections are written so that the table's limit, not a missing section, ends the reading.
    for (int i = 0; i < 45; ++i) text += "[VLOC_" + std::to_string(i) + "]\nLOCATION = <1 0 1>\n";
    text += "[VLOC_0]\nLOCATION = <-1 0 3>\n";  // the later section wins: outside the map
    victory_location_table table = TableWith(text.c_str());
    SAI::MapManager().Shutdown();
    EXPECT_EQ(table.count, 39);
}

namespace
{
// Lays out five models but only four animations in a temporary directory. The table loads its
// images when constructed, so each test makes its table in its own body, after SetUp has written
// the files.
class Debris : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int n = 1; n <= 5; ++n)
        {
            const std::string base = "models/vflags/exp_debree_0" + std::to_string(n);
            dir.Write(base + ".dff", "model");
            if (n != 5) dir.Write(base + ".anm", "anim");
        }
    }
    hbtest::TempWorkDir dir;
};
}  // namespace

TEST_F(Debris, LivesTwoSecondsAndThirtyAtATime)
{
    debris_table table;
    EXPECT_EQ(table.model_images[0].size(), 5u + 20u);  // zero-padded past the file
    const world_point p{1.0f, 2.0f, 3.0f};
    // i % 4 keeps to indices 0 to 3, which have both a model and an animation.
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(table.spawn_debris(p, 4.0f, i % 4, i % 4)) << i;
    EXPECT_FALSE(table.spawn_debris(p, 4.0f, 0, 0));  // the 31st starts nothing
    EXPECT_EQ(table.active_count(), 30);
    for (int tick = 0; tick < 29; ++tick) table.update_debris(0.067f);  // 1.943 s
    EXPECT_EQ(table.active_count(), 30);
    EXPECT_EQ(table.records[0].scale, 0.5f);
    table.update_debris(0.067f);  // 2.01 s: stopped at the first tick that reaches it
    EXPECT_EQ(table.active_count(), 0);
}

TEST_F(Debris, BadIndicesAndMissingImagesStartNothing)
{
    debris_table table;
    const world_point p{};
    EXPECT_FALSE(table.spawn_debris(p, 1.0f, 5, 0));
    EXPECT_FALSE(table.spawn_debris(p, 1.0f, 0, -1));
    // Index 4 stands for file 05, since files count from 1.
    EXPECT_FALSE(table.spawn_debris(p, 1.0f, 0, 4));  // its animation file is missing
    EXPECT_EQ(table.active_count(), 0);
}
