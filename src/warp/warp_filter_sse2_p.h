// The SSE2 transparent-colour bilinear filter of four pixels, shared by the
// affine and the perspective warp's SSE2 kernels. Only SSE2 files include
// this header.
#ifndef IU_WARP_WARP_FILTER_SSE2_P_H
#define IU_WARP_WARP_FILTER_SSE2_P_H

#include "base/simd_sse2.h"
#include "scale/transparent_bilinear.h"

namespace iu::warp::filter_sse2 {

using namespace iu::sse2;

// MulHiLerp(a, b, f) on 16-bit lanes of 0 ... 255, with w = 128 f.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i w) {
  const __m128i d = _mm_sub_epi16(b, a);
  return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_add_epi16(d, d), w));
}

// TransparentBilinear on four lanes, as the AVX2 Filter of the affine warp. Without keys a
// sample is transparent only with alpha 0, which one unsigned minimum of the
// four samples finds.
template <bool kKeyed>
inline __m128i Filter(__m128i p00, __m128i p01, __m128i p10, __m128i p11, __m128i fx, __m128i fy, __m128i key1,
                      __m128i key2) {
  auto transparent = [&](__m128i p) {
    __m128i t = _mm_cmpeq_epi32(_mm_srli_epi32(p, 24), _mm_setzero_si128());
    if constexpr (kKeyed) {
      const __m128i colour = _mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF));
      t = _mm_or_si128(t, _mm_or_si128(_mm_cmpeq_epi32(colour, key1), _mm_cmpeq_epi32(colour, key2)));
    }
    return t;
  };
  bool any;
  if constexpr (kKeyed) {
    any = AnySet(_mm_or_si128(_mm_or_si128(transparent(p00), transparent(p01)),
                              _mm_or_si128(transparent(p10), transparent(p11))));
  } else {
    const __m128i least = _mm_min_epu8(_mm_min_epu8(p00, p01), _mm_min_epu8(p10, p11));
    any = (_mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) & 0x8888) != 0;
  }
  if (any) {
    const __m128i t00 = transparent(p00), t01 = transparent(p01), t10 = transparent(p10), t11 = transparent(p11);
    SubstituteTransparent<sse2::Ops>(p00, p01, p10, p11, t00, t01, t10, t11);
  }
  // Blue and red in the even bytes, green and alpha in the odd bytes, each
  // as a 16-bit lane.
  const __m128i even = _mm_set1_epi32(0x00FF00FF);
  auto filter = [&](__m128i a00, __m128i a01, __m128i a10, __m128i a11) {
    return Lerp16(Lerp16(a00, a10, fy), Lerp16(a01, a11, fy), fx);
  };
  const __m128i lo =
      filter(_mm_and_si128(p00, even), _mm_and_si128(p01, even), _mm_and_si128(p10, even), _mm_and_si128(p11, even));
  const __m128i hi =
      filter(_mm_srli_epi16(p00, 8), _mm_srli_epi16(p01, 8), _mm_srli_epi16(p10, 8), _mm_srli_epi16(p11, 8));
  return _mm_or_si128(lo, _mm_slli_epi16(hi, 8));
}

}  // namespace iu::warp::filter_sse2

#endif  // IU_WARP_WARP_FILTER_SSE2_P_H
