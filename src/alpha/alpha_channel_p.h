// Row kernels of the alpha-channel primitives: `count` 32-bit pixels in
// place, only alpha bytes written. SIMD variants give the same bytes as the
// scalar references.
#ifndef IU_ALPHA_ALPHA_CHANNEL_P_H
#define IU_ALPHA_ALPHA_CHANNEL_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu {

using SetAlphaKernel = void (*)(std::uint8_t* row, int count, std::uint8_t alpha);
using InvertAlphaKernel = void (*)(std::uint8_t* row, int count);

void SetAlphaRow32_Scalar(std::uint8_t* row, int count, std::uint8_t alpha);
void InvertAlphaRow32_Scalar(std::uint8_t* row, int count);
#if defined(IU_SIMD_SSE2)
void SetAlphaRow32_SSE2(std::uint8_t* row, int count, std::uint8_t alpha);
void InvertAlphaRow32_SSE2(std::uint8_t* row, int count);
#endif
#if defined(IU_SIMD_AVX2)
void SetAlphaRow32_AVX2(std::uint8_t* row, int count, std::uint8_t alpha);
void InvertAlphaRow32_AVX2(std::uint8_t* row, int count);
#endif

// Key-edge softening of one row (reference only). `next` is the following
// memory row or null when there is none; `rightExists` tells whether pixel
// `count` of `row` (the right neighbour of the last one) is in the image.
// `key` is the prepared key colour (KeyToPixel).
void SoftenKeyEdgesRow32_Scalar(std::uint8_t* row, const std::uint8_t* next, int count, bool rightExists,
                                std::uint32_t key);

struct AlphaChannelKernels {
  SetAlphaKernel setAlpha;
  InvertAlphaKernel invertAlpha;
};

const AlphaChannelKernels& AlphaChannelKernelsFor(cpu::Level level);

}  // namespace iu

#endif  // IU_ALPHA_ALPHA_CHANNEL_P_H
