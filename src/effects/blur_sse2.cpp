// SSE2 box-blur kernels; leftover pixels by the scalar kernels.
//
// The window mean is taken in double precision (see README.md): for window
// sums below 2^31 and counts below 2^31 / 255, (sum + 0.5) * (1 / columns) *
// (1 / rows) truncates to exactly sum / (columns * rows).
#include <emmintrin.h>

#include "effects/blur_p.h"

namespace iu {

void SlideColumnSums32_SSE2(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* sums, int count) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4, add += 16, sub += 16, sums += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub));
    // Byte differences as signed 16-bit values, then sign-extended to 32.
    const __m128i d0 = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(s, zero));
    const __m128i d1 = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(s, zero));
    const __m128i s0 = _mm_srai_epi16(d0, 15), s1 = _mm_srai_epi16(d1, 15);
    __m128i* out = reinterpret_cast<__m128i*>(sums);
    _mm_storeu_si128(out + 0, _mm_add_epi32(_mm_loadu_si128(out + 0), _mm_unpacklo_epi16(d0, s0)));
    _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_unpackhi_epi16(d0, s0)));
    _mm_storeu_si128(out + 2, _mm_add_epi32(_mm_loadu_si128(out + 2), _mm_unpacklo_epi16(d1, s1)));
    _mm_storeu_si128(out + 3, _mm_add_epi32(_mm_loadu_si128(out + 3), _mm_unpackhi_epi16(d1, s1)));
  }
  SlideColumnSums32_Scalar(add, sub, sums, count - i);
}

void PrefixSums32_SSE2(const std::uint32_t* sums, std::uint32_t* prefix, int count) {
  __m128i p = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix), p);
  for (int j = 0; j < count; ++j) {
    p = _mm_add_epi32(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums) + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix) + j + 1, p);
  }
}

namespace {

// The four channel means of pixel i.
inline __m128i Mean(const std::uint32_t* prefix, const BoxWindows& w, int i) {
  const __m128i* p = reinterpret_cast<const __m128i*>(prefix);
  const __m128i sum = _mm_sub_epi32(_mm_loadu_si128(p + w.hi[i]), _mm_loadu_si128(p + w.lo[i]));
  const __m128d half = _mm_set1_pd(0.5), weight = _mm_set1_pd(w.colWeight[i] * w.rowWeight);
  const __m128d m01 = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(sum), half), weight);
  const __m128d m23 = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), half), weight);
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(m01), _mm_cvttpd_epi32(m23));
}

}  // namespace

void BoxMeanRow32_SSE2(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w) {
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
