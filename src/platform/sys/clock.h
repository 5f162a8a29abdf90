#pragma once
// Real-time clocks: a monotonic millisecond clock (the main loop's, the network
// watchdog's, the audio ageing's) and a high-resolution performance counter.
// Tests replace them with a scripted source.

#include <cstdint>
#include <functional>

namespace sys
{

// Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
std::uint32_t Milliseconds();

// Performance counter ticks and their frequency per second.
std::int64_t PerformanceCounter();
std::int64_t PerformanceFrequency();

// Replaces the millisecond clock; an empty function restores the real one.
void SetMillisecondSource(std::function<std::uint32_t()> source);
// Replaces the performance counter (frequency stays as given); empty restores.
void SetPerformanceSource(std::function<std::int64_t()> source, std::int64_t frequency = 1000000);

// CPU time the calling thread has used, in microseconds (not scripted).
std::int64_t ThreadCpuMicroseconds();
// Wall-clock milliseconds since 1970 (not scripted): times another process can compare.
std::int64_t EpochMilliseconds();

// Sleeps the calling thread; tests with a scripted clock do not call it.
void SleepMs(std::uint32_t ms);

}  // namespace sys
