#pragma once
// The largest single operator-new allocation made while a probe lives (this
// test program replaces the global operator new to see it). Readers that
// trust a size from a file show up here long before they run out of memory.

#include <cstddef>

namespace kittest
{

class LargestAllocation
{
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t Bytes() const;
};

}  // namespace kittest
