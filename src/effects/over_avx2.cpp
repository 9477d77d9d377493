// AVX2 over composite: sixteen pixels per step, one colour channel per vector
// as 16-bit lanes, the leftover by the scalar kernel.
//
// The divisions by out (1 ... 255) and by 255 are done in 16-bit integers
// (see README.md): with M = min(65535, floor(65536 / d)), the high half of
// n * M is floor(n / d) or one less, and one comparison of the remainder
// with d corrects it. The three branches share one path in which the divisor
// is min(out, 255), or 4 with the numerator s.c + d.c when both pixels are
// transparent.
#include <immintrin.h>

#include "effects/over_p.h"

namespace iu {
namespace {

// min(65535, floor(65536 / d)) for 16-bit divisors 1 ... 255. 65536 / d lies
// at least 1 / d from an integer unless it is one, more than the rounding
// error of the single-precision division, so the truncation is exact.
inline __m256i Reciprocal(__m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256 scale = _mm256_set1_ps(65536.0f);
  const __m256i lo = _mm256_cvttps_epi32(_mm256_div_ps(scale, _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(d, zero))));
  const __m256i hi = _mm256_cvttps_epi32(_mm256_div_ps(scale, _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(d, zero))));
  return _mm256_packus_epi32(lo, hi);  // 65536 saturates to 65535
}

// floor(n / d) for 16-bit n and d in 1 ... 255, given m = Reciprocal(d) and
// dMinus1 = d - 1.
inline __m256i Quotient(__m256i n, __m256i d, __m256i m, __m256i dMinus1) {
  const __m256i q = _mm256_mulhi_epu16(n, m);
  const __m256i r = _mm256_sub_epi16(n, _mm256_mullo_epi16(q, d));  // 0 <= r < 2d
  return _mm256_sub_epi16(q, _mm256_cmpgt_epi16(r, dMinus1));
}

}  // namespace

void OverQuotients_AVX2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count) {
  const __m256i ones = _mm256_set1_epi16(1);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i* n32 = reinterpret_cast<const __m256i*>(numerator + i);
    const __m256i* d32 = reinterpret_cast<const __m256i*>(divisor + i);
    // Narrowed to 16 bits (with the lanes reordered alike) and widened back.
    const __m256i n = _mm256_packus_epi32(_mm256_loadu_si256(n32), _mm256_loadu_si256(n32 + 1));
    const __m256i d = _mm256_packus_epi32(_mm256_loadu_si256(d32), _mm256_loadu_si256(d32 + 1));
    const __m256i q = Quotient(n, d, Reciprocal(d), _mm256_sub_epi16(d, ones));
    const __m256i zero = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(quotient + i), _mm256_unpacklo_epi16(q, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(quotient + i + 8), _mm256_unpackhi_epi16(q, zero));
  }
  for (; i < count; ++i) quotient[i] = numerator[i] / divisor[i];
}

namespace {

// Sixteen pixels part-way: the three channel numerators as 16-bit vectors
// (lane order 0-3, 8-11 | 4-7, 12-15, the same for every vector), the
// divisors, their reciprocals and the result alpha.
struct Block {
  __m256i nb, ng, nr, div, m, alpha;
};

inline Block Prepare(const std::uint8_t* src, const std::uint8_t* dst) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byChannel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                             13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i* sp = reinterpret_cast<const __m256i*>(src);
  const __m256i* dp = reinterpret_cast<const __m256i*>(dst);
  const __m256i s0 = _mm256_shuffle_epi8(_mm256_loadu_si256(sp), byChannel);
  const __m256i s1 = _mm256_shuffle_epi8(_mm256_loadu_si256(sp + 1), byChannel);
  const __m256i d0 = _mm256_shuffle_epi8(_mm256_loadu_si256(dp), byChannel);
  const __m256i d1 = _mm256_shuffle_epi8(_mm256_loadu_si256(dp + 1), byChannel);
  const __m256i sbg = _mm256_unpacklo_epi32(s0, s1), sra = _mm256_unpackhi_epi32(s0, s1);
  const __m256i dbg = _mm256_unpacklo_epi32(d0, d1), dra = _mm256_unpackhi_epi32(d0, d1);
  const __m256i S = _mm256_unpackhi_epi8(sra, zero), D = _mm256_unpackhi_epi8(dra, zero);
  const __m256i k = _mm256_sub_epi16(D, _mm256_srli_epi16(_mm256_mullo_epi16(S, D), 8));
  const __m256i out = _mm256_add_epi16(S, k);
  Block b;
  b.alpha = _mm256_min_epu16(out, _mm256_set1_epi16(255));
  // Both transparent: weights 1 and 1 and divisor 4 give a quarter of the sum.
  const __m256i none = _mm256_cmpeq_epi16(out, zero);
  b.div = _mm256_or_si256(b.alpha, _mm256_and_si256(none, _mm256_set1_epi16(4)));
  b.m = Reciprocal(b.div);
  const __m256i ws = _mm256_sub_epi16(S, none), wd = _mm256_sub_epi16(k, none);
  const auto numerator = [&](__m256i sc, __m256i dc) {
    return _mm256_add_epi16(_mm256_mullo_epi16(sc, ws), _mm256_mullo_epi16(dc, wd));
  };
  b.nb = numerator(_mm256_unpacklo_epi8(sbg, zero), _mm256_unpacklo_epi8(dbg, zero));
  b.ng = numerator(_mm256_unpackhi_epi8(sbg, zero), _mm256_unpackhi_epi8(dbg, zero));
  b.nr = numerator(_mm256_unpacklo_epi8(sra, zero), _mm256_unpacklo_epi8(dra, zero));
  return b;
}

inline void Finish(const Block& b, std::uint8_t* dst) {
  const __m256i dMinus1 = _mm256_sub_epi16(b.div, _mm256_set1_epi16(1));
  const __m256i qb = Quotient(b.nb, b.div, b.m, dMinus1);
  const __m256i qg = Quotient(b.ng, b.div, b.m, dMinus1);
  const __m256i qr = Quotient(b.nr, b.div, b.m, dMinus1);
  // Back to pixels; the saturating pack caps 256 (out > 255 with
  // s.c = d.c = 255) at 255.
  const __m256i br = _mm256_packus_epi16(qb, qr), ga = _mm256_packus_epi16(qg, b.alpha);
  const __m256i bg = _mm256_unpacklo_epi8(br, ga), ra = _mm256_unpackhi_epi8(br, ga);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi16(bg, ra));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst) + 1, _mm256_unpackhi_epi16(bg, ra));
}

}  // namespace

void OverRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  int i = 0;
  if (count >= 16) {
    // Software-pipelined: the divisors of the next block are under way while
    // the current block is finished, so the long reciprocal latency overlaps.
    Block current = Prepare(src, dst);
    for (i = 16; i + 16 <= count; i += 16, src += 64, dst += 64) {
      const Block next = Prepare(src + 64, dst + 64);
      Finish(current, dst);
      current = next;
    }
    Finish(current, dst);
    src += 64, dst += 64;
  }
  OverRow32_Scalar(src, dst, count - i);
}

}  // namespace iu
