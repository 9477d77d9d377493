// Row kernels of the fills. Each has a scalar reference; the SIMD variants
// give identical bytes. Buffers of one call must not overlap.
#ifndef IU_EFFECTS_FILL_P_H
#define IU_EFFECTS_FILL_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu {

// Writes the 32-bit word `value` to `count` pixels.
using FillRow32Fn = void (*)(std::uint8_t* dst, int count, std::uint32_t value);
void FillRow32_Scalar(std::uint8_t* dst, int count, std::uint32_t value);

// Writes `value` to each 32-bit destination pixel whose 32-bit source pixel
// has a colour other than `key` (0x00RRGGBB, alpha ignored) and an alpha in
// low ... high (0 <= low <= high <= 255).
using FillShapeRow32Fn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                                  std::uint32_t key, int low, int high);
void FillShapeRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                           std::uint32_t key, int low, int high);

// 24-bit destinations: `color` is 0x00RRGGBB and `weight` the blend weight
// (0, 2, ... 254, or 256 for an exact write); each channel d becomes
// d + (((c - d) * weight) >> 8), shift arithmetic.
void FillRow24_Scalar(std::uint8_t* dst, int count, std::uint32_t color, int weight);
// As FillRow24_Scalar, only where the paired 32-bit source pixel is painted
// by the rule of FillShapeRow32.
void FillShapeRow24_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t color, int weight,
                           std::uint32_t key, int low, int high);

#if defined(IU_SIMD_SSE2)
void FillRow32_SSE2(std::uint8_t* dst, int count, std::uint32_t value);
// FillRow32 by the x86 string-store instruction. Once a fill outgrows the
// core's own caches it writes faster than vector stores (the processor
// streams whole lines without first reading them); below that, vector
// stores win. Non-temporal vector stores were slower than both.
void FillRow32_RepStos(std::uint8_t* dst, int count, std::uint32_t value);
void FillShapeRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value, std::uint32_t key,
                         int low, int high);
#endif
#if defined(IU_SIMD_AVX2)
void FillRow32_AVX2(std::uint8_t* dst, int count, std::uint32_t value);
void FillShapeRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value, std::uint32_t key,
                         int low, int high);
#endif

struct FillKernels {
  FillRow32Fn fill32;
  FillShapeRow32Fn fillShape32;
  FillRow32Fn fill32Large;  // for fills of kLargeFillBytes and more in all
};

// Measured: string stores beat vector stores from about half a megabyte
// (256 KB fills are faster with vector stores, 4 MB ones with string stores).
inline constexpr std::int64_t kLargeFillBytes = std::int64_t{512} * 1024;

// The kernels for `level`, falling back to lower levels this build lacks.
const FillKernels& FillKernelsFor(cpu::Level level);

}  // namespace iu

#endif  // IU_EFFECTS_FILL_P_H
