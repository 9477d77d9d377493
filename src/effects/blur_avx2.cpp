// AVX2 box-blur kernels (the arithmetic of blur_sse2.cpp, four channels of a
// pixel per vector); leftover pixels by the scalar kernels.
#include <immintrin.h>

#include "effects/blur_p.h"

namespace iu {

void SlideColumnSums32_AVX2(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* sums, int count) {
  int i = 0;
  for (; i + 2 <= count; i += 2, add += 8, sub += 8, sums += 8) {
    const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(add)));
    const __m256i s = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sub)));
    __m256i* out = reinterpret_cast<__m256i*>(sums);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_sub_epi32(a, s)));
  }
  SlideColumnSums32_Scalar(add, sub, sums, count - i);
}

namespace {

inline __m128i Mean(const std::uint32_t* prefix, const BoxWindows& w, int i) {
  const __m128i* p = reinterpret_cast<const __m128i*>(prefix);
  const __m128i sum = _mm_sub_epi32(_mm_loadu_si128(p + w.hi[i]), _mm_loadu_si128(p + w.lo[i]));
  const __m256d m = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(sum), _mm256_set1_pd(0.5)),
                                  _mm256_set1_pd(w.colWeight[i] * w.rowWeight));
  return _mm256_cvttpd_epi32(m);
}

}  // namespace

void BoxMeanRow32_AVX2(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w) {
  int i = 0;
  for (; i + 4 <= count; i += 4, dst += 16) {
    const __m128i q01 = _mm_packs_epi32(Mean(prefix, w, i), Mean(prefix, w, i + 1));
    const __m128i q23 = _mm_packs_epi32(Mean(prefix, w, i + 2), Mean(prefix, w, i + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(q01, q23));
  }
  BoxWindows rest = w;
  rest.lo += i, rest.hi += i, rest.colCount += i, rest.colWeight += i;
  BoxMeanRow32_Scalar(prefix, dst, count - i, rest);
}

}  // namespace iu
