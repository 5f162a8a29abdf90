/*
 * Picks a stance from weapon code ranges first, then from concealment, danger and distance, and a
 * hatch action from the order and its distance.
 */
#include "sim/think_rules.h"

int posture_for_weapon(int m, int concealment, int danger, int nearest)
{
    if (m == 1014 || (m >= 12015 && m <= 12020) || (m >= 12023 && m <= 12025)) return 0;
    if (m == 1015 || m == 1016 || m == 1017 || m == 1018 || m == 1019 || m == 1021 || m == 12021 ||
        m == 12022 || (m >= 12027 && m <= 12032) || (m >= 12034 && m <= 12036))
        return 1;
    return (concealment >= 200 && danger <= 500 && nearest >= 50) ? 1 : 0;
}

int hatch_decision(int c, bool valid, int d, bool recent)
{
    if (recent || c == 2 || (valid && c >= 4 && c <= 6 && d < 100)) return -1;
    if (c == 0) return 1;
    if (valid && c == 3 && d > 100) return 1;
    // For kinds 4 to 6, distances 100 to 200 match neither test and give 0.
    if (valid && c >= 4 && c <= 6 && d > 200) return 1;
    return 0;
}
