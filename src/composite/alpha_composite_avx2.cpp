#include "base/simd_avx2.h"
#include "composite/alpha_composite_p.h"

namespace iu {

using namespace avx2;

void BlendRow32to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = Load256(src + i * 4);
    const __m256i d = Load256(dst + i * 4);
    Store256(dst + i * 4, _mm256_or_si256(BlendColour8(s, d), opaque));
  }
  BlendRow32to32_Scalar(src + i * 4, dst + i * 4, count - i);
}

void BlendRow32to24_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = Load256(src + i * 4);
    const __m256i d = Load24x8(dst + i * 3);
    Store24x8(dst + i * 3, BlendColour8(s, d));
  }
  BlendRow32to24_Scalar(src + i * 4, dst + i * 3, count - i);
}

void CopyRow24to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 8 <= count; i += 8) Store256(dst + i * 4, _mm256_or_si256(Load24x8(src + i * 3), opaque));
  CopyRow24to32_Scalar(src + i * 3, dst + i * 4, count - i);
}

}  // namespace iu
