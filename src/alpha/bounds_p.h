// Row kernels of the bounds scans: the index of the first or last pixel of
// `row[0 .. count-1]` that passes a test, or -1. SIMD variants return the
// same index as the scalar references.
#ifndef IU_ALPHA_BOUNDS_P_H
#define IU_ALPHA_BOUNDS_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu {

// A test prepared once per scan. The key test passes pixels whose colour
// differs from `key` (KeyToPixel form); the alpha test passes alpha in
// [minAlpha, maxAlpha]; the content test passes pixels that pass both.
struct PixelTest {
  std::uint32_t key = 0;
  std::uint8_t minAlpha = 0;
  std::uint8_t maxAlpha = 255;
};

using FindKernel = int (*)(const std::uint8_t* row, int count, const PixelTest& test);

int FindFirstKey32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstAlpha32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastAlpha32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstContent32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastContent32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
// 24-bit key test (reference only).
int FindFirstKey24_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey24_Scalar(const std::uint8_t* row, int count, const PixelTest& test);

#if defined(IU_SIMD_SSE2)
int FindFirstKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
#endif
#if defined(IU_SIMD_AVX2)
int FindFirstKey32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstAlpha32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastAlpha32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstContent32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastContent32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
#endif

struct FindKernels {
  FindKernel first;
  FindKernel last;
};

struct BoundsKernels {
  FindKernels key32;
  FindKernels alpha32;
  FindKernels content32;
};

const BoundsKernels& BoundsKernelsFor(cpu::Level level);

}  // namespace iu

#endif  // IU_ALPHA_BOUNDS_P_H
