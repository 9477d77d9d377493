// Row kernels of the box blur. The blur keeps, for the source columns it
// needs, the per-channel sums of the window's rows (column sums), slides them
// down one row per destination row, turns them into running prefixes along
// the row, and takes each window's sum as the difference of two prefixes.
#ifndef IU_EFFECTS_BLUR_P_H
#define IU_EFFECTS_BLUR_P_H

#include <cstdint>

namespace iu {

// sums[j] += add[j] - sub[j] for the 4 * count channel bytes of count
// pixels: the window gains row `add` and loses row `sub`.
using SlideColumnSums32Fn = void (*)(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* sums, int count);
void SlideColumnSums32_Scalar(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* sums, int count);
void SlideColumnSums32_SSE2(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* sums, int count);
void SlideColumnSums32_AVX2(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* sums, int count);

// Prefixes of count pixels of column sums, per channel and modulo 2^32:
// prefix[0 .. 3] = 0, prefix[4 * (j + 1) + c] = prefix[4 * j + c] + sums[4 * j + c].
using PrefixSums32Fn = void (*)(const std::uint32_t* sums, std::uint32_t* prefix, int count);
void PrefixSums32_Scalar(const std::uint32_t* sums, std::uint32_t* prefix, int count);
void PrefixSums32_SSE2(const std::uint32_t* sums, std::uint32_t* prefix, int count);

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
void BoxMeanRow32_SSE2(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w);
void BoxMeanRow32_AVX2(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w);

struct BlurKernels {
  SlideColumnSums32Fn slide;
  PrefixSums32Fn prefix;
  BoxMeanRow32Fn mean;
};
BlurKernels SelectBlurKernels();

}  // namespace iu

#endif  // IU_EFFECTS_BLUR_P_H
