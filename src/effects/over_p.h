// Row kernels of the over composite (rule in effects/over.h). Straight
// (non-premultiplied) alpha; source and destination must not overlap.
#ifndef IU_EFFECTS_OVER_P_H
#define IU_EFFECTS_OVER_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu {

using OverRow32Fn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count);
void OverRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);

// OverQuotients_* are the truncating divisions the SIMD kernels use, exposed
// so that they can be checked against plain division: quotient[i] =
// numerator[i] / divisor[i] for numerators 0 ... 65535 and divisors 1 ... 255.
// A vector (8 lanes for SSE2, 16 for AVX2) whose divisors are all 255 takes
// the division by 255 of the opaque-destination shortcut, any other the
// per-lane division.
#if defined(IU_SIMD_SSE2)
void OverRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
void OverQuotients_SSE2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count);
#endif
#if defined(IU_SIMD_AVX2)
void OverRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
void OverQuotients_AVX2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count);
#endif

struct OverKernels {
  OverRow32Fn over32;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const OverKernels& OverKernelsFor(cpu::Level level);

}  // namespace iu

#endif  // IU_EFFECTS_OVER_P_H
