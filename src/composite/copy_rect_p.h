// Row kernels of the 32-bit rectangle copy: `count` pixels from src to dst.
// Source and destination may overlap (the same image); every variant then
// moves the bytes as memmove does. Every variant gives the same bytes as the
// scalar reference.
#ifndef IU_COMPOSITE_COPY_RECT_P_H
#define IU_COMPOSITE_COPY_RECT_P_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/cpu.h"
#include "dib/geometry.h"

#if defined(IU_SIMD_SSE2)
#include <emmintrin.h>
#endif

namespace iu {

using CopyRowFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count);

void CopyRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);
#if defined(IU_SIMD_SSE2)
// By the x86 string-move instruction where the buffers do not overlap, else
// as the scalar kernel. Once a copy outgrows the core's own caches it is
// faster than the C library's copy, which turns to non-temporal stores at
// that size and loses with them on the machines measured.
void CopyRow32_RepMovs(const std::uint8_t* src, std::uint8_t* dst, int count);
// With non-temporal vector stores where the buffers do not overlap, else as
// the scalar kernel: for copies that do not fit in the shared cache, where
// skipping the read of the destination lines wins over the string move.
void CopyRow32_Stream_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif
#if defined(IU_SIMD_AVX2)
void CopyRow32_Stream_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif

struct CopyKernels {
  CopyRowFn copy32;
  CopyRowFn copy32Large;  // for copies of kLargeCopyBytes and more in all
  CopyRowFn copy32Huge;   // for copies of kHugeCopyBytes and more in all
};

// Measured: the string move is as fast as the C library's copy at 256 KB and
// faster from a few hundred KB on; non-temporal stores overtake it between
// 12 and 16 MB (a copy of that size moves twice as much through a 32 MB
// shared cache) and stay ahead beyond.
inline constexpr std::int64_t kLargeCopyBytes = std::int64_t{512} * 1024;
inline constexpr std::int64_t kHugeCopyBytes = std::int64_t{16} * 1024 * 1024;

// The kernels for `level`, falling back to lower levels this build lacks.
const CopyKernels& CopyKernelsFor(cpu::Level level);

// The kernel for a copy of `bytes` bytes in all.
CopyRowFn CopyKernelFor(const CopyKernels& k, std::int64_t bytes);

#if defined(IU_SIMD_SSE2)
// The non-temporal copy shared by the SIMD rows, over the vector operations
// `V` of one instruction set (defined in its file): V::kVector, the vector
// width in bytes, and V::CopyBlock(src, dst), which copies four vectors with
// aligned non-temporal stores. Short or overlapping rows go to the scalar
// kernel; the bytes up to the first aligned destination vector and after the
// last whole block are moved by memmove.
template <class V>
void StreamCopyRow(const std::uint8_t* src, std::uint8_t* dst, int count) {
  constexpr std::size_t kVector = V::kVector, kBlock = 4 * kVector;
  const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * 4 : 0;
  const auto s = reinterpret_cast<std::uintptr_t>(src), d = reinterpret_cast<std::uintptr_t>(dst);
  if (bytes < kBlock || (s < d + bytes && d < s + bytes)) {
    CopyRow32_Scalar(src, dst, count);
    return;
  }
  const std::size_t head = (kVector - (d & (kVector - 1))) & (kVector - 1);
  const std::size_t body = (bytes - head) & ~(kBlock - 1);
  std::memmove(dst, src, head);
  for (std::size_t i = head; i < head + body; i += kBlock) V::CopyBlock(src + i, dst + i);
  _mm_sfence();  // non-temporal stores are weakly ordered: make them visible before returning
  std::memmove(dst + head + body, src + head + body, bytes - head - body);
}
#endif

// Copies the mapped rectangle of two 32-bit images with the kernel its size
// calls for, rows in ascending memory order (gapless rows as one run).
void CopyRows32(const PairMapping& m);

}  // namespace iu

#endif  // IU_COMPOSITE_COPY_RECT_P_H
