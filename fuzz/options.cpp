// The options file "options.sav": only the persistent part changes, clamped.
#include <cstdint>

#include "Net/class_registration.h"
#include "support/fuzz_support.h"
#include "util/common_tables.h"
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
    fuzz::WriteInput(std::string(HB_Util::kOptionsFileName), data, size);
    HB_Util::RefPtr<AIOptionsC> options(new AIOptionsC());
    // A copy taken before loading, to compare the selection part with afterwards.
    const AIOptionsC before(*options);
    // The result is not looked at: the checks below must hold whether the file was taken or
    // refused.
    options->LoadOptions();
    // A text of exactly kMaxShortText passes.
    fuzz::Expect(options->player_name.size() <= AIOptionsC::kMaxShortText &&
                     options->network_address.size() <= AIOptionsC::kMaxShortText,
                 "texts cut to their fields");
    fuzz::Expect(options->scenario_name == before.scenario_name && options->game_kind == before.game_kind &&
                     options->player_side == before.player_side,
                 "the selection part is not read from the options file");
    // Equal heights pass too. The file sets its values independently of each other, so this order
    // has to be enforced by the loading.
    fuzz::Expect(options->camera_min_height <= options->camera_max_height, "camera heights ordered");
    return 0;
}
