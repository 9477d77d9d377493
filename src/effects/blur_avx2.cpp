// AVX2 box-blur kernels (the arithmetic of blur_sse2.cpp with two pixels or
// four double-precision channels per vector); leftover pixels by the scalar
// kernels. The slide is the SSE2 kernel's: its widening of bytes, not the
// vector width, limits it.
#include "base/simd_avx2.h"
#include "effects/blur_p.h"

namespace iu {

using namespace avx2;

namespace {

inline __m128i Mean(const std::uint32_t* prefix, const BoxWindows& w, int i) {
  const __m128i* p = reinterpret_cast<const __m128i*>(prefix);
  const __m128i sum = _mm_sub_epi32(Load128(p + w.hi[i]), Load128(p + w.lo[i]));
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
    Store128(dst, _mm_packus_epi16(q01, q23));
  }
  BoxWindows rest = w;
  rest.lo += i, rest.hi += i, rest.colCount += i, rest.colWeight += i;
  BoxMeanRow32_Scalar(prefix, dst, count - i, rest);
}

void BoxMeanRun32_AVX2(const std::uint32_t* prefix, std::uint8_t* dst, int count, int window, std::uint32_t n,
                       float weight) {
  const __m256 w = _mm256_set1_ps(weight);
  // Pixels i and i + 1.
  const auto mean = [&](int i) {
    const __m256i* start = reinterpret_cast<const __m256i*>(prefix + std::ptrdiff_t{i} * 4);
    const __m256i* end = reinterpret_cast<const __m256i*>(prefix + (std::ptrdiff_t{i} + window) * 4);
    const __m256i sum = _mm256_sub_epi32(Load256(end), Load256(start));
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), w));
  };
  // The packs interleave the halves: pixels 0 2 4 6 | 1 3 5 7 back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + 8 <= count; i += 8, dst += 32) {
    const __m256i q0 = _mm256_packs_epi32(mean(i), mean(i + 2)), q1 = _mm256_packs_epi32(mean(i + 4), mean(i + 6));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(q0, q1), order);
    Store256(dst, bytes);
  }
  BoxMeanRun32_Scalar(prefix + std::ptrdiff_t{i} * 4, dst, count - i, window, n, weight);
}

}  // namespace iu
