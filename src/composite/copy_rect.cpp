#include <cstring>

#include "composite/copy_rect_p.h"
#include "dib/row_runs.h"

namespace iu {

void CopyRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count) {
  if (count > 0) std::memmove(dst, src, static_cast<std::size_t>(count) * 4);
}

const CopyKernels& CopyKernelsFor(cpu::Level level) {
  static constexpr CopyKernels kScalar{CopyRow32_Scalar, CopyRow32_Scalar, CopyRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  // No vector loop beats the C library's copy below the large size.
  static constexpr CopyKernels kSSE2{CopyRow32_Scalar, CopyRow32_RepMovs, CopyRow32_Stream_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr CopyKernels kAVX2{CopyRow32_Scalar, CopyRow32_RepMovs, CopyRow32_Stream_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

CopyRowFn CopyKernelFor(const CopyKernels& k, std::int64_t bytes) {
  return bytes >= kHugeCopyBytes ? k.copy32Huge : bytes >= kLargeCopyBytes ? k.copy32Large : k.copy32;
}

void CopyRows32(const PairMapping& m) {
  const CopyKernels& k = CopyKernelsFor(cpu::Current());
  const CopyRowFn row = CopyKernelFor(k, std::int64_t{m.rows} * m.cols * 4);
  ForEachRun(m, [&](const std::uint8_t* s, std::uint8_t* d, const std::uint8_t*, int count) { row(s, d, count); });
}

}  // namespace iu
