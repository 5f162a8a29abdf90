// Model files, read with the plugins the game attaches (frame names among them).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/kit_glue.h"
#include "platform/kit/draw/engine.h"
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
    kit::Clump* clump = kit::ReadDffMemory(data, size);
    if (!clump)
    {
        fuzz::Expect(!kit::ModelLastError().empty(), "a refusal says why");
        return 0;
    }
    // Written back, it must read again: the writer and the reader agree.
    const std::vector<std::uint8_t> bytes = kit::ClumpToBytes(clump);
    kit::Clump* again = kit::ReadDffMemory(bytes.data(), bytes.size());
    if (!again)
        std::fprintf(stderr, "fuzz: the rewritten model is refused: %s\n", kit::ModelLastError().c_str());
    fuzz::Expect(again != nullptr, "a read model reads again once written");
    kit::ClumpDestroy(again);
    kit::ClumpDestroy(clump);
    return 0;
}
