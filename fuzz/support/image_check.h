#pragma once
// One image reader over one input: a read gives exactly width x height RGBA
// pixels, a failure a reason and the old image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kit/image.h"
#include "support/fuzz_support.h"

namespace fuzz
{

using ImageReader = bool (*)(const std::uint8_t*, std::size_t, kit::Image&, std::string*);

inline void CheckImageReader(ImageReader read, const std::uint8_t* data, std::size_t size)
{
    kit::Image image;
    image.width = 1;
    image.height = 1;
    image.rgba = {1, 2, 3, 4};
    std::string error;
    if (read(data, size, image, &error))
    {
        Expect(image.width > 0 && image.height > 0, "a read image has pixels");
        Expect(image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4,
               "pixels as the size says");
    }
    else
    {
        Expect(!error.empty(), "a refusal says why");
        Expect(image.width == 1 && image.height == 1 && image.rgba.size() == 4, "a refusal keeps the image");
    }
}

}  // namespace fuzz
