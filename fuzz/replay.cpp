// Replay files: the list changes only when the whole file reads, and only the
// replayable classes reach the queue.
#include <cstdint>

#include "Net/class_registration.h"
#include "Net/event.h"
#include "Net/replay.h"
#include "support/fuzz_support.h"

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
    fuzz::WriteInput("input.rep", data, size);
    HB_Net::Replay replay;
    if (!replay.Load("input.rep"))
    {
        fuzz::Expect(replay.GetCount() == 0, "a failed load keeps the (empty) list");
        return 0;
    }
    HB_Net::EventQueue queue;
    replay.CopyToQueue(queue);
    return 0;
}
