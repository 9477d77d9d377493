// The SSE2 vocabulary of the kernels: loads and stores named by their width,
// selects, all-lanes tests, 24-bit pixel packing and the blend step. Included
// only by *_sse2.cpp files. Its helpers live in namespace iu::sse2 and the
// AVX2 ones in iu::avx2, so that no inline function is ever compiled for two
// instruction sets under one name (the linker would keep either copy).
#ifndef IU_BASE_SIMD_SSE2_H
#define IU_BASE_SIMD_SSE2_H

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace iu::sse2 {

// ---- loads and stores, unaligned ----------------------------------------

// One 32-bit word, as an integer.
inline std::int32_t Word(const void* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// One 32-bit word into lane 0, the other lanes 0.
inline __m128i Load32(const void* p) {
  return _mm_cvtsi32_si128(Word(p));
}
// 8 bytes into the low half, the high half 0.
inline __m128i Load64(const void* p) {
  return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void Store64(void* p, __m128i v) {
  _mm_storel_epi64(static_cast<__m128i*>(p), v);
}
// 12 bytes (four 24-bit pixels) into the low 12 bytes, reading nothing
// beyond them.
inline __m128i Load96(const void* p) {
  return _mm_unpacklo_epi64(Load64(p), Load32(static_cast<const std::uint8_t*>(p) + 8));
}
inline void Store96(void* p, __m128i v) {
  Store64(p, v);
  const std::int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
  std::memcpy(static_cast<std::uint8_t*>(p) + 8, &tail, 4);
}
inline __m128i Load128(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store128(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Keeps `v` in a register from here on. Short of registers (the 32-bit
// target has eight), GCC otherwise reads a loaded vector again from memory
// at each use, which slows the blend loops by about a sixth.
inline void KeepInRegister(__m128i& v) {
  asm("" : "+x"(v));
}

// ---- masks ----------------------------------------------------------------

// Bytes of `ifSet` where `mask` bytes are 0xFF, of `ifZero` where they are 0.
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifZero) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifZero));
}

// Whether every byte of `mask` is 0xFF, and whether any is (masks from
// comparisons: each byte 0 or 0xFF).
inline bool AllSet(__m128i mask) {
  return _mm_movemask_epi8(mask) == 0xFFFF;
}
inline bool AnySet(__m128i mask) {
  return _mm_movemask_epi8(mask) != 0;
}

// Whether every 16-bit lane of `v` equals `value`.
inline bool AllLanes16(__m128i v, short value) {
  return AllSet(_mm_cmpeq_epi16(v, _mm_set1_epi16(value)));
}

// The operations above as a type, for the templates that family headers
// share between the instruction sets.
struct Ops {
  using Vec = __m128i;
  static Vec Select(Vec mask, Vec ifSet, Vec ifZero) { return sse2::Select(mask, ifSet, ifZero); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }  // ~a & b
  // Per 32-bit pixel: the colour bytes of `colour`, the alpha byte of `alpha`.
  static Vec WithAlpha(Vec colour, Vec alpha) {
    return _mm_or_si128(_mm_and_si128(colour, _mm_set1_epi32(0x00FFFFFF)),
                        _mm_and_si128(alpha, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
  }
};

// ---- 24-bit pixels ----------------------------------------------------------

// Four packed 24-bit pixels (bytes 0 ... 11) spread to 32-bit lanes; the
// fourth byte of each lane is 0.
inline __m128i Expand24(__m128i x) {
  const __m128i m0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
  const __m128i m1 = _mm_setr_epi32(0, 0x00FFFFFF, 0, 0);
  const __m128i m2 = _mm_setr_epi32(0, 0, 0x00FFFFFF, 0);
  const __m128i m3 = _mm_setr_epi32(0, 0, 0, 0x00FFFFFF);
  const __m128i lo = _mm_or_si128(_mm_and_si128(x, m0), _mm_and_si128(_mm_slli_si128(x, 1), m1));
  const __m128i hi = _mm_or_si128(_mm_and_si128(_mm_slli_si128(x, 2), m2), _mm_and_si128(_mm_slli_si128(x, 3), m3));
  return _mm_or_si128(lo, hi);
}

// The inverse: the low three bytes of each 32-bit lane packed into bytes 0 ... 11.
inline __m128i Pack24(__m128i v) {
  const __m128i m0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
  const __m128i m1 = _mm_setr_epi32(static_cast<int>(0xFF000000), 0x0000FFFF, 0, 0);
  const __m128i m2 = _mm_setr_epi32(0, static_cast<int>(0xFFFF0000), 0x000000FF, 0);
  const __m128i m3 = _mm_setr_epi32(0, 0, static_cast<int>(0xFFFFFF00), 0);
  const __m128i lo = _mm_or_si128(_mm_and_si128(v, m0), _mm_and_si128(_mm_srli_si128(v, 1), m1));
  const __m128i hi = _mm_or_si128(_mm_and_si128(_mm_srli_si128(v, 2), m2), _mm_and_si128(_mm_srli_si128(v, 3), m3));
  return _mm_or_si128(lo, hi);
}

// ---- the blend step (straight alpha) ----------------------------------------

// Blend weights (alpha + 1) & ~1 of four pixels, each in both 16-bit lanes
// of its pixel.
inline __m128i Weights4(__m128i s) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i notOne = _mm_set1_epi16(~1);
  // Lane 1 of each pixel holds alpha; it goes to both lanes.
  const __m128i a = _mm_srli_epi16(s, 8);
  return _mm_and_si128(_mm_add_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5), one), notOne);
}

// The alphas of eight pixels (s0: pixels 0 ... 3, s1: 4 ... 7), one per
// 16-bit lane.
inline __m128i Alphas8(__m128i s0, __m128i s1) {
  return _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
}

// Their blend weights, each pixel's in both lanes of the pixel: pixels
// 0 ... 3 in `w0`, 4 ... 7 in `w1`. One weight computation serves eight
// pixels, and the unpacks replace two shuffles per four.
inline void Weights8(__m128i alphas, __m128i* w0, __m128i* w1) {
  const __m128i a = _mm_and_si128(_mm_add_epi16(alphas, _mm_set1_epi16(1)), _mm_set1_epi16(~1));
  *w0 = _mm_unpacklo_epi16(a, a);
  *w1 = _mm_unpackhi_epi16(a, a);
}

// Four 32-bit pixels: the colour of d moved toward s by the weights `w`
// (Weights4 or Weights8), exactly as BlendChannel. In 16-bit lanes
// (low byte, high byte) = (blue, green) and (red, alpha):
// - mo = w * (s_high - d_high), wrapping: its high byte is the high
//   channel's delta, its low byte what the high channel adds to the high
//   byte of the whole-lane product;
// - me = w * (whole lane difference): its high byte is the low channel's
//   delta plus that low byte of mo;
// - (me >> 8) - mo, bytewise, is the low delta in the low byte and minus the
//   high delta in the high byte. Xor 0xFF turns the latter into delta - 1,
//   and the 1 goes onto d's high byte, so one byte add finishes both.
// The alpha bytes of the result are unspecified; callers set them.
inline __m128i BlendColour4(__m128i s, __m128i d, __m128i w) {
  const __m128i highBytes = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i mo = _mm_mullo_epi16(_mm_sub_epi16(_mm_srli_epi16(s, 8), _mm_srli_epi16(d, 8)), w);
  const __m128i me = _mm_mullo_epi16(_mm_sub_epi16(s, d), w);
  const __m128i delta = _mm_xor_si128(_mm_sub_epi8(_mm_srli_epi16(me, 8), mo), highBytes);
  return _mm_add_epi8(delta, _mm_sub_epi8(d, highBytes));
}

}  // namespace iu::sse2

#endif  // IU_BASE_SIMD_SSE2_H
