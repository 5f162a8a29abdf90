// A full battle of 280 soldiers in 40 groups built from the demo data, then
// streamed out (groups and men) and read back in.
#include <benchmark/benchmark.h>
#include "platform/kit/random.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "demodata/demo_data_bases.h"
#include "platform/sys/diag.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "util/object_stream.h"
#include "util/random.h"

namespace
{
namespace fs = std::filesystem;

// Times a whole round trip: make the battle, copy its groups and men into an object stream, write
// that to a byte block and read the block back. DemoData comes first, because the groups are built
// from the tables it loads, and it outlives the timed loop. Each full pass runs from BuildBattle
// to EndBattle, which share the battle through the global current_scenario.
constexpr int kGroups = 40;  // rifle squads of 7: 280 soldiers

// The demo data bases in a folder of their own, loaded once.
class DemoData
{
public:
    DemoData()
    {
        // The old working directory is kept for the destructor; the process id in the folder name
        // keeps benchmarks running at once apart.
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("hb_battle_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fs::current_path(folder_);
        sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
        WriteDemoDataBases(folder_);
        create_data_base_tables();
        load_data_bases();
    }
    ~DemoData()
    {
        free_data_base_tables();
        // Leaves the folder before deleting it; the error_code overload reports a failed removal
        // instead of throwing from a destructor.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

private:
    fs::path previous_, folder_;
};

void BuildBattle()
{
    current_scenario = new scenario();
    current_scenario->set_defaults();
    scenario::clear_slot_arrays();
    for (int i = 0; i < kGroups; ++i)
    {
        const int slot = current_scenario->new_group();
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        // Even groups go to side 0 and odd ones to side 1, so 40 groups make 20 a side.
        g.side = g.player = i % 2;
        g.build_from_row(1000, nullptr, kit::Random);
    }
}

void EndBattle()
{
    current_scenario->delete_battle_units();
    current_scenario = nullptr;
}

void BuildAndStreamBattle(benchmark::State& state)
{
    DemoData data;
    HB_Util::srand(1);
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        BuildBattle();
        if (current_scenario->soldier_count != kGroups * 7)
        {
            state.SkipWithError("the battle was not built whole");
            break;
        }
        HB_Util::ObjectStream out;
        for (const full_group* g = current_scenario->first_group; g; g = g->next_group)
        {
            // Copies go into the stream, so the battle's own groups and men stay linked for
            // EndBattle.
            out.Add(new full_group(*g));
            for (const soldier* s = g->first_soldier; s; s = s->list_next[5]) out.Add(new soldier(*s));
        }
        std::vector<std::uint8_t> block;
        out.WriteBuffer(block);
        HB_Util::ObjectStream in;
        // Only the object count is compared, not the contents.
        if (!in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0) ||
            in.GetCount() != out.GetCount())
        {
            state.SkipWithError("the stream did not read back");
            break;
        }
        // Counts the block once a pass, though it is both written and read.
        bytes += static_cast<std::int64_t>(block.size());
        EndBattle();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BuildAndStreamBattle)->Unit(benchmark::kMicrosecond);
}  // namespace
