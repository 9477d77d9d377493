#include "composite/alpha_composite_p.h"
#include "composite/simd_sse2_p.h"

namespace iu {

using namespace sse2;

// Two vectors per step: the blend is bound by its vector instructions, and
// the loop's own instructions are worth halving.
void BlendRow32to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i s0 = Load128(src + i * 4), d0 = Load128(dst + i * 4);
    Store128(dst + i * 4, _mm_or_si128(BlendColour4(s0, d0), opaque));
    const __m128i s1 = Load128(src + i * 4 + 16), d1 = Load128(dst + i * 4 + 16);
    Store128(dst + i * 4 + 16, _mm_or_si128(BlendColour4(s1, d1), opaque));
  }
  if (i + 4 <= count) {
    Store128(dst + i * 4, _mm_or_si128(BlendColour4(Load128(src + i * 4), Load128(dst + i * 4)), opaque));
    i += 4;
  }
  BlendRow32to32_Scalar(src + i * 4, dst + i * 4, count - i);
}

void BlendRow32to24_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = Load128(src + i * 4);
    const __m128i d = Expand24(Load96(dst + i * 3));
    Store96(dst + i * 3, Pack24(BlendColour4(s, d)));
  }
  BlendRow32to24_Scalar(src + i * 4, dst + i * 3, count - i);
}

void CopyRow24to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 4 <= count; i += 4) Store128(dst + i * 4, _mm_or_si128(Expand24(Load96(src + i * 3)), opaque));
  CopyRow24to32_Scalar(src + i * 3, dst + i * 4, count - i);
}

}  // namespace iu
