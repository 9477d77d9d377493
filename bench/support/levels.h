// The kernel-level switches the benchmark programs share.
#ifndef IU_BENCH_SUPPORT_LEVELS_H
#define IU_BENCH_SUPPORT_LEVELS_H

#include <cstring>

#include "base/cpu.h"

namespace iu::bench {

// --kernels=scalar or --kernels=SSE2 caps our kernels at that level (SSE2:
// the 32-bit DLL on a processor without AVX2); taken out before the benchmark
// library sees the arguments.
inline void TakeKernelsFlag(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], "--kernels=scalar") == 0)
      cpu::SetCapForTesting(cpu::Level::kScalar);
    else if (std::strcmp(argv[i], "--kernels=SSE2") == 0)
      cpu::SetCapForTesting(cpu::Level::kSSE2);
    else
      argv[kept++] = argv[i];
  }
  *argc = kept;
}

// Runs one benchmark with our kernels capped at SSE2, so that a program shows
// the SSE2 rows beside the best level's in one run.
template <class State, class F>
void AtSSE2(State& state, F benchmark) {
  const cpu::Level cap = cpu::SetCapForTesting(cpu::Level::kSSE2);
  benchmark(state);
  cpu::SetCapForTesting(cap);
}

}  // namespace iu::bench

#endif
