#pragma once
// The cover a turn of the turn engine waits for: its frame's orders to
// groups and its halts as the cover schedule (scenario/cover_schedule.h)
// reads them. The turn engine asks only the one question, TurnCoverCheck,
// and knows no order class for it nor the workers' class.

#include <vector>

#include "scenario/cover_schedule.h"

namespace HB_Net
{
class Event;
class HostFrame;

// An event queued for a later frame: a move order's point has the cover
// map's workers take the cells round it next (the turns until it runs are
// their time). Order of work only.
void PreferCoverForQueued(const Event& event);

// The frame's orders to groups: each move order as a move to its point (a
// deployment's as one), every other order but support as the halt its start
// makes where the men stand.
std::vector<battle_move> FrameMoves(const HostFrame& frame);
// The turn the engine is about to run: the frame that runs at it (null
// when none does), whether its groups may halt (`everyone`: every man, in
// the battle's first turns) and whether the deployment waits for START.
struct TurnCover
{
    const HostFrame* frame = nullptr;
    // The frame filled for a later turn (null when none is).
    const HostFrame* coming = nullptr;
    bool halts = false, everyone = false;
    bool deploying = false;
};
// True once the cover the turn reads is computed; otherwise the battle's
// thread has worked on it for a slice and the turn waits a pass. The
// schedule sets its workers' class as it goes (battle_cover_ready_for_turn).
bool TurnCoverCheck(const TurnCover& turn);

}  // namespace HB_Net
