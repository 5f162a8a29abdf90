#include "util/stopwatch.h"

namespace HB_Util
{
namespace
{
GameClockSource gameClockSource = nullptr;
}

void SetGameClockSource(GameClockSource source)
{
    gameClockSource = source;
}

std::int32_t GameClockNow()
{
    return gameClockSource ? gameClockSource() : 0;
}

}  // namespace HB_Util

std::int32_t GameClockStopwatch::Start()
{
    startTime = HB_Util::GameClockNow();
    return startTime;
}

std::uint32_t GameClockStopwatch::Elapsed() const
{
    return static_cast<std::uint32_t>(HB_Util::GameClockNow()) - static_cast<std::uint32_t>(startTime);
}

IntervalTimer::IntervalTimer(std::uint32_t timerPeriod) : period(timerPeriod)
{
    Start();
}
