// SSE2 over composite: blocks of eight pixels, the leftover by the scalar
// kernel. The same method as the AVX2 kernel (see README.md): shortcuts for
// blocks whose source or destination alphas are all 0 or all 255, and
// otherwise the rule in full with one colour channel per vector as 16-bit
// lanes, each lane dividing in 16-bit integers by its own divisor.
#include <cstddef>

#include "base/simd_sse2.h"
#include "effects/over_p.h"

namespace iu {

using namespace sse2;

namespace {

// floor(65535 / d) for 16-bit divisors 1 ... 255, which lies in
// [65536 / d - 1, 65536 / d] as Quotient needs and fits 16 bits. The single-
// precision division is exact: 65535 / d is an integer or lies at least
// 1 / d from one, beyond its rounding error. The even and odd lanes are
// divided as 32-bit lanes and put back in place, with no pack.
inline __m128i Reciprocal(__m128i d) {
  const __m128 scale = _mm_set1_ps(65535.0f);
  const __m128i even = _mm_and_si128(d, _mm_set1_epi32(0xFFFF)), odd = _mm_srli_epi32(d, 16);
  const __m128i me = _mm_cvttps_epi32(_mm_div_ps(scale, _mm_cvtepi32_ps(even)));
  const __m128i mo = _mm_cvttps_epi32(_mm_div_ps(scale, _mm_cvtepi32_ps(odd)));
  return _mm_or_si128(me, _mm_slli_epi32(mo, 16));
}

// floor(n / d) for 16-bit n and d in 1 ... 255, given m = Reciprocal(d) and
// dMinus1 = d - 1: the high half of n * m is the quotient or one less.
inline __m128i Quotient(__m128i n, __m128i d, __m128i m, __m128i dMinus1) {
  const __m128i q = _mm_mulhi_epu16(n, m);
  const __m128i r = _mm_sub_epi16(n, _mm_mullo_epi16(q, d));  // 0 <= r < 2d
  return _mm_sub_epi16(q, _mm_cmpgt_epi16(r, dMinus1));
}

// floor(n / 255) for 16-bit n, as (n * 32897) >> 23 (see the AVX2 kernel).
inline __m128i QuotientBy255(__m128i n) {
  return _mm_srli_epi16(_mm_mulhi_epu16(n, _mm_set1_epi16(static_cast<short>(32897))), 7);
}

}  // namespace

void OverQuotients_SSE2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count) {
  const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi32(32768);
  const __m128i unoffset = _mm_set1_epi16(static_cast<short>(0x8000));
  // Numerators above 32767 do not fit the signed pack: offset alike.
  const auto narrow = [&](const std::uint32_t* p) {
    const __m128i lo = _mm_sub_epi32(Load128(p), offset);
    const __m128i hi = _mm_sub_epi32(Load128(p + 4), offset);
    return _mm_xor_si128(_mm_packs_epi32(lo, hi), unoffset);
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    // Eight divisors of 255 take the division of the opaque-destination
    // shortcut, any other mix the per-lane division.
    const __m128i n = narrow(numerator + i), d = narrow(divisor + i);
    const bool all255 = AllSet(_mm_cmpeq_epi16(d, _mm_set1_epi16(255)));
    const __m128i q = all255 ? QuotientBy255(n) : Quotient(n, d, Reciprocal(d), _mm_sub_epi16(d, _mm_set1_epi16(1)));
    Store128(quotient + i, _mm_unpacklo_epi16(q, zero));
    Store128(quotient + i + 4, _mm_unpackhi_epi16(q, zero));
  }
  for (; i < count; ++i) quotient[i] = numerator[i] / divisor[i];
}

namespace {

// The block operations of the shared loops (see over_p.h): eight pixels.
struct Blocks {
  using Vec = __m128i;
  static constexpr int kPixels = 8;
  static constexpr bool kPairs = false;

  static void Prefetch(const std::uint8_t*, const std::uint8_t*) {}
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static bool AllClear(Vec v) { return AlphasAll(v, _mm_setzero_si128()); }
  static bool AllOpaque(Vec v) { return AlphasAll(v, _mm_set1_epi8(-1)); }

  static __m128i Load(const std::uint8_t* p, int vector) { return Load128(p + 16 * vector); }

  static void Store2(std::uint8_t* dst, __m128i p0, __m128i p1) {
    Store128(dst, p0);
    Store128(dst + 16, p1);
  }

  static __m128i AlphaBytes() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

  // Movemask bits of the alpha bytes of a pixel vector.
  static constexpr int kAlphaBits = 0x8888;

  static bool AlphasAll(__m128i p, __m128i value) {
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(p, value)) & kAlphaBits) == kAlphaBits;
  }

  // All ones in the pixels whose alpha is 0.
  static __m128i Transparent(__m128i p) { return _mm_cmpeq_epi32(_mm_and_si128(p, AlphaBytes()), _mm_setzero_si128()); }

  // floor((s + d) / 4) per byte, the colour of two transparent pixels.
  static __m128i QuarterSum(__m128i s, __m128i d) {
    const __m128i odd = _mm_and_si128(_mm_xor_si128(s, d), _mm_set1_epi8(1));
    const __m128i half = _mm_sub_epi8(_mm_avg_epu8(s, d), odd);
    return _mm_and_si128(_mm_srli_epi16(half, 1), _mm_set1_epi8(0x7F));
  }

  // Whether a pixel of the two vectors has alpha 0: one minimum, one
  // comparison and one mask for both.
  static bool AnyTransparent(__m128i p0, __m128i p1) {
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(p0, p1), _mm_setzero_si128())) & kAlphaBits) != 0;
  }

  // Every S = 0: where D > 0 the destination stays; where D = 0 it becomes
  // the quarter sum. The block is written only if that changes a byte (see
  // the AVX2 kernel).
  static void SourceTransparent(__m128i s0, __m128i s1, __m128i d0, __m128i d1, std::uint8_t* dst) {
    if (!AnyTransparent(d0, d1)) return;
    const __m128i z0 = Transparent(d0), z1 = Transparent(d1);
    const __m128i r0 = Select(z0, QuarterSum(s0, d0), d0), r1 = Select(z1, QuarterSum(s1, d1), d1);
    if (!AllSet(_mm_and_si128(_mm_cmpeq_epi8(r0, d0), _mm_cmpeq_epi8(r1, d1)))) Store2(dst, r0, r1);
  }

  // Every D = 0: where S > 0 the source pixel; where S = 0 the quarter sum.
  static void DestinationTransparent(__m128i s0, __m128i s1, __m128i d0, __m128i d1, std::uint8_t* dst) {
    if (!AnyTransparent(s0, s1)) return Store2(dst, s0, s1);
    const __m128i z0 = Transparent(s0), z1 = Transparent(s1);
    Store2(dst, Select(z0, QuarterSum(s0, d0), s0), Select(z1, QuarterSum(s1, d1), s1));
  }

  // Every S = 255: each colour min(255, s.c + (d.c == 255 ? 1 : 0)) over
  // D > 0, the source pixel over D = 0; alpha 255 (the saturating add keeps
  // it). d.c - 254, saturating, is that 1, masked off over D = 0.
  static void OpaqueSource(__m128i s0, __m128i s1, __m128i d0, __m128i d1, std::uint8_t* dst) {
    const __m128i m = _mm_set1_epi8(-2);
    const __m128i e0 = _mm_andnot_si128(Transparent(d0), _mm_subs_epu8(d0, m));
    const __m128i e1 = _mm_andnot_si128(Transparent(d1), _mm_subs_epu8(d1, m));
    Store2(dst, _mm_adds_epu8(s0, e0), _mm_adds_epu8(s1, e1));
  }

  // Every D = 255: each colour min(255, (256 * d.c + S * (s.c - d.c)) / 255)
  // in wrapping 16-bit arithmetic, alpha 255, on blue-red and green-alpha
  // pairs. The two vectors' quotients are packed together, blue-red and
  // green-alpha bytes (256 capped at 255), and one interleave per vector
  // makes them pixels again.
  static void OpaqueDestination(__m128i s0, __m128i s1, __m128i d0, __m128i d1, std::uint8_t* dst) {
    __m128i br0, ga0, br1, ga1;
    OpaqueDestinationQuotients(s0, d0, &br0, &ga0);
    OpaqueDestinationQuotients(s1, d1, &br1, &ga1);
    const __m128i br = _mm_packus_epi16(br0, br1), ga = _mm_packus_epi16(ga0, ga1);
    Store2(dst, _mm_or_si128(_mm_unpacklo_epi8(br, ga), AlphaBytes()),
           _mm_or_si128(_mm_unpackhi_epi8(br, ga), AlphaBytes()));
  }

  static void OpaqueDestinationQuotients(__m128i s, __m128i d, __m128i* br, __m128i* ga) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i sga = _mm_srli_epi16(s, 8), dga = _mm_srli_epi16(d, 8);
    // S in both halves of its pixel.
    const __m128i S = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sga, 0xF5), 0xF5);
    *br = QuotientBy255(_mm_add_epi16(_mm_slli_epi16(d, 8),
                                      _mm_mullo_epi16(S, _mm_sub_epi16(_mm_and_si128(s, low), _mm_and_si128(d, low)))));
    *ga = QuotientBy255(_mm_add_epi16(_mm_andnot_si128(low, d), _mm_mullo_epi16(S, _mm_sub_epi16(sga, dga))));
  }

  // The rule in full on eight pixels, one channel per vector as 16-bit lanes
  // in pixel order. A split block holds each pixel's blue-red and green-alpha
  // bytes as one 16-bit lane each (br, ga): masks or shifts of the two pixel
  // vectors and one pack per pair, fewer shuffles than a byte transpose; a
  // channel is then a mask or a shift away.
  struct Split {
    __m128i br, ga;
  };

  static Split SplitChannels(__m128i p0, __m128i p1) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    return {_mm_packus_epi16(_mm_and_si128(p0, low), _mm_and_si128(p1, low)),
            _mm_packus_epi16(_mm_srli_epi16(p0, 8), _mm_srli_epi16(p1, 8))};
  }

  // Whether the alphas of one side of a split block are all 0 or all 255.
  static bool Uniform(const Split& p) {
    const int alphaBits = 0xAAAA;
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(p.ga, _mm_setzero_si128())) & alphaBits) == alphaBits ||
           (_mm_movemask_epi8(_mm_cmpeq_epi8(p.ga, _mm_set1_epi8(-1))) & alphaBits) == alphaBits;
  }

  // The three numerators, the divisors, their reciprocals and the result
  // alpha of a block part-way.
  struct Block {
    __m128i nb, ng, nr, div, m, alpha;
  };

  static void Prepare(Split s, Split d, Block* b) {
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0x00FF);
    const __m128i S = _mm_srli_epi16(s.ga, 8), D = _mm_srli_epi16(d.ga, 8);
    const __m128i k = _mm_sub_epi16(D, _mm_srli_epi16(_mm_mullo_epi16(S, D), 8));
    const __m128i out = _mm_add_epi16(S, k);
    b->alpha = _mm_min_epi16(out, _mm_set1_epi16(255));
    b->div = b->alpha;
    __m128i ws = S, wd = k;
    // Both transparent: weights 1 and 1 and divisor 4, only where such a pixel
    // occurs (see the AVX2 kernel).
    const __m128i none = _mm_cmpeq_epi16(out, zero);
    if (AnySet(none)) [[unlikely]] {
      b->div = _mm_or_si128(b->div, _mm_and_si128(none, _mm_set1_epi16(4)));
      ws = _mm_sub_epi16(ws, none), wd = _mm_sub_epi16(wd, none);
    }
    b->m = Reciprocal(b->div);
    const auto numerator = [&](__m128i sc, __m128i dc) {
      return _mm_add_epi16(_mm_mullo_epi16(sc, ws), _mm_mullo_epi16(dc, wd));
    };
    b->nb = numerator(_mm_and_si128(s.br, low), _mm_and_si128(d.br, low));
    b->ng = numerator(_mm_and_si128(s.ga, low), _mm_and_si128(d.ga, low));
    b->nr = numerator(_mm_srli_epi16(s.br, 8), _mm_srli_epi16(d.br, 8));
  }

  static void Finish(const Block& b, std::uint8_t* dst) {
    const __m128i dMinus1 = _mm_sub_epi16(b.div, _mm_set1_epi16(1));
    const __m128i qb = Quotient(b.nb, b.div, b.m, dMinus1), qg = Quotient(b.ng, b.div, b.m, dMinus1);
    const __m128i qr = Quotient(b.nr, b.div, b.m, dMinus1);
    // The saturating pack caps 256 (out > 255 with s.c = d.c = 255) at 255.
    const __m128i br = _mm_packus_epi16(qb, qr), ga = _mm_packus_epi16(qg, b.alpha);
    const __m128i bg = _mm_unpacklo_epi8(br, ga), ra = _mm_unpackhi_epi8(br, ga);
    Store2(dst, _mm_unpacklo_epi16(bg, ra), _mm_unpackhi_epi16(bg, ra));
  }
};

}  // namespace

void OverRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const int done = OverBlocks<Blocks>(src, dst, count);
  OverRow32_Scalar(src + std::ptrdiff_t{done} * 4, dst + std::ptrdiff_t{done} * 4, count - done);
}

}  // namespace iu
