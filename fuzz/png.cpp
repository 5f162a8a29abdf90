// PNG images: a read gives exactly width x height RGBA pixels, a failure a
// reason and the old image.
#include <cstdint>
#include <string>

#include "platform/kit/image.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kit::Image image;
    image.width = 1;
    image.height = 1;
    image.rgba = {1, 2, 3, 4};
    std::string error;
    if (kit::ReadPng(data, size, image, &error))
    {
        fuzz::Expect(image.width > 0 && image.height > 0, "a read image has pixels");
        fuzz::Expect(image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4,
                     "pixels as the size says");
    }
    else
    {
        fuzz::Expect(!error.empty(), "a refusal says why");
        fuzz::Expect(image.width == 1 && image.height == 1 && image.rgba.size() == 4,
                     "a refusal keeps the image");
    }
    return 0;
}
