/*
 * Finds the smallest rectangle that holds the pixels passing a key, alpha or combined test. The
 * public functions pack the limits into a PixelTest, choose the kernels and hand both to Scan,
 * which validates the input, maps the search rectangle to memory rows and runs a ScanRows kernel
 * over them. The kernel reports rows in memory order; Scan turns them into picture rows, which for
 * a bottom-up image means reversing them. The scalar kernels here set the results that the vector
 * versions must match, and the vector searches also use them for leftover pixels.
 */
#include "alpha/bounds.h"

#include <algorithm>

#include "alpha/bounds_p.h"
#include "dib/geometry.h"
#include "dib/pixel.h"

namespace iu {
namespace {

// The pixel's alpha is masked off before comparing, so the key must have zero alpha bits as well;
// otherwise every pixel would count as different.
bool PassesKey32(const std::uint8_t* p, const PixelTest& t) {
  return (Load32(p) & kColorMask) != t.key;
}
bool PassesKey24(const std::uint8_t* p, const PixelTest& t) {
  return Load24(p) != t.key;
}
// Both ends are included: with limits 10 and 20, alphas 10 and 20 pass while 9 and 21 do not.
bool PassesAlpha32(const std::uint8_t* p, const PixelTest& t) {
  return p[3] >= t.minAlpha && p[3] <= t.maxAlpha;
}
bool PassesContent32(const std::uint8_t* p, const PixelTest& t) {
  return PassesKey32(p, t) && PassesAlpha32(p, t);
}

// The test is a template argument, so each instantiation is tied to one test and one pixel size. A
// count of 0 gives -1.
template <int kBytes, bool (*Passes)(const std::uint8_t*, const PixelTest&)>
int First(const std::uint8_t* row, int count, const PixelTest& t) {
  for (int i = 0; i < count; ++i)
    if (Passes(row + i * kBytes, t)) return i;
  return -1;
}

template <int kBytes, bool (*Passes)(const std::uint8_t*, const PixelTest&)>
int Last(const std::uint8_t* row, int count, const PixelTest& t) {
  // Walks from the right end so that the first hit is the last match; i must be signed for the
  // loop to end below 0.
  for (int i = count - 1; i >= 0; --i)
    if (Passes(row + i * kBytes, t)) return i;
  return -1;
}

}  // namespace

int FindFirstKey32_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<4, PassesKey32>(row, count, t);
}
int FindLastKey32_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<4, PassesKey32>(row, count, t);
}
int FindFirstAlpha32_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<4, PassesAlpha32>(row, count, t);
}
int FindLastAlpha32_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<4, PassesAlpha32>(row, count, t);
}
int FindFirstContent32_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<4, PassesContent32>(row, count, t);
}
int FindLastContent32_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<4, PassesContent32>(row, count, t);
}
int FindFirstKey24_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<3, PassesKey24>(row, count, t);
}
int FindLastKey24_Scalar(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<3, PassesKey24>(row, count, t);
}

// The pixel size given to ScanRowsOf must equal the step inside the two finders, because it places
// columns with it and uses it to tell whether rows follow one another without a gap.
void ScanRowsKey32_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                          const PixelTest& t, RowsFound* found) {
  ScanRowsOf<4>(base, stride, rows, cols, t, found, FindFirstKey32_Scalar, FindLastKey32_Scalar);
}
void ScanRowsAlpha32_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                            const PixelTest& t, RowsFound* found) {
  ScanRowsOf<4>(base, stride, rows, cols, t, found, FindFirstAlpha32_Scalar, FindLastAlpha32_Scalar);
}
void ScanRowsContent32_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                              const PixelTest& t, RowsFound* found) {
  ScanRowsOf<4>(base, stride, rows, cols, t, found, FindFirstContent32_Scalar, FindLastContent32_Scalar);
}
void ScanRowsKey24_Scalar(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                          const PixelTest& t, RowsFound* found) {
  ScanRowsOf<3>(base, stride, rows, cols, t, found, FindFirstKey24_Scalar, FindLastKey24_Scalar);
}

// The tables are static, so the returned reference stays valid after the call. Their entries
// follow the member order key, alpha, content; two swapped entries would still compile, as the
// function types are the same.
const BoundsKernels& BoundsKernelsFor(cpu::Level level) {
  static constexpr BoundsKernels kScalar{
      {FindFirstKey32_Scalar, FindLastKey32_Scalar, ScanRowsKey32_Scalar},
      {FindFirstAlpha32_Scalar, FindLastAlpha32_Scalar, ScanRowsAlpha32_Scalar},
      {FindFirstContent32_Scalar, FindLastContent32_Scalar, ScanRowsContent32_Scalar}};
#if defined(IU_SIMD_SSE2)
  static constexpr BoundsKernels kSSE2{{FindFirstKey32_SSE2, FindLastKey32_SSE2, ScanRowsKey32_SSE2},
                                       {FindFirstAlpha32_SSE2, FindLastAlpha32_SSE2, ScanRowsAlpha32_SSE2},
                                       {FindFirstContent32_SSE2, FindLastContent32_SSE2, ScanRowsContent32_SSE2}};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr BoundsKernels kAVX2{{FindFirstKey32_AVX2, FindLastKey32_AVX2, ScanRowsKey32_AVX2},
                                       {FindFirstAlpha32_AVX2, FindLastAlpha32_AVX2, ScanRowsAlpha32_AVX2},
                                       {FindFirstContent32_AVX2, FindLastContent32_AVX2, ScanRowsContent32_AVX2}};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

namespace {

enum class Rows {
  kFromTop,         // picture rows y ... counted from the top edge
  kFromMemoryStart  // memory rows y ... counted from memory row 0
};

// Clamps and orders the limits so that min <= max holds for the kernels, where the AVX2 test
// stores max - min in a byte. Limits of 300 and -5 become 255 and 0, then are swapped to 0 and
// 255.
PixelTest MakeTest(COLORREF key, LONG minAlpha, LONG maxAlpha) {
  PixelTest t;
  t.key = KeyToPixel(key);
  int lo = ClampByte(minAlpha), hi = ClampByte(maxAlpha);
  if (lo > hi) std::swap(lo, hi);
  t.minAlpha = static_cast<std::uint8_t>(lo);
  t.maxAlpha = static_cast<std::uint8_t>(hi);
  return t;
}

// The rows are scanned in memory order by the level's ScanRows kernel and
// the result turned into picture rows.
HRESULT Scan(const void* bits, const BITMAPINFOHEADER* header, int bitCount, LONG x, LONG y, LONG width, LONG height,
             Rows rows, const FindKernels& find, const PixelTest& test, RECT* bounds) {
  // The header is read only after the null check, and a refusal here leaves bounds unwritten.
  if (!bits || !header || header->biBitCount != bitCount || x < 0 || y < 0) return E_INVALIDARG;
  const bool topDown = header->biHeight < 0;
  SingleRequest r = RequestOf(const_cast<void*>(bits), header, bitCount, x, y, width, height);  // only read
  r.heightSigned = true;
  // In a top-down image memory row 0 is the top row, so both ways of counting agree. Only a
  // bottom-up image counted from the top needs the other origin.
  r.origin = topDown || rows == Rows::kFromMemoryStart ? RowOrigin::kMemoryStart : RowOrigin::kOriginEdge;
  SingleMapping m;
  const HRESULT hr = MapSingle(r, &m);
  if (hr != S_OK) return hr;

  // The mapped rows ascend in memory; in a bottom-up image the last of them
  // is the top of the picture. r0 is the picture row of the topmost one: y,
  // except for memory-order rows of a bottom-up image.
  std::int64_t r0 = y;
  if (rows == Rows::kFromMemoryStart && !topDown) {
    // For an image 10 rows high, y 2 and height 3 cover memory rows 2 to 4, which are picture rows
    // 7 to 5, and r0 = 10 - 2 - 3 = 5. The sum y + height is taken in 64 bits because it may
    // exceed a LONG.
    const std::int64_t h = Abs64(header->biHeight);
    const std::int64_t count = std::min<std::int64_t>(std::int64_t{y} + height, h) - y;
    r0 = h - y - count;
  }
  RowsFound found;
  // The kernel needs at least one row and one column, so an empty mapping skips it; found then
  // keeps first = -1 and takes the no-match path below.
  if (!m.Empty()) find.rows(m.first, m.stride, m.rows, m.cols, test, &found);
  if (found.first < 0) {
    if (bounds) *bounds = RECT{x, static_cast<LONG>(r0), x, static_cast<LONG>(r0)};
    return S_FALSE;
  }
  const std::int32_t first = found.first, last = found.last;
  const int left = found.left, right = found.right;
  // Memory-order indices to rows from the top of the picture.
  const std::int32_t top = topDown ? first : m.rows - 1 - last;
  // Reversing the rows swaps the ends: with 3 bottom-up rows and matches in memory rows 0 to 1,
  // top is 3 - 1 - 1 = 1 and bottom is 3 - 1 - 0 = 2.
  const std::int32_t bottom = topDown ? last : m.rows - 1 - first;
  if (bounds)
    *bounds = RECT{static_cast<LONG>(x + left), static_cast<LONG>(r0 + top), static_cast<LONG>(x + right),
                   static_cast<LONG>(r0 + bottom)};
  return S_OK;
}

}  // namespace

HRESULT AlphaBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                      LONG minAlpha, LONG maxAlpha, RECT* bounds) {
  // The alpha test does not look at the key, so the 0 passed to MakeTest is only a filler.
  return Scan(bits, header, 32, x, y, width, height, Rows::kFromTop, BoundsKernelsFor(cpu::Current()).alpha32,
              MakeTest(0, minAlpha, maxAlpha), bounds);
}

HRESULT KeyBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                    COLORREF key, RECT* bounds) {
  return Scan(bits, header, 32, x, y, width, height, Rows::kFromTop, BoundsKernelsFor(cpu::Current()).key32,
              MakeTest(key, 0, 255), bounds);
}

HRESULT KeyBounds24(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                    COLORREF key, RECT* bounds) {
  // 24-bit scans use the scalar kernels whatever the CPU level, so no level is looked up.
  static constexpr FindKernels kKey24{FindFirstKey24_Scalar, FindLastKey24_Scalar, ScanRowsKey24_Scalar};
  return Scan(bits, header, 24, x, y, width, height, Rows::kFromTop, kKey24, MakeTest(key, 0, 255), bounds);
}

// In a bottom-up image the same y selects other rows here than in KeyBounds32: y 0 starts at the
// bottom row of the picture.
HRESULT ContentBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                        COLORREF key, LONG minAlpha, LONG maxAlpha, RECT* bounds) {
  return Scan(bits, header, 32, x, y, width, height, Rows::kFromMemoryStart, BoundsKernelsFor(cpu::Current()).content32,
              MakeTest(key, minAlpha, maxAlpha), bounds);
}

}  // namespace iu
