// Model files, read with the plugins the game attaches (frame names among them).
#include <cstdint>

#include "app/kit_glue.h"
#include "platform/kit/engine.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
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
    if (kit::Clump* clump = kit::ReadDffMemory(data, size))
        kit::ClumpDestroy(clump);
    else
        fuzz::Expect(!kit::ModelLastError().empty(), "a refusal says why");
    return 0;
}
