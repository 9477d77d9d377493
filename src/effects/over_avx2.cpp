// AVX2 over composite: blocks of sixteen pixels, the leftover by the scalar
// kernel.
//
// Blocks whose source alphas are all 0 or all 255, or whose destination
// alphas are all 0 or all 255, take shortcuts that give the rule's result
// with fewer operations (see README.md). The rest follow the rule in full
// with one colour channel per vector as 16-bit lanes, each lane dividing in
// 16-bit integers by its own divisor: min(out, 255), or 4 with the numerator
// s.c + d.c when both pixels are transparent. With M = min(65535,
// floor(65536 / d)), the high half of n * M is floor(n / d) or one less, and
// one comparison of the remainder with d corrects it.
#include <cstddef>

#include "base/simd_avx2.h"
#include "effects/over_p.h"

namespace iu {

using namespace avx2;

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

// floor(n / 255) for 16-bit n, as (n * 32897) >> 23: since 32897 * 255 =
// 2^23 + 127, the product exceeds n / 255 by less than 1 / 255, which never
// carries it to the next integer.
inline __m256i QuotientBy255(__m256i n) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(n, _mm256_set1_epi16(static_cast<short>(32897))), 7);
}

}  // namespace

void OverQuotients_AVX2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count) {
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i* n32 = reinterpret_cast<const __m256i*>(numerator + i);
    const __m256i* d32 = reinterpret_cast<const __m256i*>(divisor + i);
    // Narrowed to 16 bits (with the lanes reordered alike) and widened back.
    // Sixteen divisors of 255 take the division of the opaque-destination
    // shortcut, any other mix the per-lane division.
    const __m256i n = _mm256_packus_epi32(Load256(n32), Load256(n32 + 1));
    const __m256i d = _mm256_packus_epi32(Load256(d32), Load256(d32 + 1));
    const bool all255 = AllSet(_mm256_cmpeq_epi16(d, _mm256_set1_epi16(255)));
    const __m256i q = all255 ? QuotientBy255(n) : Quotient(n, d, Reciprocal(d), _mm256_sub_epi16(d, ones));
    Store256(quotient + i, _mm256_unpacklo_epi16(q, zero));
    Store256(quotient + i + 8, _mm256_unpackhi_epi16(q, zero));
  }
  for (; i < count; ++i) quotient[i] = numerator[i] / divisor[i];
}

namespace {

// The block operations of the shared loops (see over_p.h): sixteen pixels.
struct Blocks {
  using Vec = __m256i;
  static constexpr int kPixels = 16;
  static constexpr bool kPairs = true;

  static void Prefetch(const std::uint8_t* src, const std::uint8_t* dst) { PrefetchAhead(src, dst); }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static bool AllClear(Vec v) { return _mm256_testz_si256(v, AlphaBytes()); }
  static bool AllOpaque(Vec v) { return _mm256_testc_si256(v, AlphaBytes()); }

  static __m256i Load(const std::uint8_t* p, int vector) { return Load256(p + 32 * vector); }

  static void Store2(std::uint8_t* dst, __m256i p0, __m256i p1) {
    Store256(dst, p0);
    Store256(dst + 32, p1);
  }

  // The rows are streamed once; fetching 3 KiB (48 blocks) ahead into L1 hides
  // the latency of memory for images beyond the last-level cache, where a
  // distance of a few blocks left the loads waiting. Prefetches past the end
  // never fault.
  static void PrefetchAhead(const std::uint8_t* src, const std::uint8_t* dst) {
    _mm_prefetch(reinterpret_cast<const char*>(src) + 3072, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(dst) + 3072, _MM_HINT_T0);
  }

  static __m256i AlphaBytes() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }

  // All ones in the pixels whose alpha is 0.
  static __m256i Transparent(__m256i p) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(p, AlphaBytes()), _mm256_setzero_si256());
  }

  // floor((s + d) / 4) per byte, the colour of two transparent pixels (their
  // alpha bytes give 0). avg rounds up, so subtracting the odd bit of s + d
  // leaves floor((s + d) / 2), which is then halved.
  static __m256i QuarterSum(__m256i s, __m256i d) {
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(s, d), _mm256_set1_epi8(1));
    const __m256i half = _mm256_sub_epi8(_mm256_avg_epu8(s, d), odd);
    return _mm256_and_si256(_mm256_srli_epi16(half, 1), _mm256_set1_epi8(0x7F));
  }

  // Whether a pixel of the two vectors has alpha 0: one minimum, one
  // comparison and one test for both.
  static bool AnyTransparent(__m256i p0, __m256i p1) {
    return !_mm256_testz_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(p0, p1), _mm256_setzero_si256()), AlphaBytes());
  }

  // Every S = 0: k = out = D, so where D > 0 the destination stays as it is;
  // where D = 0 it becomes the quarter sum. The block is written only if that
  // changes a byte: a transparent source over a clear ground (transparent
  // black on both sides, whose quarter sum is the destination's own bytes)
  // then leaves the destination's cache lines clean, sparing their
  // write-back. One test for the block, not one per vector: over scattered
  // alpha-0 pixels a per-vector test would be a branch as random as they.
  static void SourceTransparent(__m256i s0, __m256i s1, __m256i d0, __m256i d1, std::uint8_t* dst) {
    if (!AnyTransparent(d0, d1)) return;
    const __m256i z0 = Transparent(d0), z1 = Transparent(d1);
    const __m256i r0 = Select(z0, QuarterSum(s0, d0), d0), r1 = Select(z1, QuarterSum(s1, d1), d1);
    if (!AllSet(_mm256_and_si256(_mm256_cmpeq_epi8(r0, d0), _mm256_cmpeq_epi8(r1, d1)))) Store2(dst, r0, r1);
  }

  // Every D = 0: k = 0 and out = S, so where S > 0 the result is the source
  // pixel; where S = 0 it is the quarter sum.
  static void DestinationTransparent(__m256i s0, __m256i s1, __m256i d0, __m256i d1, std::uint8_t* dst) {
    if (!AnyTransparent(s0, s1)) return Store2(dst, s0, s1);
    const __m256i z0 = Transparent(s0), z1 = Transparent(s1);
    Store2(dst, Select(z0, QuarterSum(s0, d0), s0), Select(z1, QuarterSum(s1, d1), s1));
  }

  // Every S = 255: over D > 0, k = 1 and out = 256, so each colour is
  // min(255, s.c + (d.c == 255 ? 1 : 0)); over D = 0 the source pixel. Alpha
  // is 255 either way (the saturating add keeps it there). d.c - 254,
  // saturating, is that 1, masked off over D = 0.
  static void OpaqueSource(__m256i s0, __m256i s1, __m256i d0, __m256i d1, std::uint8_t* dst) {
    const __m256i m = _mm256_set1_epi8(-2);
    const __m256i e0 = _mm256_andnot_si256(Transparent(d0), _mm256_subs_epu8(d0, m));
    const __m256i e1 = _mm256_andnot_si256(Transparent(d1), _mm256_subs_epu8(d1, m));
    Store2(dst, _mm256_adds_epu8(s0, e0), _mm256_adds_epu8(s1, e1));
  }

  // D = 255: k = 256 - S for S > 0, so each colour is
  // min(255, (256 * d.c + S * (s.c - d.c)) / 255), alpha 255. For S = 0
  // (k = 255) the same expression gives d.c, as the rule does. The numerator
  // lies in 0 ... 255 * 256, so it comes out right in wrapping 16-bit
  // arithmetic. Channels as 16-bit pairs: blue and red, green and alpha (whose
  // result is replaced).
  static void OpaqueDestination(__m256i s0, __m256i s1, __m256i d0, __m256i d1, std::uint8_t* dst) {
    Store2(dst, OpaqueDestination(s0, d0), OpaqueDestination(s1, d1));
  }

  static __m256i OpaqueDestination(__m256i s, __m256i d) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i S =
        _mm256_shuffle_epi8(s, _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3,
                                                -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1));
    const __m256i dbr = _mm256_and_si256(d, low), dga = _mm256_srli_epi16(d, 8);
    const __m256i nbr = _mm256_add_epi16(_mm256_slli_epi16(d, 8),
                                         _mm256_mullo_epi16(S, _mm256_sub_epi16(_mm256_and_si256(s, low), dbr)));
    const __m256i nga = _mm256_add_epi16(_mm256_andnot_si256(low, d),
                                         _mm256_mullo_epi16(S, _mm256_sub_epi16(_mm256_srli_epi16(s, 8), dga)));
    // The saturating pack caps 256 at 255, giving bytes b r b r ... g a g a ...
    // per 128-bit half, which are interleaved back into pixels.
    const __m256i packed = _mm256_packus_epi16(QuotientBy255(nbr), QuotientBy255(nga));
    const __m256i interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10,
                                                3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    return _mm256_or_si256(_mm256_shuffle_epi8(packed, interleave), AlphaBytes());
  }

  // The rule in full on sixteen pixels, one channel per vector as 16-bit
  // lanes. A pixel's 16-bit halves are its blue-green and red-alpha pairs;
  // each pixel vector is shuffled to four blue-green pairs then four red-alpha
  // pairs per 128-bit half, and those of the block's two vectors joined: bg
  // holds the blue-green pairs, ra the red-alpha pairs, in the lane order
  // 0-3, 8-11 | 4-7, 12-15. A channel is then a mask or a shift away, and the
  // result goes back to pixels by one interleave of its two pair vectors. A
  // Block holds the three numerators, the divisors, their reciprocals and the
  // result alpha part-way.
  struct Split {
    __m256i bg, ra;
  };

  struct Block {
    __m256i nb, ng, nr, div, m, alpha;
  };

  static Split SplitChannels(__m256i p0, __m256i p1) {
    const __m256i byPair = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12,
                                            13, 2, 3, 6, 7, 10, 11, 14, 15);
    p0 = _mm256_shuffle_epi8(p0, byPair), p1 = _mm256_shuffle_epi8(p1, byPair);
    return {_mm256_unpacklo_epi64(p0, p1), _mm256_unpackhi_epi64(p0, p1)};
  }

  // Whether the alphas of a split block are all 0 or all 255 (a shortcut
  // applies): one test of the alpha bytes of ra gives both.
  static bool Uniform(const Split& p) {
    return !_mm256_testnzc_si256(p.ra, _mm256_set1_epi16(static_cast<short>(0xFF00)));
  }

  static void Prepare(Split s, Split d, Block* b) {
    const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi16(0x00FF);
    const __m256i S = _mm256_srli_epi16(s.ra, 8), D = _mm256_srli_epi16(d.ra, 8);
    // (S * D) >> 8 as the high half of (256 * S) * D.
    const __m256i k = _mm256_sub_epi16(D, _mm256_mulhi_epu16(_mm256_andnot_si256(low, s.ra), D));
    const __m256i out = _mm256_add_epi16(S, k);
    b->alpha = _mm256_min_epu16(out, low);
    b->div = b->alpha;
    __m256i ws = S, wd = k;
    // Both transparent: weights 1 and 1 and divisor 4 give a quarter of the sum.
    // Such pixels are rare among the blocks that come here (whole blocks of
    // them take a shortcut), so the adjustment is made only where one occurs.
    const __m256i none = _mm256_cmpeq_epi16(out, zero);
    if (AnySet(none)) [[unlikely]] {
      b->div = _mm256_or_si256(b->div, _mm256_and_si256(none, _mm256_set1_epi16(4)));
      ws = _mm256_sub_epi16(ws, none), wd = _mm256_sub_epi16(wd, none);
    }
    b->m = Reciprocal(b->div);
    const auto numerator = [&](__m256i sc, __m256i dc) {
      return _mm256_add_epi16(_mm256_mullo_epi16(sc, ws), _mm256_mullo_epi16(dc, wd));
    };
    b->nb = numerator(_mm256_and_si256(s.bg, low), _mm256_and_si256(d.bg, low));
    b->ng = numerator(_mm256_srli_epi16(s.bg, 8), _mm256_srli_epi16(d.bg, 8));
    b->nr = numerator(_mm256_and_si256(s.ra, low), _mm256_and_si256(d.ra, low));
  }

  static void Finish(const Block& b, std::uint8_t* dst) {
    const __m256i dMinus1 = _mm256_sub_epi16(b.div, _mm256_set1_epi16(1));
    const __m256i qb = Quotient(b.nb, b.div, b.m, dMinus1), qg = Quotient(b.ng, b.div, b.m, dMinus1);
    const __m256i qr = Quotient(b.nr, b.div, b.m, dMinus1);
    // The saturating pack caps 256 (out > 255 with s.c = d.c = 255) at 255,
    // giving per 128-bit half the bytes of eight lanes: blue then red, green
    // then alpha. Interleaved, they are the blue-green and red-alpha pairs.
    const __m256i br = _mm256_packus_epi16(qb, qr), ga = _mm256_packus_epi16(qg, b.alpha);
    const __m256i bg = _mm256_unpacklo_epi8(br, ga), ra = _mm256_unpackhi_epi8(br, ga);
    Store2(dst, _mm256_unpacklo_epi16(bg, ra), _mm256_unpackhi_epi16(bg, ra));
  }
};

}  // namespace

void OverRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const int done = OverBlocks<Blocks>(src, dst, count);
  OverRow32_Scalar(src + std::ptrdiff_t{done} * 4, dst + std::ptrdiff_t{done} * 4, count - done);
}

}  // namespace iu
