// CPU feature levels for choosing row kernels at run time.
//
// Every kernel family has a scalar reference and, where it pays, SSE2 and
// AVX2 variants that produce the same bytes, gathered in a table per level.
// Primitives take their family's table for Current() once per call; tests
// lower the cap to compare levels.
#ifndef IU_BASE_CPU_H
#define IU_BASE_CPU_H

#include <type_traits>

namespace iu::cpu {

enum class Level : int { kScalar = 0, kSSE2 = 1, kAVX2 = 2 };

// The highest level that this build has kernels for, this CPU runs, and the
// testing cap allows.
Level Current();

// The highest level this build and CPU support, ignoring the testing cap.
Level Supported();

// Test hook: caps Current() at `cap` (kAVX2 removes the cap). Returns the
// previous cap.
Level SetCapForTesting(Level cap);

// The variant of a kernel (a function named directly, or a table of kernels)
// for `level`: AVX2 where the level allows it and the build has it, else SSE2
// likewise, else the scalar reference. The SIMD variants are passed by address,
// and one the build lacks as null (IU_IF_SSE2 / IU_IF_AVX2).
template <class T>
constexpr const T& Pick(Level level, const T& scalar, std::type_identity_t<const T*> sse2,
                        std::type_identity_t<const T*> avx2) {
  if (avx2 && static_cast<int>(level) >= static_cast<int>(Level::kAVX2)) return *avx2;
  if (sse2 && static_cast<int>(level) >= static_cast<int>(Level::kSSE2)) return *sse2;
  return scalar;
}

}  // namespace iu::cpu

// `x` in builds with SSE2 (AVX2) kernels, null otherwise; for cpu::Pick.
#if defined(IU_SIMD_SSE2)
#define IU_IF_SSE2(x) (x)
#else
#define IU_IF_SSE2(x) nullptr
#endif
#if defined(IU_SIMD_AVX2)
#define IU_IF_AVX2(x) (x)
#else
#define IU_IF_AVX2(x) nullptr
#endif

#endif  // IU_BASE_CPU_H
