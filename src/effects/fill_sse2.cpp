// SSE2 fill kernels, four pixels per vector; shape-fill leftovers by the scalar kernel.
#include <cstddef>

#include "base/simd_sse2.h"
#include "effects/fill_p.h"

namespace iu {

using namespace sse2;

void FillRow32_RepStos(std::uint8_t* dst, int count, std::uint32_t value) {
  std::size_t words = count > 0 ? static_cast<std::size_t>(count) : 0;
  asm volatile("rep stosl" : "+D"(dst), "+c"(words) : "a"(value) : "memory");
}

void FillRow32_SSE2(std::uint8_t* dst, int count, std::uint32_t value) {
  if (count < 4) {
    FillRow32_Scalar(dst, count, value);
    return;
  }
  // Unaligned first and last vectors, aligned ones between: the fill repeats
  // every four bytes, so an aligned vector holds the word rotated by how far
  // its address lies past a pixel boundary. Overlapping stores write the
  // same bytes.
  std::uint8_t* end = dst + std::size_t(count) * 4;
  Store128(dst, _mm_set1_epi32(static_cast<int>(value)));
  Store128(end - 16, _mm_set1_epi32(static_cast<int>(value)));
  std::uint8_t* p = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(dst) + 16) & ~std::uintptr_t{15});
  const unsigned shift = 8 * static_cast<unsigned>((p - dst) & 3);
  const std::uint32_t rotated = shift ? (value >> shift) | (value << (32 - shift)) : value;
  const __m128i v = _mm_set1_epi32(static_cast<int>(rotated));
  for (; p + 64 <= end; p += 64) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), v);
  }
  for (; p + 16 <= end; p += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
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
    const __m128i s = Load128(src);
    const __m128i d = Load128(dst);
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i isKey = _mm_cmpeq_epi32(_mm_and_si128(s, colorMask), k);
    const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi32(a, lo), _mm_cmplt_epi32(a, hi));
    const __m128i paint = _mm_andnot_si128(isKey, inRange);
    Store128(dst, Select(paint, v, d));
  }
  FillShapeRow32_Scalar(src, dst, count - i, value, key, low, high);
}

}  // namespace iu
