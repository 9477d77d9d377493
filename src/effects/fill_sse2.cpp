// SSE2 fill kernels: four pixels per step, the leftover by the scalar kernel.
#include <emmintrin.h>

#include "effects/fill_p.h"

namespace iu {

void FillRow32_SSE2(std::uint8_t* dst, int count, std::uint32_t value) {
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  int i = 0;
  for (; i + 16 <= count; i += 16, dst += 64) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), v);
  }
  for (; i + 4 <= count; i += 4, dst += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  FillRow32_Scalar(dst, count - i, value);
}

void FillShapeRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value, std::uint32_t key,
                         int low, int high) {
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  const __m128i colorMask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  // Alpha (0 ... 255) is compared as a signed 32-bit lane.
  const __m128i lo = _mm_set1_epi32(low - 1), hi = _mm_set1_epi32(high + 1);
  int i = 0;
  for (; i + 4 <= count; i += 4, src += 16, dst += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i isKey = _mm_cmpeq_epi32(_mm_and_si128(s, colorMask), k);
    const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi32(a, lo), _mm_cmplt_epi32(a, hi));
    const __m128i paint = _mm_andnot_si128(isKey, inRange);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(paint, v), _mm_andnot_si128(paint, d)));
  }
  FillShapeRow32_Scalar(src, dst, count - i, value, key, low, high);
}

}  // namespace iu
