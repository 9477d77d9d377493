// AVX2 rows of step-table entries (see step_table_p.h): eight entries a step,
// four doubles per register.
#include <immintrin.h>

#include "scale/step_table_p.h"

namespace iu::scale {

void ScaleStepsRow_AVX2(double ratio, double offset, double base, std::int32_t count, std::int32_t* positions,
                        std::uint8_t* fractions) {
  const __m256d r = _mm256_set1_pd(ratio), o = _mm256_set1_pd(offset), scale = _mm256_set1_pd(256.0);
  const __m256d four = _mm256_set1_pd(4.0), eight = _mm256_set1_pd(8.0);
  __m256d i = _mm256_setr_pd(base, base + 1.0, base + 2.0, base + 3.0);  // whole numbers below 2^32: exact
  std::int32_t k = 0;
  for (; k + 8 <= count; k += 8, i = _mm256_add_pd(i, eight)) {
    const __m256d x0 = _mm256_mul_pd(i, r), x1 = _mm256_mul_pd(_mm256_add_pd(i, four), r);
    const __m128i p0 = _mm256_cvttpd_epi32(x0), p1 = _mm256_cvttpd_epi32(x1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(positions + k), p0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(positions + k + 4), p1);
    if (!fractions) continue;
    const __m128i f0 =
        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(x0, _mm256_cvtepi32_pd(p0)), o), scale));
    const __m128i f1 =
        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(x1, _mm256_cvtepi32_pd(p1)), o), scale));
    // The fractions lie in 0 ... 320: the unsigned pack caps them at 255.
    const __m128i f16 = _mm_packs_epi32(f0, f1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(fractions + k), _mm_packus_epi16(f16, f16));
  }
  if (k < count)
    ScaleStepsRow_Scalar(ratio, offset, base + k, count - k, positions + k, fractions ? fractions + k : nullptr);
}

}  // namespace iu::scale
