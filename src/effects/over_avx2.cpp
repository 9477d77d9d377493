// AVX2 over composite: eight pixels per step, as the SSE2 kernel (see
// over_sse2.cpp), the leftover by the scalar kernel.
#include <immintrin.h>

#include "effects/over_p.h"

namespace iu {
namespace {

inline __m256 Reciprocal(__m256i divisor) {
  return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(divisor));
}

inline __m256i Quotient(__m256i numerator, __m256 rcp) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(numerator), _mm256_set1_ps(0.5f)), rcp));
}

}  // namespace

void OverQuotients_AVX2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(numerator + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisor + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(quotient + i), Quotient(n, Reciprocal(d)));
  }
  for (; i < count; ++i) quotient[i] = numerator[i] / divisor[i];
}

void OverRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m256i byte0 = _mm256_set1_epi32(0x000000FF);
  const __m256i byte2 = _mm256_set1_epi32(0x00FF0000);
  const __m256i pairOfOnes = _mm256_set1_epi32(0x00010001);
  const __m256i four = _mm256_set1_epi32(4);
  const __m256i zero = _mm256_setzero_si256();
  // Planar bytes b0..b3 g0..g3 r0..r3 a0..a3 of each half back into pixels.
  const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                              9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  int i = 0;
  for (; i + 8 <= count; i += 8, src += 32, dst += 32) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i S = _mm256_srli_epi32(s, 24);
    const __m256i D = _mm256_srli_epi32(d, 24);
    const __m256i k = _mm256_sub_epi32(D, _mm256_srli_epi32(_mm256_mullo_epi16(S, D), 8));
    const __m256i out = _mm256_add_epi32(S, k);
    const __m256i alpha = _mm256_sub_epi32(out, _mm256_srli_epi32(out, 8));
    const __m256i none = _mm256_cmpeq_epi32(out, zero);
    const __m256i weights =
        _mm256_or_si256(_mm256_or_si256(S, _mm256_slli_epi32(k, 16)), _mm256_and_si256(none, pairOfOnes));
    const __m256 rcp = Reciprocal(_mm256_or_si256(alpha, _mm256_and_si256(none, four)));
    const __m256i pb = _mm256_or_si256(_mm256_and_si256(s, byte0), _mm256_and_si256(_mm256_slli_epi32(d, 16), byte2));
    const __m256i pg = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(s, 8), byte0),
                                       _mm256_and_si256(_mm256_slli_epi32(d, 8), byte2));
    const __m256i pr = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(s, 16), byte0), _mm256_and_si256(d, byte2));
    const __m256i qb = Quotient(_mm256_madd_epi16(pb, weights), rcp);
    const __m256i qg = Quotient(_mm256_madd_epi16(pg, weights), rcp);
    const __m256i qr = Quotient(_mm256_madd_epi16(pr, weights), rcp);
    const __m256i planar = _mm256_packus_epi16(_mm256_packs_epi32(qb, qg), _mm256_packs_epi32(qr, alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_shuffle_epi8(planar, interleave));
  }
  OverRow32_Scalar(src, dst, count - i);
}

}  // namespace iu
