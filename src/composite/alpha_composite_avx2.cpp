#include "base/simd_avx2.h"
#include "composite/alpha_composite_p.h"

namespace iu {

using namespace avx2;

namespace {

// Eight pixels: blended, or, where every alpha is 0, the destination made
// opaque, or, where every alpha is 255, the source (read no destination).
inline void Blend8(__m256i s, std::uint8_t* dst, __m256i opaque) {
  if (_mm256_testnzc_si256(s, opaque))
    Store256(dst, _mm256_or_si256(BlendColour8(s, Load256(dst)), opaque));
  else if (_mm256_testz_si256(s, opaque))
    Store256(dst, _mm256_or_si256(Load256(dst), opaque));
  else
    Store256(dst, s);
}

// Sixteen pixels per step from the start of the run, as many whole steps as
// `count` allows; returns the pixels done. One test of the first eight
// alphas sends blocks that start with mixed alphas (all of them on random
// alpha) straight to the arithmetic; the others, typical of runs of clear or
// opaque pixels, take each half by its own alphas. With kAhead, each step
// first asks for the lines kAhead pixels on, which the caller keeps inside
// the run. A loop from zero keeps its trip count known to the compiler.
template <int kAhead>
int BlendBlocks32to32(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    if constexpr (kAhead > 0) {
      _mm_prefetch(reinterpret_cast<const char*>(src + (i + kAhead) * 4), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(dst + (i + kAhead) * 4), _MM_HINT_T0);
    }
    const __m256i s0 = Load256(src + i * 4), s1 = Load256(src + i * 4 + 32);
    if (!_mm256_testnzc_si256(s0, opaque)) {
      Blend8(s0, dst + i * 4, opaque);
      Blend8(s1, dst + i * 4 + 32, opaque);
      continue;
    }
    const __m256i d0 = Load256(dst + i * 4), d1 = Load256(dst + i * 4 + 32);
    Store256(dst + i * 4, _mm256_or_si256(BlendColour8(s0, d0), opaque));
    Store256(dst + i * 4 + 32, _mm256_or_si256(BlendColour8(s1, d1), opaque));
  }
  return i;
}

}  // namespace

void BlendRow32to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  int i = 0;
  if (count >= kLongRunPixels) i = BlendBlocks32to32<kLongRunPrefetchPixels>(src, dst, count - kLongRunPrefetchPixels);
  i += BlendBlocks32to32<0>(src + i * 4, dst + i * 4, count - i);
  if (i + 8 <= count) {
    Blend8(Load256(src + i * 4), dst + i * 4, opaque);
    i += 8;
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
