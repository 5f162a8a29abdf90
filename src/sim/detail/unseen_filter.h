#pragma once
// Target searches ask one viewer about many enemies in turn; most lines are
// already remembered blocked, and this answers that from the viewer's row of
// the pair memo, looked up once per search.

#include "sim/line_of_sight.h"

class soldier;
class terrain_grid;

class unseen_filter
{
public:
    // The viewer must stay where he is while the filter is asked.
    explicit unseen_filter(const soldier& viewer);
    // soldier::surely_unseen(target) for the viewer.
    bool surely_unseen(const soldier& target) const;

private:
    const soldier& viewer_;
    const terrain_grid* grid_ = nullptr;
    sight_pair_memo::eye_lines lines_;
};
