#include <emmintrin.h>

#include "alpha/alpha_channel_p.h"

namespace iu {
namespace {

// Four vectors per step keep the loop's own instructions out of the way of
// the loads and stores.
template <class Op>
int Apply(std::uint8_t* row, int count, const Op& op) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    auto* p = reinterpret_cast<__m128i*>(row + i * 4);
    const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1);
    const __m128i v2 = _mm_loadu_si128(p + 2), v3 = _mm_loadu_si128(p + 3);
    _mm_storeu_si128(p, op(v0));
    _mm_storeu_si128(p + 1, op(v1));
    _mm_storeu_si128(p + 2, op(v2));
    _mm_storeu_si128(p + 3, op(v3));
  }
  for (; i + 4 <= count; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + i * 4);
    _mm_storeu_si128(p, op(_mm_loadu_si128(p)));
  }
  return i;
}

}  // namespace

void SetAlphaRow32_SSE2(std::uint8_t* row, int count, std::uint8_t alpha) {
  const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alphaWord = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  const int done = Apply(row, count, [&](__m128i v) { return _mm_or_si128(_mm_and_si128(v, colourBits), alphaWord); });
  SetAlphaRow32_Scalar(row + done * 4, count - done, alpha);
}

void InvertAlphaRow32_SSE2(std::uint8_t* row, int count) {
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000));
  const int done = Apply(row, count, [&](__m128i v) { return _mm_xor_si128(v, alphaBits); });
  InvertAlphaRow32_Scalar(row + done * 4, count - done);
}

}  // namespace iu
