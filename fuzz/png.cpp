// PNG images through the kit's reader.
#include <cstdint>

#include "support/fuzz_support.h"
#include "support/image_check.h"

// Hands each input to the PNG reader through the shared image check, with no input file written in
// between.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CheckImageReader(kit::ReadPng, data, size);
    return 0;
}
