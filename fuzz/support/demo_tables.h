#pragma once
// Loads the demo data set's data bases (written into the scratch folder), so
// that readers which check group and unit keys against the tables find rows.

#include "demodata/demo_data_bases.h"
#include "scenario/data_bases.h"
#include "support/fuzz_support.h"

namespace fuzz
{

inline void LoadDemoTables()
{
    if (!WriteDemoDataBases(Scratch())) std::abort();
    create_data_base_tables();
    load_data_bases();
    Expect(Group_data_base->count > 0, "the demo group table has rows");
}

}  // namespace fuzz
