#include "alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void* Allocate(std::size_t size)
{
    if (g_watching.load(std::memory_order_relaxed))
    {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed))
        {
        }
    }
    return std::malloc(size ? size : 1);
}
}  // namespace

// Every plain and no-throw form is replaced together with its delete, so that
// memory from one family is never freed by the other (the address sanitizer
// checks that pairing).
void* operator new(std::size_t size)
{
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace kittest
{

LargestAllocation::LargestAllocation()
{
    g_largest = 0;
    g_watching = true;
}

LargestAllocation::~LargestAllocation()
{
    g_watching = false;
}

std::size_t LargestAllocation::Bytes() const
{
    return g_largest.load();
}

}  // namespace kittest
