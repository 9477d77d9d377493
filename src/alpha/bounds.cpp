#include "alpha/bounds.h"

#include <algorithm>
#include <climits>

#include "alpha/bounds_p.h"
#include "dib/geometry.h"
#include "dib/pixel.h"

namespace iu {
namespace {

bool PassesKey32(const std::uint8_t* p, const PixelTest& t) {
  return (Load32(p) & kColorMask) != t.key;
}
bool PassesKey24(const std::uint8_t* p, const PixelTest& t) {
  return Load24(p) != t.key;
}
bool PassesAlpha32(const std::uint8_t* p, const PixelTest& t) {
  return p[3] >= t.minAlpha && p[3] <= t.maxAlpha;
}
bool PassesContent32(const std::uint8_t* p, const PixelTest& t) {
  return PassesKey32(p, t) && PassesAlpha32(p, t);
}

template <int kBytes, bool (*Passes)(const std::uint8_t*, const PixelTest&)>
int First(const std::uint8_t* row, int count, const PixelTest& t) {
  for (int i = 0; i < count; ++i)
    if (Passes(row + i * kBytes, t)) return i;
  return -1;
}

template <int kBytes, bool (*Passes)(const std::uint8_t*, const PixelTest&)>
int Last(const std::uint8_t* row, int count, const PixelTest& t) {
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

const BoundsKernels& BoundsKernelsFor(cpu::Level level) {
  static constexpr BoundsKernels kScalar{{FindFirstKey32_Scalar, FindLastKey32_Scalar},
                                         {FindFirstAlpha32_Scalar, FindLastAlpha32_Scalar},
                                         {FindFirstContent32_Scalar, FindLastContent32_Scalar}};
#if defined(IU_SIMD_SSE2)
  static constexpr BoundsKernels kSSE2{{FindFirstKey32_SSE2, FindLastKey32_SSE2},
                                       {FindFirstAlpha32_SSE2, FindLastAlpha32_SSE2},
                                       {FindFirstContent32_SSE2, FindLastContent32_SSE2}};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr BoundsKernels kAVX2{{FindFirstKey32_AVX2, FindLastKey32_AVX2},
                                       {FindFirstAlpha32_AVX2, FindLastAlpha32_AVX2},
                                       {FindFirstContent32_AVX2, FindLastContent32_AVX2}};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

namespace {

enum class Rows {
  kFromTop,         // picture rows y ... counted from the top edge
  kFromMemoryStart  // memory rows y ... counted from memory row 0
};

PixelTest MakeTest(COLORREF key, LONG minAlpha, LONG maxAlpha) {
  PixelTest t;
  t.key = KeyToPixel(key);
  int lo = ClampByte(minAlpha), hi = ClampByte(maxAlpha);
  if (lo > hi) std::swap(lo, hi);
  t.minAlpha = static_cast<std::uint8_t>(lo);
  t.maxAlpha = static_cast<std::uint8_t>(hi);
  return t;
}

// One forward pass over the rows in memory order, so that the hardware
// prefetcher sees a single ascending stream whatever the orientation. The
// search for the next row with a match reads each row from its left end up
// to its first match; a row with one is then searched from its right end for
// a match beyond the right bound. Rows without a match are read once, rows
// beside the content only in its margins. Rows that follow one another
// without a gap are searched as one run, which saves a call per row.
HRESULT Scan(const void* bits, const BITMAPINFOHEADER* header, int bitCount, LONG x, LONG y, LONG width, LONG height,
             Rows rows, const FindKernels& find, const PixelTest& test, RECT* bounds) {
  if (!bits || !header || header->biBitCount != bitCount || x < 0 || y < 0) return E_INVALIDARG;
  const bool topDown = header->biHeight < 0;
  SingleRequest r = RequestOf(const_cast<void*>(bits), header, bitCount, x, y, width, height);  // only read
  r.heightSigned = true;
  r.origin = topDown || rows == Rows::kFromMemoryStart ? RowOrigin::kMemoryStart : RowOrigin::kOriginEdge;
  SingleMapping m;
  const HRESULT hr = MapSingle(r, &m);
  if (hr != S_OK) return hr;

  // The mapped rows ascend in memory; in a bottom-up image the last of them
  // is the top of the picture. r0 is the picture row of the topmost one: y,
  // except for memory-order rows of a bottom-up image.
  std::int64_t r0 = y;
  if (rows == Rows::kFromMemoryStart && !topDown) {
    const std::int64_t h = Abs64(header->biHeight);
    const std::int64_t count = std::min<std::int64_t>(std::int64_t{y} + height, h) - y;
    r0 = h - y - count;
  }
  const int cols = m.cols, pixel = m.pixelBytes;
  const bool gapless = m.stride == std::ptrdiff_t{cols} * pixel && std::int64_t{m.rows} * cols <= INT_MAX;
  // The first row at or after j with a match, and in *f the column of its
  // first match; m.rows when there is none.
  const auto nextMatch = [&](std::int32_t j, int* f) -> std::int32_t {
    if (j >= m.rows) return m.rows;
    if (gapless) {
      const int k = find.first(m.Row(j), static_cast<int>(std::int64_t{m.rows - j} * cols), test);
      if (k < 0) return m.rows;
      *f = k % cols;
      return j + k / cols;
    }
    for (; j < m.rows; ++j)
      if ((*f = find.first(m.Row(j), cols, test)) >= 0) return j;
    return m.rows;
  };

  int f = 0;
  const std::int32_t first = m.Empty() ? m.rows : nextMatch(0, &f);  // memory-order rows
  if (m.Empty() || first >= m.rows) {
    if (bounds) *bounds = RECT{x, static_cast<LONG>(r0), x, static_cast<LONG>(r0)};
    return S_FALSE;
  }
  std::int32_t last = first;
  int left = f;
  int right = f + find.last(m.Row(first) + f * pixel, cols - f, test);
  for (std::int32_t j = nextMatch(first + 1, &f); j < m.rows; j = nextMatch(j + 1, &f)) {
    last = j;
    left = std::min(left, f);
    if (right < cols - 1) {
      const int l = find.last(m.Row(j) + (right + 1) * pixel, cols - right - 1, test);
      if (l >= 0) right += 1 + l;
    }
  }
  // Memory-order indices to rows from the top of the picture.
  const std::int32_t top = topDown ? first : m.rows - 1 - last;
  const std::int32_t bottom = topDown ? last : m.rows - 1 - first;
  if (bounds)
    *bounds = RECT{static_cast<LONG>(x + left), static_cast<LONG>(r0 + top), static_cast<LONG>(x + right),
                   static_cast<LONG>(r0 + bottom)};
  return S_OK;
}

}  // namespace

HRESULT AlphaBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                      LONG minAlpha, LONG maxAlpha, RECT* bounds) {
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
  static constexpr FindKernels kKey24{FindFirstKey24_Scalar, FindLastKey24_Scalar};
  return Scan(bits, header, 24, x, y, width, height, Rows::kFromTop, kKey24, MakeTest(key, 0, 255), bounds);
}

HRESULT ContentBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                        COLORREF key, LONG minAlpha, LONG maxAlpha, RECT* bounds) {
  return Scan(bits, header, 32, x, y, width, height, Rows::kFromMemoryStart, BoundsKernelsFor(cpu::Current()).content32,
              MakeTest(key, minAlpha, maxAlpha), bounds);
}

}  // namespace iu
