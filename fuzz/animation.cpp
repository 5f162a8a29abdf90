// Animation files, read with the plugins the game attaches.
#include <cstdint>
#include <vector>

#include "app/kit_glue.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/hanim.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    if (!kit::EngineInit() || !AttachRenderWarePlugins()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (kit::Animation* animation = kit::AnimationReadMemory(data, size))
    {
        // Written back, it must read again: the writer and the reader agree.
        const std::vector<std::uint8_t> bytes = kit::AnimationToBytes(*animation);
        kit::Animation* again = kit::AnimationReadMemory(bytes.data(), bytes.size());
        fuzz::Expect(again != nullptr, "a read animation reads again once written");
        kit::AnimationDestroy(again);
        kit::AnimationDestroy(animation);
    }
    return 0;
}
