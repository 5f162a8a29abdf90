#pragma once
// A battle's surroundings for the battle-model tests: the demo data bases
// loaded from a fresh folder, a current scenario with empty slot arrays, and
// the message boxes recorded. Everything is torn down again, units first.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "demodata/demo_data_bases.h"
#include "platform/sys/diag.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/object_stream.h"
#include "util/random.h"

class BattleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sink_.emplace([this](std::string_view caption, std::string_view text)
                      { boxes.push_back(std::string(caption) + ": " + std::string(text)); });
        ASSERT_TRUE(WriteDemoDataBases(dir.Path()));
        create_data_base_tables();
        load_data_bases();
        current_scenario = new scenario();
        current_scenario->set_defaults();
        scenario::clear_slot_arrays();
        HB_Util::srand(12345);
    }
    void TearDown() override
    {
        if (current_scenario) current_scenario->delete_battle_units();
        current_scenario = nullptr;
        scenario::clear_slot_arrays();
        free_data_base_tables();
        sink_.reset();
    }

    hbtest::TempWorkDir dir;
    std::vector<std::string> boxes;

private:
    std::optional<hbtest::MessageBoxSinkGuard> sink_;
};

// Writes `o`, overwrites the i32 at each row's offset (counted from the end of
// the object part) and reads the block: only the rows marked good read back.
struct GarbledField
{
    const char* what;
    int offset;
    std::int32_t value;
    bool reads;
};

inline void ExpectGarbledReads(HB_Util::Object* copy, int objectPart,
                               std::initializer_list<GarbledField> rows)
{
    HB_Util::ObjectStream out;
    ASSERT_TRUE(out.Add(copy));
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(out.WriteBuffer(good));
    HB_Util::ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(good.data(), static_cast<int>(good.size()), 0));
    for (const GarbledField& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> block = good;
        ASSERT_LE(static_cast<std::size_t>(objectPart + row.offset + 4), block.size());
        std::memcpy(block.data() + objectPart + row.offset, &row.value, 4);
        EXPECT_EQ(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0), row.reads);
        EXPECT_EQ(in.GetCount(), row.reads ? 1 : 0);
    }
}
