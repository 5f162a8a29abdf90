/*
 * Divides a run of scaled height differences by one common divisor, four at a time with AVX2 on
 * x86-64 and one at a time elsewhere. The caller must ask rises_in_vectors first on x86-64,
 * because divide_rises there has no fallback for a processor without AVX2. Both forms give the
 * quotients of divide_truncated.
 */
#include "sim/detail/exact_divide.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sight_detail
{
#if defined(__x86_64__)
bool rises_in_vectors()
{
    // Static, so the processor is asked on the first call only.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// In doubles: the rises times 65536 stay below 2^40 and n below 2^12, so every
// product and sum below is exact and the corrections are divide_truncated's.
__attribute__((target("avx2"))) void divide_rises(const std::int32_t* row, int step, std::int32_t base, int n,
                                                  int mFrom, int count, std::int64_t* out)
{
    const __m256d inv = _mm256_set1_pd(kInverse[static_cast<std::size_t>(n)]);
    const __m256d nd = _mm256_set1_pd(static_cast<double>(n));
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(), scale = _mm256_set1_pd(65536.0);
    // Whole doubles below 2^51 become integers by their low bits past 1.5 x 2^52.
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    const __m256i magicBits = _mm256_castpd_si256(magic);
    const __m128i b = _mm_set1_epi32(base);
    int t = 0;
    for (; t + 4 <= count; t += 4)
    {
        const int m = mFrom + t;
        // With step -1 the four values run down from row - m, so they are loaded from row - m - 3
        // upwards and reversed to put m first.
        const __m128i h =
            step > 0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + m))
                     : _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row - m - 3)),
                                         _MM_SHUFFLE(0, 1, 2, 3));
        const __m256d a = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(h, b)), scale);
        __m256d q = _mm256_round_pd(_mm256_mul_pd(a, inv), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d nonNegative = _mm256_cmp_pd(a, zero, _CMP_GE_OQ);
        // For a rise of 49 and n = 49 the product may truncate to 65535; (65535 + 1) * 49 <= a
        // then adds the missing one.
        const __m256d up = _mm256_and_pd(
            nonNegative, _mm256_cmp_pd(_mm256_mul_pd(_mm256_add_pd(q, one), nd), a, _CMP_LE_OQ));
        const __m256d down = _mm256_andnot_pd(
            nonNegative, _mm256_cmp_pd(_mm256_mul_pd(_mm256_sub_pd(q, one), nd), a, _CMP_GE_OQ));
        q = _mm256_sub_pd(_mm256_add_pd(q, _mm256_and_pd(up, one)), _mm256_and_pd(down, one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + t),
                            _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(q, magic)), magicBits));
    }
    // The last count % 4 values go singly, so no load reaches beyond the run.
    for (; t < count; ++t)
        out[t] = divide_truncated(static_cast<std::int64_t>(row[step * (mFrom + t)] - base) * 65536, n);
}
#else
bool rises_in_vectors()
{
    return false;
}
void divide_rises(const std::int32_t* row, int step, std::int32_t base, int n, int mFrom, int count,
                  std::int64_t* out)
{
    for (int t = 0; t < count; ++t)
        out[t] = divide_truncated(static_cast<std::int64_t>(row[step * (mFrom + t)] - base) * 65536, n);
}
#endif
}  // namespace sight_detail
