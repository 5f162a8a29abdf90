#pragma once
// Stopwatches on the game clock. Game logic never measures time with the real
// clock: the game clock advances one tick length per executed turn and stands
// still while paused or stalled, so it reads the same on both machines.
//
// util knows nothing of the turn engine: the engine installs a source while it
// exists. Without a source the game clock reads 0.

#include <cstdint>

namespace HB_Util
{

// Returns the current game time in milliseconds.
using GameClockSource = std::int32_t (*)();
// Installs the source (null removes it).
void SetGameClockSource(GameClockSource source);
// The current game time, 0 when no source is installed.
std::int32_t GameClockNow();

}  // namespace HB_Util

class GameClockStopwatch
{
public:
    GameClockStopwatch() = default;
    ~GameClockStopwatch() {}

    // Stores the current game time (0 without a turn engine) and returns it.
    std::int32_t Start();
    // Game time since Start, with 32-bit wrap. Callers compare it unsigned, so a
    // clock set back below the start (a replay restart) makes it huge: due at once.
    std::uint32_t Elapsed() const;

    std::int32_t startTime = 0;
};

// A plain record: users read and write the period directly.
struct IntervalTimer : GameClockStopwatch
{
    IntervalTimer() = default;
    explicit IntervalTimer(std::uint32_t timerPeriod);

    // Elapsed, compared unsigned, has reached the period.
    bool IsDue() const { return Elapsed() >= period; }
    // Stores a (possibly new) period and starts again.
    void Restart(std::uint32_t newPeriod)
    {
        period = newPeriod;
        Start();
    }

    std::uint32_t period = 0;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.startTime);
        visit(s.period);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(IntervalTimer) == 8);
