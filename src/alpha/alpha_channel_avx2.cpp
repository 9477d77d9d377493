#include <immintrin.h>

#include "alpha/alpha_channel_p.h"

namespace iu {

void SetAlphaRow32_AVX2(std::uint8_t* row, int count, std::uint8_t alpha) {
  const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alphaWord = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i * 4);
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p), colourBits), alphaWord));
  }
  SetAlphaRow32_Scalar(row + i * 4, count - i, alpha);
}

void InvertAlphaRow32_AVX2(std::uint8_t* row, int count) {
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i * 4);
    _mm256_storeu_si256(p, _mm256_xor_si256(_mm256_loadu_si256(p), alphaBits));
  }
  InvertAlphaRow32_Scalar(row + i * 4, count - i);
}

}  // namespace iu
