// AVX2 cells of the perspective span kernels: division by 1/w,
// multiplications, clamp and truncations of four pixels per instruction.
#include <immintrin.h>

#include "warp/warp_projective_span_p.h"

namespace iu::warp {
namespace {

constexpr int kLanes = 4;

// ClampPosition of four lanes: min(max, p) keeps NaN, and max(x, 0) turns NaN
// and negative values into 0.
inline __m256d Clamp(__m256d p, __m256d max) {
  return _mm256_max_pd(_mm256_min_pd(max, p), _mm256_setzero_pd());
}

}  // namespace

void PerspectiveCells_AVX2(const PerspectiveChain& chain, int count, const SourceShape& s, PerspectiveCells* cells) {
  const __m256d one = _mm256_set1_pd(1.0), k256 = _mm256_set1_pd(256.0);
  const __m256d maxU = _mm256_set1_pd(s.maxU), maxV = _mm256_set1_pd(s.maxV);
  for (int j = 0; j < count; j += kLanes) {
    const __m256d z = _mm256_div_pd(one, _mm256_loadu_pd(chain.q + j));
    const __m256d u = Clamp(_mm256_mul_pd(z, _mm256_loadu_pd(chain.uq + j)), maxU);
    const __m256d v = Clamp(_mm256_mul_pd(z, _mm256_loadu_pd(chain.vq + j)), maxV);
    const __m128i c = _mm256_cvttpd_epi32(u), r = _mm256_cvttpd_epi32(v);
    const __m128i fx = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(u, _mm256_cvtepi32_pd(c)), k256));
    const __m128i fy = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(v, _mm256_cvtepi32_pd(r)), k256));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells->c + j), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells->r + j), r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells->fx + j), fx);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells->fy + j), fy);
  }
}

}  // namespace iu::warp
