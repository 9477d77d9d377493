// SSE2 building blocks shared by the compositing kernels. Included only by
// the *_sse2.cpp files, which alone are compiled for SSE2.
#ifndef IU_COMPOSITE_SIMD_SSE2_P_H
#define IU_COMPOSITE_SIMD_SSE2_P_H

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace iu::sse2 {

inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Four 32-bit pixels: the colour of d moved toward s by the weight of s's
// alpha, (alpha + 1) & ~1, exactly as BlendChannel. In 16-bit lanes
// (low byte, high byte) = (blue, green) and (red, alpha): the high channel's
// delta is the high byte of a * (s - d) (wrapping); the low channel's is the
// high byte of a * (whole lane difference) minus the high channel's product.
// The alpha bytes of the result are unspecified; callers set them. `weights`
// receives the weight of each pixel in both of its 16-bit lanes.
inline __m128i BlendColour4(__m128i s, __m128i d, __m128i* weights = nullptr) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i notOne = _mm_set1_epi16(~1);
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i highBytes = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i sHigh = _mm_srli_epi16(s, 8);
  // Lane 1 of each pixel holds alpha; its weight goes to both lanes.
  __m128i a = _mm_and_si128(_mm_add_epi16(sHigh, one), notOne);
  a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5);
  const __m128i mo = _mm_mullo_epi16(_mm_sub_epi16(sHigh, _mm_srli_epi16(d, 8)), a);
  const __m128i me = _mm_mullo_epi16(_mm_sub_epi16(s, d), a);
  const __m128i even = _mm_and_si128(_mm_sub_epi8(_mm_srli_epi16(me, 8), mo), lowBytes);
  if (weights) *weights = a;
  return _mm_add_epi8(d, _mm_or_si128(even, _mm_and_si128(mo, highBytes)));
}

// Bytes of `ifZero` where `mask` bytes are 0, of `ifSet` where they are 0xFF.
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifZero) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifZero));
}

// 12 bytes (four 24-bit pixels) into the low 12 bytes of a register,
// reading nothing beyond them.
inline __m128i Load96(const std::uint8_t* p) {
  std::int32_t tail;
  std::memcpy(&tail, p + 8, 4);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(tail));
}
inline void Store96(std::uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const std::int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
  std::memcpy(p + 8, &tail, 4);
}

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

}  // namespace iu::sse2

#endif  // IU_COMPOSITE_SIMD_SSE2_P_H
