#pragma once
// A battle's surroundings for the battle-model tests: the demo data bases
// loaded from a fresh folder, a current scenario with empty slot arrays, and
// the message boxes recorded. Everything is torn down again, units first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demodata/demo_data_bases.h"
#include "platform/sys/diag.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "support/test_env.h"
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
