#include <emmintrin.h>

#include "alpha/alpha_channel_p.h"

namespace iu {

void SetAlphaRow32_SSE2(std::uint8_t* row, int count, std::uint8_t alpha) {
  const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alphaWord = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i * 4);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), colourBits), alphaWord));
  }
  SetAlphaRow32_Scalar(row + i * 4, count - i, alpha);
}

void InvertAlphaRow32_SSE2(std::uint8_t* row, int count) {
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i * 4);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), alphaBits));
  }
  InvertAlphaRow32_Scalar(row + i * 4, count - i);
}

}  // namespace iu
