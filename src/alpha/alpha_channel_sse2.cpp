/*
 * Sets or inverts the alpha bytes of a row of 32-bit pixels in place: Apply runs the bit operation
 * over whole vectors and returns how many pixels it covered, and the scalar twin finishes the
 * rest.
 */
#include "alpha/alpha_channel_p.h"
#include "base/simd_sse2.h"

namespace iu {
namespace {

using namespace sse2;

// Four vectors per step keep the loop's own instructions out of the way of
// the loads and stores.
template <class Op>
int Apply(std::uint8_t* row, int count, const Op& op) {
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    std::uint8_t* p = row + i * 4;
    const __m128i v0 = Load128(p), v1 = Load128(p + 16), v2 = Load128(p + 32), v3 = Load128(p + 48);
    Store128(p, op(v0));
    Store128(p + 16, op(v1));
    Store128(p + 32, op(v2));
    Store128(p + 48, op(v3));
  }
  // With count 23, one step of 16 and one of 4 return 20, which leaves three pixels to the scalar
  // tail.
  for (; i + 4 <= count; i += 4) Store128(row + i * 4, op(Load128(row + i * 4)));
  return i;
}

}  // namespace

void SetAlphaRow32_SSE2(std::uint8_t* row, int count, std::uint8_t alpha) {
  const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
  // Widened to unsigned before the shift, since an alpha of 128 or more moved up by 24 bits does
  // not fit a signed int.
  const __m128i alphaWord = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
  const int done = Apply(row, count, [&](__m128i v) { return _mm_or_si128(_mm_and_si128(v, colourBits), alphaWord); });
  SetAlphaRow32_Scalar(row + done * 4, count - done, alpha);
}

void InvertAlphaRow32_SSE2(std::uint8_t* row, int count) {
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000));
  // XOR with 0xFF equals 255 - alpha: 0x40 becomes 0xBF.
  const int done = Apply(row, count, [&](__m128i v) { return _mm_xor_si128(v, alphaBits); });
  InvertAlphaRow32_Scalar(row + done * 4, count - done);
}

}  // namespace iu
