#include "base/cpu.h"

#include <atomic>

namespace iu::cpu {
namespace {

Level Detect() {
  Level level = Level::kScalar;
#if defined(IU_SIMD_SSE2) && (defined(__x86_64__) || defined(__i386__))
  // The compiler's runtime reads CPUID and, for AVX2, XGETBV: AVX2 counts only
  // where the system saves the ymm registers. It does so in 32-bit code too
  // (after checking that CPUID exists).
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) level = Level::kSSE2;
#if defined(IU_SIMD_AVX2)
  if (level == Level::kSSE2 && __builtin_cpu_supports("avx2")) level = Level::kAVX2;
#endif
#endif
  return level;
}

std::atomic<int> g_cap{static_cast<int>(Level::kAVX2)};

}  // namespace

Level Supported() {
  static const Level detected = Detect();
  return detected;
}

Level Current() {
  const int supported = static_cast<int>(Supported());
  const int cap = g_cap.load(std::memory_order_relaxed);
  return static_cast<Level>(supported < cap ? supported : cap);
}

Level SetCapForTesting(Level cap) {
  return static_cast<Level>(g_cap.exchange(static_cast<int>(cap), std::memory_order_relaxed));
}

}  // namespace iu::cpu
