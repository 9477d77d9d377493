#include "alpha/alpha_channel_p.h"
#include "base/simd_avx2.h"

namespace iu {
namespace {

using namespace avx2;

// Four vectors per step keep the loop's own instructions out of the way of
// the loads and stores. Runs longer than the core's L2 also prefetch 8 KB
// ahead, past the reorder window: that lifts an L3-resident picture from
// about 85 % of the read-modify-write rate to all of it and a picture in
// memory by a tenth or more, where it costs about 5 % on runs that the L2
// holds.
constexpr int kPrefetchPixels = 256 * 1024;  // 1 MB

template <bool kPrefetch, class Op>
int ApplyLoop(std::uint8_t* row, int count, const Op& op) {
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    std::uint8_t* p = row + i * 4;
    if constexpr (kPrefetch) {
      // The address may lie past the buffer: formed as an integer, since such
      // a pointer would be undefined, and a prefetch never faults.
      const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(p) + 8192;
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
    }
    const __m256i v0 = Load256(p), v1 = Load256(p + 32), v2 = Load256(p + 64), v3 = Load256(p + 96);
    Store256(p, op(v0));
    Store256(p + 32, op(v1));
    Store256(p + 64, op(v2));
    Store256(p + 96, op(v3));
  }
  for (; i + 8 <= count; i += 8) Store256(row + i * 4, op(Load256(row + i * 4)));
  return i;
}

template <class Op>
int Apply(std::uint8_t* row, int count, const Op& op) {
  return count >= kPrefetchPixels ? ApplyLoop<true>(row, count, op) : ApplyLoop<false>(row, count, op);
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
