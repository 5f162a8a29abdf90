#pragma once
// The frame record, shared by the kit's frame and model files.

#include <cstdint>
#include <vector>

#include "platform/kit/model.h"
#include "platform/kit/types.h"

namespace kit
{

struct Hierarchy;

struct Frame
{
    Matrix modelling;
    Matrix ltm;
    Frame* parent = nullptr;
    std::vector<Frame*> children;
    std::vector<std::uint8_t> ext;
    // Model plugins kept by the kit itself.
    std::vector<UserDataArray> userData;  // 0x11F
    std::int32_t hanimId = -1;            // 0x11E
    Hierarchy* hierarchy = nullptr;       // 0x11E, owned
};

}  // namespace kit
