// Until the scenario answers has_artillery / has_air_support /
// has_naval_support itself, the counts are read here with the same kinds
// (artillery 0-3, naval 4, air 5-8). The support-fire work replaces this file.
#include "scenario/scenario.h"

namespace SAI
{

bool PlayerHasSupport(int playerIndex, int supportType)
{
    if (!current_scenario || playerIndex < 0 || playerIndex > 1) return false;
    const auto& counts = current_scenario->support_counts[playerIndex];
    auto any = [&](int from, int to)
    {
        for (int k = from; k <= to; ++k)
            if (counts[k] != 0) return true;
        return false;
    };
    switch (supportType)
    {
        case 0:
            return counts[0] > 0 || any(1, 3);
        case 1:
            return counts[5] > 0 || any(6, 8);
        case 2:
            return counts[4] > 0;
        default:
            return false;
    }
}

}  // namespace SAI
