/*
 * Blends or copies a row of 32-bit pixels with SSE2, leaving the destination as it is wherever the
 * key colour is found. One template blends by source alpha and another copies whole pixels; the
 * exported functions only choose whether the key is looked for in the source or in a separate
 * mask. Full blocks are done here and the last pixels, at most three, go to the scalar versions.
 */
#include "base/simd_sse2.h"
#include "composite/keyed_p.h"

namespace iu {
namespace {

using namespace sse2;

// `mask` is the source itself for the keyed kernels (kMasked false). A key
// pixel gets weight 0, as a clear one has: the blend then returns d's bytes
// unchanged, and only the alpha byte of the other pixels needs setting.
// Eight pixels per step share one weight computation; a block whose alphas
// are all 0 is left alone and one whose alphas are all 255 copies colours.
template <bool kMasked>
void BlendKeyed(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask, std::uint32_t key,
                std::uint8_t alpha) {
  const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000));
  const __m128i keyWord = _mm_set1_epi32(static_cast<int>(key));
  const __m128i alphaWord = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  const auto isKey = [&](int i, __m128i s) {
    const __m128i m = kMasked ? Load128(mask + i * 4) : s;
    // The top byte is cleared first, so a key matches whatever the pixel's alpha; `key` itself
    // must have a zero top byte or nothing can match.
    return _mm_cmpeq_epi32(_mm_and_si128(m, colourBits), keyWord);
  };
  const auto blend = [&](int i, __m128i s, __m128i w) {
    __m128i d = Load128(dst + i * 4);
    KeepInRegister(d);
    w = _mm_andnot_si128(isKey(i, s), w);
    const __m128i colour = BlendColour4(s, d, w);
    // A non-zero weight marks a pixel that was blended: its alpha byte becomes `alpha`, while key
    // and clear pixels keep the destination's. This needs the weight in the upper 16-bit lane of
    // each pixel.
    const __m128i setAlpha = _mm_andnot_si128(_mm_cmpeq_epi16(w, _mm_setzero_si128()), alphaBits);
    Store128(dst + i * 4, _mm_or_si128(_mm_andnot_si128(setAlpha, colour), _mm_and_si128(setAlpha, alphaWord)));
  };
  const auto copy = [&](int i, __m128i s) {
    const __m128i d = Load128(dst + i * 4);
    // Alpha 255 gives weight 256, and d + (((s - d) * 256) >> 8) is s, so no multiplication is
    // needed.
    Store128(dst + i * 4, Select(isKey(i, s), d, _mm_or_si128(_mm_and_si128(s, colourBits), alphaWord)));
  };
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i s0 = Load128(src + i * 4), s1 = Load128(src + i * 4 + 16);
    KeepInRegister(s0), KeepInRegister(s1);
    const __m128i alphas = Alphas8(s0, s1);
    const int top = _mm_movemask_epi8(alphas);  // bit 2j set: alpha of pixel j >= 128
    // `top` only tells alphas below 128 from the rest, so the exact lane comparison must follow;
    // mixed blocks skip it.
    if (top == 0 && AllLanes16(alphas, 0)) continue;
    if (top == 0x5555 && AllLanes16(alphas, 255)) {
      copy(i, s0), copy(i + 4, s1);
      continue;
    }
    __m128i w0, w1;
    Weights8(alphas, &w0, &w1);
    blend(i, s0, w0), blend(i + 4, s1, w1);
  }
  // At most seven pixels are left: a count of 15 runs 8 + 4 here and leaves 3 to the scalar code.
  if (i + 4 <= count) {
    const __m128i s = Load128(src + i * 4);
    blend(i, s, Weights4(s));
    i += 4;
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
    // The store writes all 16 bytes, so key pixels are kept by writing back the bytes read here.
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
