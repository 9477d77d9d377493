// CPU feature levels for choosing row kernels at run time.
//
// Every kernel family has a scalar reference and, where it pays, SSE2 and
// AVX2 variants that produce the same bytes. Primitives ask Level() once per
// call and pick their variant; tests lower the level to compare variants.
#ifndef IU_BASE_CPU_H
#define IU_BASE_CPU_H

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

inline bool AtLeast(Level level) {
  return static_cast<int>(Current()) >= static_cast<int>(level);
}

}  // namespace iu::cpu

#endif  // IU_BASE_CPU_H
