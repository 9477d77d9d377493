#include "base/simd_sse2.h"
#include "composite/alpha_composite_p.h"

namespace iu {

using namespace sse2;

// Eight pixels per step share one weight computation. Runs of opaque or
// clear source pixels, common in real images, skip the arithmetic: the top
// bits of the alphas rule out most mixed blocks at the cost of one movemask.
void BlendRow32to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i s0 = Load128(src + i * 4), s1 = Load128(src + i * 4 + 16);
    KeepInRegister(s0), KeepInRegister(s1);
    const __m128i alphas = Alphas8(s0, s1);
    const int top = _mm_movemask_epi8(alphas);  // bit 2j set: alpha of pixel j >= 128
    if (top == 0x5555 && AllLanes16(alphas, 255)) {
      Store128(dst + i * 4, s0), Store128(dst + i * 4 + 16, s1);
      continue;
    }
    if (top == 0 && AllLanes16(alphas, 0)) {
      Store128(dst + i * 4, _mm_or_si128(Load128(dst + i * 4), opaque));
      Store128(dst + i * 4 + 16, _mm_or_si128(Load128(dst + i * 4 + 16), opaque));
      continue;
    }
    __m128i w0, w1;
    Weights8(alphas, &w0, &w1);
    __m128i d = Load128(dst + i * 4);
    KeepInRegister(d);
    Store128(dst + i * 4, _mm_or_si128(BlendColour4(s0, d, w0), opaque));
    d = Load128(dst + i * 4 + 16);
    KeepInRegister(d);
    Store128(dst + i * 4 + 16, _mm_or_si128(BlendColour4(s1, d, w1), opaque));
  }
  if (i + 4 <= count) {
    const __m128i s = Load128(src + i * 4);
    Store128(dst + i * 4, _mm_or_si128(BlendColour4(s, Load128(dst + i * 4), Weights4(s)), opaque));
    i += 4;
  }
  BlendRow32to32_Scalar(src + i * 4, dst + i * 4, count - i);
}

void BlendRow32to24_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = Load128(src + i * 4);
    const __m128i d = Expand24(Load96(dst + i * 3));
    Store96(dst + i * 3, Pack24(BlendColour4(s, d, Weights4(s))));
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
