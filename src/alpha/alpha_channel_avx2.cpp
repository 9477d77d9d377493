#include <immintrin.h>

#include "alpha/alpha_channel_p.h"

namespace iu {
namespace {

// Four vectors per step keep the loop's own instructions out of the way of
// the loads and stores.
template <class Op>
int Apply(std::uint8_t* row, int count, const Op& op) {
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    auto* p = reinterpret_cast<__m256i*>(row + i * 4);
    const __m256i v0 = _mm256_loadu_si256(p), v1 = _mm256_loadu_si256(p + 1);
    const __m256i v2 = _mm256_loadu_si256(p + 2), v3 = _mm256_loadu_si256(p + 3);
    _mm256_storeu_si256(p, op(v0));
    _mm256_storeu_si256(p + 1, op(v1));
    _mm256_storeu_si256(p + 2, op(v2));
    _mm256_storeu_si256(p + 3, op(v3));
  }
  for (; i + 8 <= count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + i * 4);
    _mm256_storeu_si256(p, op(_mm256_loadu_si256(p)));
  }
  return i;
}

}  // namespace

void SetAlphaRow32_AVX2(std::uint8_t* row, int count, std::uint8_t alpha) {
  const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alphaWord = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  const int done =
      Apply(row, count, [&](__m256i v) { return _mm256_or_si256(_mm256_and_si256(v, colourBits), alphaWord); });
  SetAlphaRow32_Scalar(row + done * 4, count - done, alpha);
}

void InvertAlphaRow32_AVX2(std::uint8_t* row, int count) {
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  const int done = Apply(row, count, [&](__m256i v) { return _mm256_xor_si256(v, alphaBits); });
  InvertAlphaRow32_Scalar(row + done * 4, count - done);
}

}  // namespace iu
