// Rows of step-table entries: the scalar reference and SSE2 / AVX2 variants
// that give the same values (each IEEE step of the scalar entry done in
// vector lanes).
#ifndef IU_SCALE_STEP_TABLE_P_H
#define IU_SCALE_STEP_TABLE_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu::scale {

// Entries i = base, base + 1, ..., base + count - 1 (base a whole number
// below 2^31): positions[k] = x truncated and, when fractions is not null,
// fractions[k] = min(255, (x - positions[k] + offset) * 256) truncated, with
// x = i * ratio in double precision. Every position fits in 32 bits.
using ScaleStepsRowFn = void (*)(double ratio, double offset, double base, std::int32_t count, std::int32_t* positions,
                                 std::uint8_t* fractions);

void ScaleStepsRow_Scalar(double ratio, double offset, double base, std::int32_t count, std::int32_t* positions,
                          std::uint8_t* fractions);
#if defined(IU_SIMD_SSE2)
void ScaleStepsRow_SSE2(double ratio, double offset, double base, std::int32_t count, std::int32_t* positions,
                        std::uint8_t* fractions);
#endif
#if defined(IU_SIMD_AVX2)
void ScaleStepsRow_AVX2(double ratio, double offset, double base, std::int32_t count, std::int32_t* positions,
                        std::uint8_t* fractions);
#endif

ScaleStepsRowFn ScaleStepsRowFor(cpu::Level level);

}  // namespace iu::scale

#endif  // IU_SCALE_STEP_TABLE_P_H
