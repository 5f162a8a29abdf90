// A saved game selection (a ScenarioOptionsStreamer in an object-stream file):
// taken whole with every value in range and plain names, or not at all.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Net/class_registration.h"
#include "platform/sys/path.h"
#include "support/fuzz_support.h"
#include "util/options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (HB_Net::RegisterCommonClasses(), true);
    (void)registered;
    fuzz::WriteInput("selection.sav", data, size);
    HB_Util::RefPtr<AIOptionsC> options(new AIOptionsC());
    options->scenario_name = "kept";
    if (!options->LoadScenarioOptions("selection.sav"))
    {
        fuzz::Expect(options->scenario_name == "kept" && options->game_kind == 0,
                     "a refused file changes nothing");
        return 0;
    }
    fuzz::Expect(options->game_kind >= 0 && options->game_kind <= 3, "game kind in range");
    fuzz::Expect(options->player_side == 0 || options->player_side == 1, "side in range");
    fuzz::Expect(options->scenario_name.empty() ||
                     sys::IsPlainName(options->scenario_name, false, AIOptionsC::kMaxNameLength),
                 "the scenario name is a plain name");
    // What the selection makes of the names must stay inside the game's folders.
    const std::string path = options->GetScenarioPath();
    std::size_t begin = 0;
    for (std::size_t end; begin <= path.size(); begin = end + 1)
    {
        end = std::min(path.find_first_of("\\/", begin), path.size());
        fuzz::Expect(path.compare(begin, end - begin, "..") != 0, "no parent folder in the path");
    }
    return 0;
}
