#pragma once
// Integer quotients by a multiply with 1 / n in double: a multiply costs a
// fraction of a divide, and within these ranges the result is exact.

#include <array>
#include <cstdint>

namespace sight_detail
{
inline constexpr int kInverses = 4096;
// 1 / n, correctly rounded, for n in [1, kInverses).
inline constexpr std::array<double, kInverses> kInverse = []
{
    std::array<double, kInverses> v{};
    for (int n = 1; n < kInverses; ++n) v[static_cast<std::size_t>(n)] = 1.0 / n;
    return v;
}();

// a / n truncated towards zero, for |a| < 2^40 and 1 <= n < kInverses. The
// product with 1 / n lies within 2^-12 of the quotient, which is whole or at
// least 1 / n from a whole number: truncated, it is the quotient, or one short
// of it towards zero where the quotient is whole (49 x (1 / 49) < 1).
inline std::int64_t divide_truncated(std::int64_t a, int n)
{
    std::int64_t t =
        static_cast<std::int64_t>(static_cast<double>(a) * kInverse[static_cast<std::size_t>(n)]);
    t += static_cast<std::int64_t>(a >= 0 && (t + 1) * n <= a);
    t -= static_cast<std::int64_t>(a < 0 && (t - 1) * n >= a);
    return t;
}

// True when divide_rises can take four quotients at once (AVX2).
bool rises_in_vectors();
// out[t] = divide_truncated((row[step * m] - base) * 65536, n) for m = mFrom +
// t, t < count; step is 1 or -1, the rises below 2^24 and n < kInverses. Only
// where rises_in_vectors(): the quotients are the same, four at a time.
void divide_rises(const std::int32_t* row, int step, std::int32_t base, int n, int mFrom, int count,
                  std::int64_t* out);
}  // namespace sight_detail
