// SSE2 rows of step-table entries (see step_table_p.h): four entries a step,
// two doubles per register.
#include <emmintrin.h>

#include <cstring>

#include "scale/step_table_p.h"

namespace iu::scale {

void ScaleStepsRow_SSE2(double ratio, double offset, double base, std::int32_t count, std::int32_t* positions,
                        std::uint8_t* fractions) {
  const __m128d r = _mm_set1_pd(ratio), o = _mm_set1_pd(offset), scale = _mm_set1_pd(256.0);
  const __m128d two = _mm_set1_pd(2.0), four = _mm_set1_pd(4.0);
  __m128d i = _mm_setr_pd(base, base + 1.0);  // whole numbers below 2^32: every sum is exact
  std::int32_t k = 0;
  for (; k + 4 <= count; k += 4, i = _mm_add_pd(i, four)) {
    const __m128d x0 = _mm_mul_pd(i, r), x1 = _mm_mul_pd(_mm_add_pd(i, two), r);
    const __m128i p0 = _mm_cvttpd_epi32(x0), p1 = _mm_cvttpd_epi32(x1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(positions + k), _mm_unpacklo_epi64(p0, p1));
    if (!fractions) continue;
    const __m128i f0 = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_sub_pd(x0, _mm_cvtepi32_pd(p0)), o), scale));
    const __m128i f1 = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_sub_pd(x1, _mm_cvtepi32_pd(p1)), o), scale));
    // The fractions lie in 0 ... 320: the unsigned pack caps them at 255.
    const __m128i f16 = _mm_packs_epi32(_mm_unpacklo_epi64(f0, f1), _mm_setzero_si128());
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(f16, f16));
    std::memcpy(fractions + k, &bytes, 4);
  }
  if (k < count)
    ScaleStepsRow_Scalar(ratio, offset, base + k, count - k, positions + k, fractions ? fractions + k : nullptr);
}

}  // namespace iu::scale
