// The replay programs' allocation limit, as libFuzzer's -malloc_limit_mb: a
// reader that allocates this much for one small input believed a size it
// should have checked. The replaced operators keep new and delete paired on
// malloc and free, which the sanitizers watch. A file of its own, so that no
// new-expression of the replay code is compiled beside them.
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
constexpr std::size_t kAllocationLimit = std::size_t{512} << 20;

void* Allocate(std::size_t size)
{
    if (size > kAllocationLimit)
    {
        std::fprintf(stderr, "replay: allocation of %zu bytes is past the limit\n", size);
        std::abort();
    }
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
