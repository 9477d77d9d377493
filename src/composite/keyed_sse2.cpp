#include "composite/keyed_p.h"
#include "composite/simd_sse2_p.h"

namespace iu {
namespace {

using namespace sse2;

// `mask` is the source itself for the keyed kernels (kMasked false).
template <bool kMasked>
void BlendKeyed(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask, std::uint32_t key,
                std::uint8_t alpha) {
  const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000));
  const __m128i keyWord = _mm_set1_epi32(static_cast<int>(key));
  const __m128i alphaWord = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = Load128(src + i * 4);
    const __m128i d = Load128(dst + i * 4);
    const __m128i m = kMasked ? Load128(mask + i * 4) : s;
    const __m128i isKey = _mm_cmpeq_epi32(_mm_and_si128(m, colourBits), keyWord);
    // Weight 0 (alpha 0) skips the pixel too; the weight fills both lanes of a pixel.
    __m128i weights;
    const __m128i colour = BlendColour4(s, d, &weights);
    const __m128i isClear = _mm_cmpeq_epi16(weights, _mm_setzero_si128());
    const __m128i blended = _mm_or_si128(_mm_andnot_si128(alphaBits, colour), alphaWord);
    Store128(dst + i * 4, Select(_mm_or_si128(isKey, isClear), d, blended));
  }
  if (kMasked)
    MaskedBlendRow32to32_Scalar(src + i * 4, dst + i * 4, count - i, mask + i * 4, key, alpha);
  else
    KeyedBlendRow32to32_Scalar(src + i * 4, dst + i * 4, count - i, key, alpha);
}

template <bool kMasked>
void CopyKeyed(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask, std::uint32_t key) {
  const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
  const __m128i keyWord = _mm_set1_epi32(static_cast<int>(key));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = Load128(src + i * 4);
    const __m128i d = Load128(dst + i * 4);
    const __m128i m = kMasked ? Load128(mask + i * 4) : s;
    const __m128i isKey = _mm_cmpeq_epi32(_mm_and_si128(m, colourBits), keyWord);
    Store128(dst + i * 4, Select(isKey, d, s));
  }
  if (kMasked)
    MaskedCopyRow32_Scalar(src + i * 4, dst + i * 4, count - i, mask + i * 4, key);
  else
    KeyedCopyRow32_Scalar(src + i * 4, dst + i * 4, count - i, key);
}

}  // namespace

void KeyedBlendRow32to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key,
                              std::uint8_t alpha) {
  BlendKeyed<false>(src, dst, count, src, key, alpha);
}
void MaskedBlendRow32to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                               std::uint32_t key, std::uint8_t alpha) {
  BlendKeyed<true>(src, dst, count, mask, key, alpha);
}
void KeyedCopyRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key) {
  CopyKeyed<false>(src, dst, count, src, key);
}
void MaskedCopyRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                          std::uint32_t key) {
  CopyKeyed<true>(src, dst, count, mask, key);
}

}  // namespace iu
