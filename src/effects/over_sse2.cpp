// SSE2 over composite: four pixels per step, one colour channel per vector
// (a 32-bit lane per pixel), the leftover by the scalar kernel.
//
// The divisions by out (1 ... 255) and by 255 are done in single precision
// (see README.md): the three branches share one path in which the divisor is
// min(out, 255), or 4 with the numerator s.c + d.c when both pixels are
// transparent.
#include <emmintrin.h>

#include "effects/over_p.h"

namespace iu {
namespace {

// 1 / divisor for divisors 1 ... 255, correctly rounded.
inline __m128 Reciprocal(__m128i divisor) {
  return _mm_div_ps(_mm_set1_ps(1.0f), _mm_cvtepi32_ps(divisor));
}

// numerator / divisor, truncated, for numerators below 2^16, given
// rcp = Reciprocal(divisor): (n + 0.5) / d lies at least 1 / (2d) away from
// an integer, far more than the error of the two rounded float operations.
inline __m128i Quotient(__m128i numerator, __m128 rcp) {
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(numerator), _mm_set1_ps(0.5f)), rcp));
}

}  // namespace

void OverQuotients_SSE2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(numerator + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(divisor + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quotient + i), Quotient(n, Reciprocal(d)));
  }
  for (; i < count; ++i) quotient[i] = numerator[i] / divisor[i];
}

void OverRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m128i byte0 = _mm_set1_epi32(0x000000FF);
  const __m128i byte2 = _mm_set1_epi32(0x00FF0000);
  const __m128i pairOfOnes = _mm_set1_epi32(0x00010001);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4, src += 16, dst += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i S = _mm_srli_epi32(s, 24);
    const __m128i D = _mm_srli_epi32(d, 24);
    // S * D < 2^16 fits the low 16-bit half of each lane.
    const __m128i k = _mm_sub_epi32(D, _mm_srli_epi32(_mm_mullo_epi16(S, D), 8));
    const __m128i out = _mm_add_epi32(S, k);
    const __m128i alpha = _mm_sub_epi32(out, _mm_srli_epi32(out, 8));  // min(out, 255)
    const __m128i none = _mm_cmpeq_epi32(out, zero);
    // 16-bit weight pairs (S, k), or (1, 1) for the quarter of the sum.
    const __m128i weights = _mm_or_si128(_mm_or_si128(S, _mm_slli_epi32(k, 16)), _mm_and_si128(none, pairOfOnes));
    const __m128 rcp = Reciprocal(_mm_or_si128(alpha, _mm_and_si128(none, four)));
    // Each channel as 16-bit pairs (s.c, d.c), weighted and summed by madd.
    const __m128i pb = _mm_or_si128(_mm_and_si128(s, byte0), _mm_and_si128(_mm_slli_epi32(d, 16), byte2));
    const __m128i pg =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(s, 8), byte0), _mm_and_si128(_mm_slli_epi32(d, 8), byte2));
    const __m128i pr = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(s, 16), byte0), _mm_and_si128(d, byte2));
    const __m128i qb = Quotient(_mm_madd_epi16(pb, weights), rcp);
    const __m128i qg = Quotient(_mm_madd_epi16(pg, weights), rcp);
    const __m128i qr = Quotient(_mm_madd_epi16(pr, weights), rcp);
    // Saturating packs cap 256 (out > 255 with s.c = d.c = 255) at 255:
    // bytes b0..b3 g0..g3 r0..r3 a0..a3, then interleaved into pixels.
    const __m128i planar = _mm_packus_epi16(_mm_packs_epi32(qb, qg), _mm_packs_epi32(qr, alpha));
    const __m128i bg = _mm_unpacklo_epi8(planar, _mm_srli_si128(planar, 4));
    const __m128i ra = _mm_unpacklo_epi8(_mm_srli_si128(planar, 8), _mm_srli_si128(planar, 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(bg, ra));
  }
  OverRow32_Scalar(src, dst, count - i);
}

}  // namespace iu
