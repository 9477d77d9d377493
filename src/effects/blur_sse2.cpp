// SSE2 box-blur kernels; leftover pixels by the scalar kernels.
//
// Window means are taken in floating point (see README.md): in double
// precision (sum + 0.5) times the reciprocal of the pixel count truncates to
// exactly sum / count for any window the 32-bit kernels serve; in single
// precision, for windows of up to kMaxRunWindow pixels, so does sum times the
// reciprocal rounded up.
#include "base/simd_sse2.h"
#include "effects/blur_p.h"

namespace iu {

using namespace sse2;

void SlidePrefix32_SSE2(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* prefix, int count) {
  const __m128i zero = _mm_setzero_si128();
  __m128i* p = reinterpret_cast<__m128i*>(prefix) + 1;
  __m128i running = zero;
  // Two pixels per step of the running sum, so that its chain of additions
  // is half as long.
  const auto pair = [&](__m128i d0, __m128i d1) {
    const __m128i first = _mm_add_epi32(running, d0);
    running = _mm_add_epi32(running, _mm_add_epi32(d0, d1));
    Store128(p, _mm_add_epi32(Load128(p), first));
    Store128(p + 1, _mm_add_epi32(Load128(p + 1), running));
    p += 2;
  };
  int i = 0;
  for (; i + 4 <= count; i += 4, add += 16, sub += 16) {
    const __m128i a = Load128(add);
    const __m128i b = Load128(sub);
    // Byte differences as signed 16-bit values, then sign-extended to 32.
    const __m128i d0 = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i d1 = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
    const __m128i s0 = _mm_srai_epi16(d0, 15), s1 = _mm_srai_epi16(d1, 15);
    pair(_mm_unpacklo_epi16(d0, s0), _mm_unpackhi_epi16(d0, s0));
    pair(_mm_unpacklo_epi16(d1, s1), _mm_unpackhi_epi16(d1, s1));
  }
  for (; i < count; ++i, add += 4, sub += 4, ++p) {
    const __m128i a = _mm_unpacklo_epi16(_mm_unpacklo_epi8(Load32(add), zero), zero);
    const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(Load32(sub), zero), zero);
    running = _mm_add_epi32(running, _mm_sub_epi32(a, b));
    Store128(p, _mm_add_epi32(Load128(p), running));
  }
}

namespace {

// The four channel means of pixel i.
inline __m128i Mean(const std::uint32_t* prefix, const BoxWindows& w, int i) {
  const __m128i* p = reinterpret_cast<const __m128i*>(prefix);
  const __m128i sum = _mm_sub_epi32(Load128(p + w.hi[i]), Load128(p + w.lo[i]));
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
    Store128(dst, _mm_packus_epi16(q01, q23));
  }
  BoxWindows rest = w;
  rest.lo += i, rest.hi += i, rest.colCount += i, rest.colWeight += i;
  BoxMeanRow32_Scalar(prefix, dst, count - i, rest);
}

void BoxMeanRun32_SSE2(const std::uint32_t* prefix, std::uint8_t* dst, int count, int window, std::uint32_t n,
                       float weight) {
  const __m128i* start = reinterpret_cast<const __m128i*>(prefix);
  const __m128i* end = start + window;
  const __m128 w = _mm_set1_ps(weight);
  const auto mean = [&](int i) {
    const __m128i sum = _mm_sub_epi32(Load128(end + i), Load128(start + i));
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), w));
  };
  int i = 0;
  for (; i + 4 <= count; i += 4, dst += 16) {
    const __m128i q01 = _mm_packs_epi32(mean(i), mean(i + 1)), q23 = _mm_packs_epi32(mean(i + 2), mean(i + 3));
    Store128(dst, _mm_packus_epi16(q01, q23));
  }
  BoxMeanRun32_Scalar(prefix + std::ptrdiff_t{i} * 4, dst, count - i, window, n, weight);
}

}  // namespace iu
