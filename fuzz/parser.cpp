// The "key = value" parser and the scenario's own section readers on what it parsed.
#include <cstdint>
#include <string_view>

#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "sim/line_of_sight.h"
#include "support/fuzz_support.h"
#include "util/parser.h"

namespace
{
// The global's value before any input has run. It is put back at the start of each input, so that
// a cost set by one scenario cannot change how the next one behaves.
std::int32_t initialSightCost = 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    initialSightCost = weather_sight_cost;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    weather_sight_cost = initialSightCost;
    ParserClass parser;
    // The view carries its length because the fuzzer's bytes have no terminating zero, and may
    // hold zeros in the middle.
    parser.ParseText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.scn");

    HB_Util::RefPtr<scenario> s(new scenario());
    // Two players, on sides 0 and 1, stand in for a game's roster, matching the two rows of
    // support counts checked below.
    scenario_roster roster;
    roster.player_count = 2;
    roster.player_side[0] = 0;
    roster.player_side[1] = 1;
    s->read_miscellaneous(parser, roster);
    s->read_links(parser);
    s->read_victory_sections(parser);
    s->read_briefings(parser);
    s->read_support_lists(parser, roster);
    for (int i = 0; i < 2; ++i)
    {
        for (int k = 0; k < scenario::kSupportKinds; ++k)
            fuzz::Expect(s->support_counts[i][k] >= 0, "support counts are never negative");
    }
    fuzz::Expect(s->get_text(15).size() <= scenario::kBriefingLength, "briefings keep their length");
    return 0;
}
