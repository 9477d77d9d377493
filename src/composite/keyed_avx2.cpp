#include "base/simd_avx2.h"
#include "composite/alpha_composite_p.h"
#include "composite/keyed_p.h"

namespace iu {
namespace {

using namespace avx2;

// With a mask there are three streams to read, more than the hardware
// prefetcher keeps ahead of in the blend loop; asking for each line 2 KiB
// ahead saves about a tenth on frames larger than the cache, and 4 KiB ahead
// on runs from memory (kLongRunPixels) about a twentieth more. Only
// addresses inside the row are named.
constexpr int kPrefetchPixels = 512;
constexpr int kMaskedLongRunPrefetchPixels = 1024;

template <int kAhead = kPrefetchPixels>
inline void PrefetchAhead(const std::uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p + kAhead * 4), _MM_HINT_T0);
}

// `mask` is the source itself for the keyed kernels (kMasked false).
template <bool kMasked>
void BlendKeyed(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask, std::uint32_t key,
                std::uint8_t alpha) {
  __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
  __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  const __m256i keyWord = _mm256_set1_epi32(static_cast<int>(key));
  const __m256i alphaWord = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  // Held in registers: short of them in this loop, GCC otherwise builds the
  // two again in every block, which costs about a seventh on random alpha.
  KeepInRegister(colourBits), KeepInRegister(alphaBits);
  const auto isKey = [&](int i, __m256i s) {
    const __m256i m = kMasked ? Load256(mask + i * 4) : s;
    return _mm256_cmpeq_epi32(_mm256_and_si256(m, colourBits), keyWord);
  };
  const auto blend = [&](int i, __m256i s) {
    const __m256i d = Load256(dst + i * 4);
    const __m256i key = isKey(i, s);
    // Weight 0 (alpha 0) skips the pixel too; the weight fills both lanes of a pixel.
    __m256i weights;
    const __m256i colour = BlendColour8(s, d, &weights);
    const __m256i isClear = _mm256_cmpeq_epi16(weights, _mm256_setzero_si256());
    const __m256i blended = _mm256_blendv_epi8(colour, alphaWord, alphaBits);
    Store256(dst + i * 4, _mm256_blendv_epi8(blended, d, _mm256_or_si256(key, isClear)));
  };
  // Eight pixels by their alphas: mixed ones are blended, all 0 writes
  // nothing, all 255 copies the colours of the pixels that are not the key.
  const auto byAlphas = [&](int i, __m256i s) {
    if (_mm256_testnzc_si256(s, alphaBits))
      blend(i, s);
    else if (!_mm256_testz_si256(s, alphaBits))
      Store256(dst + i * 4,
               _mm256_blendv_epi8(_mm256_blendv_epi8(s, alphaWord, alphaBits), Load256(dst + i * 4), isKey(i, s)));
  };
  // As the plain blend: one test of the first eight alphas sends blocks that
  // start mixed (all of them on random alpha) to the arithmetic.
  const auto block = [&](int i) {
    const __m256i s0 = Load256(src + i * 4), s1 = Load256(src + i * 4 + 32);
    if (_mm256_testnzc_si256(s0, alphaBits)) {
      blend(i, s0);
      blend(i + 8, s1);
    } else {
      byAlphas(i, s0);
      byAlphas(i + 8, s1);
    }
  };
  int i = 0;
  if (kMasked) {
    if (count >= kLongRunPixels) {
      for (; i + 16 + kMaskedLongRunPrefetchPixels <= count; i += 16) {
        PrefetchAhead<kMaskedLongRunPrefetchPixels>(src + i * 4);
        PrefetchAhead<kMaskedLongRunPrefetchPixels>(mask + i * 4);
        PrefetchAhead<kMaskedLongRunPrefetchPixels>(dst + i * 4);
        block(i);
      }
    }
    for (; i + 16 + kPrefetchPixels <= count; i += 16) {
      PrefetchAhead(src + i * 4), PrefetchAhead(mask + i * 4), PrefetchAhead(dst + i * 4);
      block(i);
    }
  } else if (count >= kLongRunPixels) {
    // Two streams: as the plain blend, only on runs the caches do not hold.
    for (; i + 16 + kLongRunPrefetchPixels <= count; i += 16) {
      PrefetchAhead<kLongRunPrefetchPixels>(src + i * 4), PrefetchAhead<kLongRunPrefetchPixels>(dst + i * 4);
      block(i);
    }
  }
  for (; i + 16 <= count; i += 16) block(i);
  if (i + 8 <= count) {
    byAlphas(i, Load256(src + i * 4));
    i += 8;
  }
  if (kMasked)
    MaskedBlendRow32to32_Scalar(src + i * 4, dst + i * 4, count - i, mask + i * 4, key, alpha);
  else
    KeyedBlendRow32to32_Scalar(src + i * 4, dst + i * 4, count - i, key, alpha);
}

template <bool kMasked>
void CopyKeyed(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask, std::uint32_t key) {
  const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i keyWord = _mm256_set1_epi32(static_cast<int>(key));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = Load256(src + i * 4);
    const __m256i d = Load256(dst + i * 4);
    const __m256i m = kMasked ? Load256(mask + i * 4) : s;
    const __m256i isKey = _mm256_cmpeq_epi32(_mm256_and_si256(m, colourBits), keyWord);
    Store256(dst + i * 4, _mm256_blendv_epi8(s, d, isKey));
  }
  if (kMasked)
    MaskedCopyRow32_Scalar(src + i * 4, dst + i * 4, count - i, mask + i * 4, key);
  else
    KeyedCopyRow32_Scalar(src + i * 4, dst + i * 4, count - i, key);
}

}  // namespace

void KeyedBlendRow32to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key,
                              std::uint8_t alpha) {
  BlendKeyed<false>(src, dst, count, src, key, alpha);
}
void MaskedBlendRow32to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                               std::uint32_t key, std::uint8_t alpha) {
  BlendKeyed<true>(src, dst, count, mask, key, alpha);
}
void KeyedCopyRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key) {
  CopyKeyed<false>(src, dst, count, src, key);
}
void MaskedCopyRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                          std::uint32_t key) {
  CopyKeyed<true>(src, dst, count, mask, key);
}

}  // namespace iu
