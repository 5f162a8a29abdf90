/*
 * Serves the program's clocks. The millisecond and performance readings ask an installed source
 * first and otherwise count from one shared steady start; thread CPU time, epoch time and sleeping
 * go straight to the system. No lock guards the sources, so install them while no other thread
 * reads a clock.
 */
#include "platform/sys/clock.h"

#include <time.h>

#include <chrono>
#include <thread>
#include <utility>

namespace sys
{
namespace
{
using Steady = std::chrono::steady_clock;

const Steady::time_point& StartTime()
{
    static const Steady::time_point start = Steady::now();
    return start;
}

std::function<std::uint32_t()>& MsSource()
{
    static std::function<std::uint32_t()> source;
    return source;
}

struct PerfSource
{
    std::function<std::int64_t()> counter;
    std::int64_t frequency = 1000000000;
};

PerfSource& Perf()
{
    static PerfSource perf;
    return perf;
}
}  // namespace

std::uint32_t Milliseconds()
{
    if (MsSource()) return MsSource()();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - StartTime()).count();
    // Keeps the low 32 bits: after 4294967296 ms, about 49.7 days, the count is 0 again, so
    // measure intervals by unsigned subtraction.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

std::int64_t PerformanceCounter()
{
    if (Perf().counter) return Perf().counter();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - StartTime()).count();
}

std::int64_t PerformanceFrequency()
{
    // Without a counter the ticks are nanoseconds, whatever frequency was stored.
    return Perf().counter ? Perf().frequency : 1000000000;
}

void SetMillisecondSource(std::function<std::uint32_t()> source)
{
    MsSource() = std::move(source);
}

void SetPerformanceSource(std::function<std::int64_t()> source, std::int64_t frequency)
{
    Perf().counter = std::move(source);
    // Zero or less becomes 1, so dividing by the frequency stays defined.
    Perf().frequency = frequency > 0 ? frequency : 1;
}

std::int64_t ThreadCpuMicroseconds()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    // 2 s and 3500 ns give 2000003; the remainder is dropped.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::int64_t EpochMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SleepMs(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace sys
