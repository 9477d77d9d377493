// Row kernels of the box blur. For the source columns it needs, the blur
// keeps the running prefixes along the row of the per-channel sums of the
// window's rows (column sums), moves them down one row per destination row,
// and takes each window's sum as the difference of two prefixes.
// Arithmetic is modulo 2^32; every difference taken is the exact window sum.
#ifndef IU_EFFECTS_BLUR_P_H
#define IU_EFFECTS_BLUR_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu {

// Moves the window's column-sum prefixes down one row: the window gains row
// `add` and loses row `sub` (count pixels each), so every prefix grows by the
// running sum of the differences: prefix[4 * (j + 1) + c] += sum over i <= j
// of (add[4 * i + c] - sub[4 * i + c]). prefix[0 .. 3] stays 0.
using SlidePrefix32Fn = void (*)(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* prefix, int count);
void SlidePrefix32_Scalar(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* prefix, int count);

// The windows of one destination row, per pixel i: prefix indices (in
// pixels) lo[i] of the first window column and hi[i] past the last, the
// window's column count and its reciprocal, and the window's row count (the
// same for the whole row) and its reciprocal.
struct BoxWindows {
  const std::int32_t* lo = nullptr;
  const std::int32_t* hi = nullptr;
  const std::uint32_t* colCount = nullptr;
  const double* colWeight = nullptr;
  std::uint32_t rowCount = 1;
  double rowWeight = 1.0;
};

// dst pixel i, channel c = (prefix[4 * hi[i] + c] - prefix[4 * lo[i] + c]) /
// (colCount[i] * rowCount), truncating. Window sums must be below 2^31.
using BoxMeanRow32Fn = void (*)(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w);
void BoxMeanRow32_Scalar(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w);

// A run of windows of equal size `window` columns and n pixels in all
// (n <= kMaxRunWindow), the i-th starting at prefix pixel i:
// dst pixel i, channel c = (prefix[4 * (i + window) + c] - prefix[4 * i + c]) / n,
// truncating; weight is RunWeight(n).
inline constexpr std::uint32_t kMaxRunWindow = 15000;
// 1 / n rounded up to single precision: sum * RunWeight(n), rounded, lies in
// [sum / n, floor(sum / n) + 1) for sums up to 255 * n when n <= 21845.
float RunWeight(std::uint32_t n);
using BoxMeanRun32Fn = void (*)(const std::uint32_t* prefix, std::uint8_t* dst, int count, int window, std::uint32_t n,
                                float weight);
void BoxMeanRun32_Scalar(const std::uint32_t* prefix, std::uint8_t* dst, int count, int window, std::uint32_t n,
                         float weight);

#if defined(IU_SIMD_SSE2)
void SlidePrefix32_SSE2(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* prefix, int count);
void BoxMeanRow32_SSE2(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w);
void BoxMeanRun32_SSE2(const std::uint32_t* prefix, std::uint8_t* dst, int count, int window, std::uint32_t n,
                       float weight);
#endif
#if defined(IU_SIMD_AVX2)
// The AVX2 table takes the SSE2 slide: its widening of bytes, not the vector
// width, limits it.
void BoxMeanRow32_AVX2(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w);
void BoxMeanRun32_AVX2(const std::uint32_t* prefix, std::uint8_t* dst, int count, int window, std::uint32_t n,
                       float weight);
#endif

struct BlurKernels {
  SlidePrefix32Fn slidePrefix;
  BoxMeanRow32Fn mean;
  BoxMeanRun32Fn run;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const BlurKernels& BlurKernelsFor(cpu::Level level);

}  // namespace iu

#endif  // IU_EFFECTS_BLUR_P_H
