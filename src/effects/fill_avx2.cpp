// AVX2 fill kernels, eight pixels per vector; shape-fill leftovers by the scalar kernel.
#include <cstddef>

#include "base/simd_avx2.h"
#include "effects/fill_p.h"

namespace iu {

using namespace avx2;

void FillRow32_AVX2(std::uint8_t* dst, int count, std::uint32_t value) {
  if (count < 8) {
    FillRow32_Scalar(dst, count, value);
    return;
  }
  // Unaligned first and last vectors, aligned ones between: the fill repeats
  // every four bytes, so an aligned vector holds the word rotated by how far
  // its address lies past a pixel boundary. Overlapping stores write the
  // same bytes.
  std::uint8_t* end = dst + std::size_t(count) * 4;
  Store256(dst, _mm256_set1_epi32(static_cast<int>(value)));
  Store256(end - 32, _mm256_set1_epi32(static_cast<int>(value)));
  std::uint8_t* p = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(dst) + 32) & ~std::uintptr_t{31});
  const unsigned shift = 8 * static_cast<unsigned>((p - dst) & 3);
  const std::uint32_t rotated = shift ? (value >> shift) | (value << (32 - shift)) : value;
  const __m256i v = _mm256_set1_epi32(static_cast<int>(rotated));
  for (; p + 128 <= end; p += 128) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 32), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 64), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p + 96), v);
  }
  for (; p + 32 <= end; p += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

void FillShapeRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value, std::uint32_t key,
                         int low, int high) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  const __m256i colorMask = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  const __m256i lo = _mm256_set1_epi32(low - 1), hi = _mm256_set1_epi32(high + 1);
  int i = 0;
  for (; i + 8 <= count; i += 8, src += 32, dst += 32) {
    const __m256i s = Load256(src);
    const __m256i d = Load256(dst);
    const __m256i a = _mm256_srli_epi32(s, 24);
    const __m256i isKey = _mm256_cmpeq_epi32(_mm256_and_si256(s, colorMask), k);
    const __m256i inRange = _mm256_and_si256(_mm256_cmpgt_epi32(a, lo), _mm256_cmpgt_epi32(hi, a));
    const __m256i paint = _mm256_andnot_si256(isKey, inRange);
    Store256(dst, Select(paint, v, d));
  }
  FillShapeRow32_Scalar(src, dst, count - i, value, key, low, high);
}

}  // namespace iu
