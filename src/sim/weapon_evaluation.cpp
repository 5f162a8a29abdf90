/*
 * Rates weapons from the numbers in their data rows: accuracy, penetration and blast are worked
 * out by ammunition type and range, and fire_power_score combines them into one figure for
 * comparing weapons. These ratings keep no state, so they can be called in any order. The file
 * helpers do move the position of the file they are given, and random_permutation both advances
 * the shared random generator and overwrites one static array.
 */
#include "sim/weapon_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/random.h"

namespace
{
// Word offsets within a row. Types 0, 1 and 4 have 20 penetration words apiece, from 65, 85 and
// 105, while types 2 and 3 have a single word for the whole range. Blast words start at 132, in
// four bands of five types.
constexpr int kPenetrationType0 = 65, kPenetrationType1 = 85, kPenetrationType4 = 105;
constexpr int kPenetrationType2 = 125, kPenetrationType3 = 126, kFirstBlastPenetration = 132;

bool valid_type(int t)
{
    return t >= 0 && t <= 4;
}
int by_type(const weapon_row& w, int first, int t)
{
    return w.word[first + t];
}
int first_blast_band(const weapon_row& w, int t)
{
    return valid_type(t) ? w.word[kFirstBlastPenetration + t] : 0;
}
}  // namespace

int accuracy_at_range(const weapon_row& w, int t, int r)
{
    if (!valid_type(t)) return 0;
    const int maxRange = by_type(w, weapon_row::kFirstMaxRange, t);
    if (r > maxRange || r < w.word[weapon_row::kMinRange]) return 0;
    if (w.word[weapon_row::kKind] == 0 || maxRange <= 0) return 500;
    // Falls in a straight line to 0 at maxRange: range 100 out of 400 gives 75.
    return static_cast<int>((static_cast<long long>(maxRange) - r) * 100 / maxRange);
}

int penetration_at_range(const weapon_row& w, int t, int r)
{
    if (!valid_type(t)) return 0;
    if (r < w.word[weapon_row::kMinRange] || r > by_type(w, weapon_row::kFirstMaxRange, t)) return 0;
    if (w.word[weapon_row::kKind] == 0) return w.word[kPenetrationType0];
    if (r < 0) return 0;
    int band = r / 100 + (r % 100 > 49 ? 1 : 0);
    band = std::min(band, 19);  // the tables hold 20 bands
    switch (t)
    {
        case 0:
            return w.word[kPenetrationType0 + band];
        case 1:
            return w.word[kPenetrationType1 + band];
        case 4:
            return w.word[kPenetrationType4 + band];
        case 2:
            return w.word[kPenetrationType2];
        case 3:
            return w.word[kPenetrationType3];
        default:
            return 0;
    }
}

int blast_penetration(const weapon_row& w, int t, int d)
{
    if (!valid_type(t)) return 0;
    if (d == 0) return w.word[kFirstBlastPenetration + t];
    const int s = by_type(w, weapon_row::kFirstShellRadius, t);
    if (s < d) return 0;
    for (int i = 0; i < 4; ++i)
    {
        // Bands end at quarters of the shell radius: radius 10 gives 2, 5, 7 and 10, so distance 3
        // reads the second band. The 2 * i floor widens the bands of small shells: with radius 2,
        // distances 1 and 2 both fall in the second.
        const long long reach = std::max<long long>(static_cast<long long>(i + 1) * s / 4, 2 * i);
        if (reach >= d) return w.word[kFirstBlastPenetration + 5 * i + t];
    }
    return 0;
}

int blast_strength(const weapon_row& w, int t)
{
    if (!valid_type(t)) return 1;
    const int s = by_type(w, weapon_row::kFirstBlastStrength, t);
    if (s <= 0) return 1;
    return std::min(s, 999);
}

bool weapon_suits(const weapon_row& w, int mode, int t, int r)
{
    if (!valid_type(t)) return false;
    const int fm = w.word[weapon_row::kFireMode];
    bool ok = false;
    if (mode == 0)
        ok = fm == 2 || fm == 3;
    else if (mode == 1)
        ok = fm == 1 || fm == 3;
    else if (mode == -1 || mode == 5000)
        ok = fm >= 1 && fm <= 3;
    if (!ok) return false;
    // The maximum range itself is excluded here, though accuracy_at_range still accepts it.
    if (!(r < by_type(w, weapon_row::kFirstMaxRange, t) && r >= w.word[weapon_row::kMinRange])) return false;
    return first_blast_band(w, t) >= 1 || t == 3;
}

int fire_power_score(const weapon_table& table, int row, int r, int mode, int t)
{
    const weapon_row* wp = table.at(row);
    if (!wp) return -2;
    const weapon_row& w = *wp;
    if (t == 3 || !valid_type(t)) return 0;
    const long long acc = accuracy_at_range(w, t, r), pen = penetration_at_range(w, t, r);
    const long long n = w.word[weapon_row::kRoundsPerShot];
    const long long bp = first_blast_band(w, t), br = by_type(w, weapon_row::kFirstBlastRadius, t);
    const int flags = w.word[weapon_row::kFlags];
    long long score = 0;
    if (mode == 0)
    {
        // Flag 4 matters just when flag 1 is clear; with neither the score is 0. Under flag 1,
        // accuracy 80, penetration 40, three rounds and a blast product of 10 give (20 + 5) * 3 +
        // 10 = 85.
        if (flags & 1)
            score = ((pen >> 1) + (acc >> 4)) * n + bp * br;
        else if (flags & 4)
            score = (pen >> 6) + (acc >> 6) + bp * br * 2;
    }
    else if (mode == 1)
    {
        // At penetration 60 a suitable weapon scores 550, an unsuitable one 50 to the power 1.1,
        // cut to 73.
        if (weapon_suits(w, 1, t, r))
            score = std::max(0LL, pen * 10 - 50);
        else
            score = static_cast<long long>(std::pow(static_cast<double>(std::max(pen - 10, 0LL)), 1.1));
    }
    else if (mode == 2)
    {
        score = ((acc >> 5) + (pen >> 2)) * n + bp * br;
    }
    const int key = w.word[weapon_row::kKey];
    const bool exempt = key == 1021 || (key >= 12034 && key <= 12036);
    // Rows with a shell radius are marked down unless their key is exempt: in mode 0 a score of
    // 400 drops to 100 for type 0 but stays 400 for type 1, which is halved in mode 1 instead.
    if (by_type(w, weapon_row::kFirstShellRadius, t) > 0 && !exempt)
    {
        if (mode == 1 && t == 1) score /= 2;
        if ((mode == 0 || mode == 2) && t != 1) score /= 4;
    }
    return static_cast<int>(std::clamp<long long>(score, -2147483647LL, 2147483647LL));
}

int read_line(char* buffer, int n, std::FILE* file)
{
    if (!buffer || n <= 0) return 0;
    buffer[0] = '\0';
    if (!file || n == 1) return 0;
    if (!std::fgets(buffer, n, file))
    {
        buffer[0] = '\0';
        return 0;
    }
    // A blank line still returns 1 for its line end, so it does not look like the end of the file.
    return static_cast<int>(std::strlen(buffer));
}

int count_data_rows(std::FILE* file)
{
    if (!file) return 0;
    char line[1024];
    for (int i = 0; i < 3; ++i) read_line(line, sizeof line, file);
    int count = 0;
    int len;
    // Blank lines count as rows, and a last line without a line end is counted through feof.
    while ((len = read_line(line, sizeof line, file)) > 0)
        // A line longer than the buffer comes in pieces; count it once.
        if (line[len - 1] == '\n' || std::feof(file)) ++count;
    std::rewind(file);
    return count;
}

// The next call overwrites the returned array, so a caller that needs the order for longer must
// copy it.
const std::array<std::int32_t, kPermutationCapacity>& random_permutation(int n)
{
    static std::array<std::int32_t, kPermutationCapacity> shared{};
    if (n <= 0) return shared;
    n = std::min(n, kPermutationCapacity);
    std::array<std::int32_t, kPermutationCapacity> pool;
    for (int i = 0; i < n; ++i) pool[static_cast<std::size_t>(i)] = i;
    for (int taken = 0; taken < n;)
    {
        const int k = HB_Util::rand() % n;
        // Numbers already taken are marked -1: with n 3, draws of 1, 1, 2, 0 give the order 1, 2,
        // 0. The number of draws therefore varies from call to call.
        if (pool[static_cast<std::size_t>(k)] < 0) continue;
        shared[static_cast<std::size_t>(taken++)] = pool[static_cast<std::size_t>(k)];
        pool[static_cast<std::size_t>(k)] = -1;
    }
    return shared;
}
