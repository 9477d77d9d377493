// SSE2 cells of the perspective span kernels: division by 1/w,
// multiplications, clamp and truncations of two pixels per instruction.
#include <emmintrin.h>

#include "warp/warp_projective_span_p.h"

namespace iu::warp {
namespace {

constexpr int kLanes = 2;

// ClampPosition of two lanes: min(max, p) keeps NaN, and max(x, 0) turns NaN
// and negative values into 0.
inline __m128d Clamp(__m128d p, __m128d max) {
  return _mm_max_pd(_mm_min_pd(max, p), _mm_setzero_pd());
}

}  // namespace

void PerspectiveCells_SSE2(const PerspectiveChain& chain, int count, const SourceShape& s, PerspectiveCells* cells) {
  const __m128d one = _mm_set1_pd(1.0), k256 = _mm_set1_pd(256.0);
  const __m128d maxU = _mm_set1_pd(s.maxU), maxV = _mm_set1_pd(s.maxV);
  for (int j = 0; j < count; j += kLanes) {
    const __m128d z = _mm_div_pd(one, _mm_loadu_pd(chain.q + j));
    const __m128d u = Clamp(_mm_mul_pd(z, _mm_loadu_pd(chain.uq + j)), maxU);
    const __m128d v = Clamp(_mm_mul_pd(z, _mm_loadu_pd(chain.vq + j)), maxV);
    const __m128i c = _mm_cvttpd_epi32(u), r = _mm_cvttpd_epi32(v);
    const __m128i fx = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(u, _mm_cvtepi32_pd(c)), k256));
    const __m128i fy = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(v, _mm_cvtepi32_pd(r)), k256));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->c + j), c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->r + j), r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->fx + j), fx);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->fy + j), fy);
  }
}

}  // namespace iu::warp
