// Row kernels of the bounds scans: the index of the first or last pixel of
// `row[0 .. count-1]` that passes a test, or -1. SIMD variants return the
// same index as the scalar references.
#ifndef IU_ALPHA_BOUNDS_P_H
#define IU_ALPHA_BOUNDS_P_H

#include <cstdint>
#include <type_traits>

#include "base/cpu.h"

namespace iu {

// A test prepared once per scan. The key test passes pixels whose colour
// differs from `key` (KeyToPixel form); the alpha test passes alpha in
// [minAlpha, maxAlpha]; the content test passes pixels that pass both.
struct PixelTest {
  std::uint32_t key = 0;
  std::uint8_t minAlpha = 0;
  std::uint8_t maxAlpha = 255;
};

using FindKernel = int (*)(const std::uint8_t* row, int count, const PixelTest& test);

// What a scan found in rows taken in memory order.
struct RowsFound {
  std::int32_t first = -1, last = -1;  // the first and last rows with a match; -1: none
  int left = 0, right = 0;             // the leftmost and rightmost matching columns
};

// Scans `rows` rows of `cols` pixels (both above 0) starting at `base`,
// `stride` bytes apart (stride above 0), in one call, so that a picture of
// short rows does not pay a call per row.
using ScanRowsKernel = void (*)(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                                const PixelTest& test, RowsFound* found);

int FindFirstKey32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstAlpha32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastAlpha32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstContent32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastContent32_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
void ScanRowsKey32_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                          const PixelTest& test, RowsFound* found);
void ScanRowsAlpha32_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                            const PixelTest& test, RowsFound* found);
void ScanRowsContent32_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                              const PixelTest& test, RowsFound* found);
// 24-bit key test (reference only).
int FindFirstKey24_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey24_Scalar(const std::uint8_t* row, int count, const PixelTest& test);
void ScanRowsKey24_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                          const PixelTest& test, RowsFound* found);

#if defined(IU_SIMD_SSE2)
int FindFirstKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& test);
void ScanRowsKey32_SSE2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                        const PixelTest& test, RowsFound* found);
void ScanRowsAlpha32_SSE2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                          const PixelTest& test, RowsFound* found);
void ScanRowsContent32_SSE2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                            const PixelTest& test, RowsFound* found);
#endif
#if defined(IU_SIMD_AVX2)
int FindFirstKey32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastKey32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstAlpha32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastAlpha32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindFirstContent32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
int FindLastContent32_AVX2(const std::uint8_t* row, int count, const PixelTest& test);
void ScanRowsKey32_AVX2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                        const PixelTest& test, RowsFound* found);
void ScanRowsAlpha32_AVX2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                          const PixelTest& test, RowsFound* found);
void ScanRowsContent32_AVX2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                            const PixelTest& test, RowsFound* found);
#endif

struct FindKernels {
  FindKernel first;
  FindKernel last;
  ScanRowsKernel rows;
};

struct BoundsKernels {
  FindKernels key32;
  FindKernels alpha32;
  FindKernels content32;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const BoundsKernels& BoundsKernelsFor(cpu::Level level);

// The loops shared by the SIMD find kernels, over the vector operations `V`
// of one instruction set and a test `Test` made from the PixelTest (both
// defined in that set's file, so each instantiation is its own):
//   V::Vec, V::kPixels   a vector and the pixels it holds
//   V::Load(p)           kPixels pixels from p
//   V::PassBits(fail)    bit 4i + 3 set where pixel i passes
//   test.Fail(v)         a vector whose alpha bytes are 0 exactly where the
//                        pixels pass
//   test.Mark(v), Test::Merge(a, b), test.AnyPass(m)
//                        the cheapest form of "does any pixel pass": marks
//                        of several vectors merge into one that tells
// Eight vectors a step are tested together with a tree of merges, so the
// loop costs about one mark and one merge per vector and its dependency
// chains stay short; only a step that passes is looked at vector by vector.
// The pixels after the last whole vector go to the scalar `tail`.
// AnyPassIn8 is forced inline: as a call it spills the test and costs a
// third of the loop.
// The scan shared by every ScanRows kernel, over the row searches `first`
// and `last` of its level (callables with the FindKernel signature, inlined
// where they can be). The first row with a match (in memory order) is found
// reading forward from the first row, the last one reading backward from the
// last row; each stops at its match, so rows before and after the content
// are read once. The rows between them lie inside those row bounds, so only
// their margins are read: left of the left bound found so far (from its left
// end) and right of the right bound (from its right end), never the content.
// Rows that follow one another without a gap are searched as one run for
// the first and last rows.
template <int kPixelBytes, class First, class Last>
[[gnu::always_inline]] inline void ScanRowsOf(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows,
                                              int cols, const PixelTest& test, RowsFound* found, First first,
                                              Last last) {
  const bool gapless = stride == std::ptrdiff_t{cols} * kPixelBytes && std::int64_t{rows} * cols <= 0x7FFFFFFF;
  const auto row = [&](std::int32_t j) __attribute__((always_inline)) {
    return base + j * stride;
  };
  RowsFound r;
  // The first row with a match (in memory order) and its first match.
  std::int32_t top = rows;
  int f = 0;
  if (gapless) {
    if (const int k = first(base, static_cast<int>(std::int64_t{rows} * cols), test); k >= 0)
      top = k / cols, f = k % cols;
  } else {
    for (std::int32_t j = 0; j < rows; ++j)
      if ((f = first(row(j), cols, test)) >= 0) {
        top = j;
        break;
      }
  }
  if (top >= rows) {
    *found = r;
    return;
  }
  r.first = r.last = top;
  r.left = f;
  r.right = f + last(row(top) + f * kPixelBytes, cols - f, test);
  // The last row with a match after that one and its last match.
  std::int32_t bottom = top;
  int l = 0;
  if (gapless) {
    if (const int k = last(row(top + 1), static_cast<int>(std::int64_t{rows - top - 1} * cols), test); k >= 0)
      bottom = top + 1 + k / cols, l = k % cols;
  } else {
    for (std::int32_t j = rows - 1; j > top; --j)
      if ((l = last(row(j), cols, test)) >= 0) {
        bottom = j;
        break;
      }
  }
  if (bottom > top) {
    r.last = bottom;
    r.right = l > r.right ? l : r.right;
    // Its first match lies at or before l.
    if (r.left > 0)
      if (const int k = first(row(bottom), r.left, test); k >= 0) r.left = k;
  }
  for (std::int32_t j = top + 1; j < bottom && (r.left > 0 || r.right < cols - 1); ++j) {
    if (r.left > 0)
      if (const int k = first(row(j), r.left, test); k >= 0) r.left = k;
    if (r.right < cols - 1)
      if (const int k = last(row(j) + (r.right + 1) * kPixelBytes, cols - r.right - 1, test); k >= 0) r.right += 1 + k;
  }
  *found = r;
}

// Searches of runs longer than the core's L2 prefetch this many bytes ahead
// of their loads: the hardware prefetcher alone leaves an L3-resident
// picture read at about four fifths of the rate it could be, and the loop's
// own instructions fill the reorder window before enough loads from memory
// are in flight, so the distance must reach past that window (1 KB and 2 KB
// gave nothing at memory size, 8 KB a third more). On runs the L2 holds the
// prefetches cost a few per cent.
inline constexpr int kPrefetchAhead = 8192;
inline constexpr int kPrefetchPixels = 256 * 1024;  // 1 MB

// A prefetch `ahead` bytes past p (modulo the address space, so a backward
// search passes minus its distance), which may lie outside the buffer: the
// address is formed as an integer, since a pointer outside it would be
// undefined, and a prefetch never faults.
inline void PrefetchAhead(const std::uint8_t* p, std::uintptr_t ahead) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + ahead));
}

template <class V, class Test>
[[gnu::always_inline]] inline bool AnyPassIn8(const Test& test, const std::uint8_t* p) {
  constexpr int b = 4 * V::kPixels;  // bytes of one vector
  using T = Test;
  const auto m01 = T::Merge(test.Mark(V::Load(p)), test.Mark(V::Load(p + b)));
  const auto m23 = T::Merge(test.Mark(V::Load(p + 2 * b)), test.Mark(V::Load(p + 3 * b)));
  const auto m45 = T::Merge(test.Mark(V::Load(p + 4 * b)), test.Mark(V::Load(p + 5 * b)));
  const auto m67 = T::Merge(test.Mark(V::Load(p + 6 * b)), test.Mark(V::Load(p + 7 * b)));
  return test.AnyPass(T::Merge(T::Merge(m01, m23), T::Merge(m45, m67)));
}

template <class V, class Test>
[[gnu::always_inline]] inline int FindFirstOf(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  constexpr int n = V::kPixels;
  const Test test(t);
  int i = 0;
  if (count >= kPrefetchPixels) {
    for (; i + 8 * n <= count; i += 8 * n) {
      for (int line = 0; line < 4; ++line) PrefetchAhead(row + i * 4, kPrefetchAhead + 64 * line);
      if (AnyPassIn8<V>(test, row + i * 4)) break;
    }
  } else {
    for (; i + 8 * n <= count; i += 8 * n)
      if (AnyPassIn8<V>(test, row + i * 4)) break;
  }
  for (; i + n <= count; i += n)
    if (const std::uint32_t bits = V::PassBits(test.Fail(V::Load(row + i * 4)))) return i + (__builtin_ctz(bits) >> 2);
  if (i == count) return -1;
  const int rest = tail(row + i * 4, count - i, t);
  return rest < 0 ? -1 : i + rest;
}

template <class V, class Test>
[[gnu::always_inline]] inline int FindLastOf(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  constexpr int n = V::kPixels;
  const Test test(t);
  int i = count & ~(n - 1);
  if (i < count)
    if (const int rest = tail(row + i * 4, count - i, t); rest >= 0) return i + rest;
  // i counts the whole vectors still to search; skip whole steps of eight
  // from the right while none passes, then look at the rest vector by vector.
  if (count >= kPrefetchPixels) {
    // Long runs are read backward with the prefetches behind the loads.
    for (; i >= 8 * n; i -= 8 * n) {
      const std::uint8_t* p = row + (i - 8 * n) * 4;
      for (int line = 0; line < 4; ++line) PrefetchAhead(p, static_cast<std::uintptr_t>(64 * line - kPrefetchAhead));
      if (AnyPassIn8<V>(test, p)) break;
    }
  } else {
    while (i >= 8 * n && !AnyPassIn8<V>(test, row + (i - 8 * n) * 4)) i -= 8 * n;
  }
  for (; i >= n; i -= n)
    if (const std::uint32_t bits = V::PassBits(test.Fail(V::Load(row + (i - n) * 4))))
      return i - n + ((31 - __builtin_clz(bits)) >> 2);
  return -1;
}

// Calls run(std::type_identity<T>{}) with the alpha test type that suits the
// range: `AtMost` when the minimum is 0 and `AtLeast` when the maximum is
// 255, whose marks are the pixels themselves (the loop is then one merge per
// vector, with the load folded into it), `Between` otherwise.
template <class AtMost, class AtLeast, class Between, class Run>
[[gnu::always_inline]] inline decltype(auto) WithAlphaTest(const PixelTest& t, Run run) {
  if (t.minAlpha == 0) return run(std::type_identity<AtMost>{});
  if (t.maxAlpha == 255) return run(std::type_identity<AtLeast>{});
  return run(std::type_identity<Between>{});
}

// The row loop of one SIMD level for one test: ScanRowsOf over 32-bit rows
// with the level's find loops inlined and the scalar kernels for the tails.
template <class V, class Test, FindKernel kFirstTail, FindKernel kLastTail>
[[gnu::always_inline]] inline void ScanRows32Of(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows,
                                                int cols, const PixelTest& t, RowsFound* found) {
  ScanRowsOf<4>(
      base, stride, rows, cols, t, found,
      [](const std::uint8_t* row, int count, const PixelTest& test)
          __attribute__((always_inline)) { return FindFirstOf<V, Test>(row, count, test, kFirstTail); },
      [](const std::uint8_t* row, int count, const PixelTest& test)
          __attribute__((always_inline)) { return FindLastOf<V, Test>(row, count, test, kLastTail); });
}

}  // namespace iu

#endif  // IU_ALPHA_BOUNDS_P_H
