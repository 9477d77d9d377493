// The AVX2 vocabulary of the kernels, as simd_sse2.h: loads and stores named
// by their width, selects, all-lanes tests, 24-bit pixel packing and the
// blend step. Included only by *_avx2.cpp files, which never include
// simd_sse2.h: its inline helpers would be compiled for AVX2 here under the
// names the SSE2 files use.
#ifndef IU_BASE_SIMD_AVX2_H
#define IU_BASE_SIMD_AVX2_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace iu::avx2 {

// ---- loads and stores, unaligned ----------------------------------------

// One 32-bit word, as an integer.
inline std::int32_t Word(const void* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline __m128i Load64(const void* p) {
  return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline void Store64(void* p, __m128i v) {
  _mm_storel_epi64(static_cast<__m128i*>(p), v);
}
inline __m128i Load128(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store128(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m256i Load256(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store256(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Keeps `v` in a register from here on: a load so marked is not folded into
// the instruction that uses it (a permute that reads its table from memory
// runs at half the rate on some processors).
inline void KeepInRegister(__m256i& v) {
  asm("" : "+x"(v));
}

// ---- masks ----------------------------------------------------------------

// Bytes of `ifSet` where `mask` bytes have their top bit set, of `ifZero`
// elsewhere (masks from comparisons: each byte 0 or 0xFF).
inline __m256i Select(__m256i mask, __m256i ifSet, __m256i ifZero) {
  return _mm256_blendv_epi8(ifZero, ifSet, mask);
}

// Whether every byte of `mask` is 0xFF, and whether any is.
inline bool AllSet(__m256i mask) {
  return _mm256_movemask_epi8(mask) == -1;
}
inline bool AnySet(__m256i mask) {
  return !_mm256_testz_si256(mask, mask);
}

// The operations above as a type, for the templates that family headers
// share between the instruction sets.
struct Ops {
  using Vec = __m256i;
  static Vec Select(Vec mask, Vec ifSet, Vec ifZero) { return avx2::Select(mask, ifSet, ifZero); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  // Per 32-bit pixel: the colour bytes of `colour`, the alpha byte of `alpha`.
  static Vec WithAlpha(Vec colour, Vec alpha) {
    return _mm256_blendv_epi8(colour, alpha, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  }
};

// ---- 24-bit pixels ----------------------------------------------------------

// Eight packed 24-bit pixels (24 bytes) spread to 32-bit lanes with fourth
// byte 0, reading nothing beyond the 24 bytes.
inline __m256i Load24x8(const void* p) {
  const __m128i lo = Load128(p);
  const __m128i hi = Load128(static_cast<const std::uint8_t*>(p) + 8);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
}

// The inverse: the low three bytes of each lane stored as 24 packed bytes.
inline void Store24x8(void* p, __m256i v) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  Store128(p, _mm256_castsi256_si128(packed));
  Store64(static_cast<std::uint8_t*>(p) + 16, _mm256_extracti128_si256(packed, 1));
}

// ---- the blend step (straight alpha) ----------------------------------------

// Eight 32-bit pixels: the colour of d moved toward s by the weight of s's
// alpha, exactly as BlendChannel (see BlendColour4 in simd_sse2.h for the
// lane arithmetic). The alpha bytes of the result are unspecified. `weights`
// receives the weight of each pixel in both of its 16-bit lanes.
inline __m256i BlendColour8(__m256i s, __m256i d, __m256i* weights = nullptr) {
  const __m256i alphaToLanes = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                                3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i notOne = _mm256_set1_epi16(~1);
  const __m256i highBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i a = _mm256_and_si256(_mm256_add_epi16(_mm256_shuffle_epi8(s, alphaToLanes), one), notOne);
  const __m256i me = _mm256_mullo_epi16(_mm256_sub_epi16(s, d), a);
  const __m256i mo = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_srli_epi16(s, 8), _mm256_srli_epi16(d, 8)), a);
  const __m256i even = _mm256_sub_epi8(_mm256_srli_epi16(me, 8), mo);
  if (weights) *weights = a;
  return _mm256_add_epi8(d, _mm256_blendv_epi8(even, mo, highBytes));
}

}  // namespace iu::avx2

#endif  // IU_BASE_SIMD_AVX2_H
