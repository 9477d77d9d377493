// The level detected at run time against the processor's and the system's own
// report, read here independently of the library's detection.
#include "base/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace iu {
namespace {

#if defined(IU_SIMD_SSE2) && (defined(__x86_64__) || defined(__i386__))

// AVX2 needs the processor's AVX and AVX2 bits and a system that saves the
// xmm and ymm registers on a thread switch (XCR0 bits 1 and 2, readable
// through XGETBV where CPUID sets OSXSAVE).
cpu::Level ReportedLevel() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & bit_SSE2)) return cpu::Level::kScalar;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return cpu::Level::kSSE2;
  unsigned xcr0 = 0, xcr0High = 0;
  asm volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6) != 6) return cpu::Level::kSSE2;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX2)) return cpu::Level::kSSE2;
  return cpu::Level::kAVX2;
}

// Every x86 build, the 32-bit DLL included, carries AVX2 kernels and runs
// them where the processor and system allow, so that the level tests of every
// kernel family cover them there.
TEST(CpuLevel, SupportedIsWhatTheProcessorAndSystemReport) {
#if !defined(IU_SIMD_AVX2)
  ADD_FAILURE() << "an x86 build with SSE2 kernels but no AVX2 kernels";
#endif
  EXPECT_EQ(static_cast<int>(cpu::Supported()), static_cast<int>(ReportedLevel()));
}

#endif

// The level tests compare levels through this cap: a cap that Current()
// ignored would compare the best level with itself.
TEST(CpuLevel, CapSetsCurrentToEachLevelAtOrBelowSupported) {
  const cpu::Level previous = cpu::SetCapForTesting(cpu::Level::kAVX2);
  for (cpu::Level cap : {cpu::Level::kScalar, cpu::Level::kSSE2, cpu::Level::kAVX2}) {
    cpu::SetCapForTesting(cap);
    const int expected = std::min(static_cast<int>(cap), static_cast<int>(cpu::Supported()));
    EXPECT_EQ(static_cast<int>(cpu::Current()), expected) << "cap " << static_cast<int>(cap);
  }
  EXPECT_EQ(cpu::SetCapForTesting(previous), cpu::Level::kAVX2);
}

}  // namespace
}  // namespace iu
