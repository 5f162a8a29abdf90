#pragma once
// The cover a frame of the turn engine waits for: the frame's orders to
// groups as the cover schedule (scenario/cover_schedule.h) reads them. The
// turn engine asks only the one question, FrameCoverCheck, and knows no
// order class for it.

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
// While the battle's cover map fills in: true once the cover the frame's
// orders read when they run is computed; otherwise the battle's thread works
// on it for a slice and false is returned (the frame waits for a later pass).
// True with no map filling or no such order.
bool FrameCoverCheck(const HostFrame& frame);

}  // namespace HB_Net
