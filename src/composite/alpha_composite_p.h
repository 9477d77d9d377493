// Row kernels of the alpha composite. Straight (not premultiplied) source
// alpha, weight a = (alpha + 1) & ~1, colour d + ((s - d) * a >> 8). Each
// kernel works on `count` pixels; source and destination must not overlap.
// Every SIMD variant gives the same bytes as its scalar reference.
#ifndef IU_COMPOSITE_ALPHA_COMPOSITE_P_H
#define IU_COMPOSITE_ALPHA_COMPOSITE_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu {

using RowKernel = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count);

// 32-bit source over 32-bit destination; the destination alpha becomes 255.
void BlendRow32to32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);
// 32-bit source over 24-bit destination.
void BlendRow32to24_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);
// 24-bit source copied into a 32-bit destination with alpha 255.
void CopyRow24to32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);

#if defined(IU_SIMD_SSE2)
void BlendRow32to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
void BlendRow32to24_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
void CopyRow24to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif
#if defined(IU_SIMD_AVX2)
void BlendRow32to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
void BlendRow32to24_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
void CopyRow24to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif

// Runs of at least this many pixels (8 MB of each image) are taken to come
// from memory rather than the cache: the AVX2 blends, bound by their own
// arithmetic, then ask for the lines they will need kLongRunPrefetchPixels
// ahead, so that the reads overlap the arithmetic (about a tenth faster on a
// 3840 x 2160 frame). On shorter runs, which the caches hold, the prefetches
// cost a few per cent.
inline constexpr int kLongRunPixels = 2 * 1024 * 1024;
inline constexpr int kLongRunPrefetchPixels = 2048;

struct AlphaCompositeKernels {
  RowKernel blend32to32;
  RowKernel blend32to24;
  RowKernel copy24to32;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const AlphaCompositeKernels& AlphaCompositeKernelsFor(cpu::Level level);

}  // namespace iu

#endif  // IU_COMPOSITE_ALPHA_COMPOSITE_P_H
