#include "alpha/bounds.h"

#include <algorithm>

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

// One pass: the first row with a match from the top, then the last one from
// the bottom; rows between them only need their columns left of the left
// bound and right of the right bound looked at.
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

  // The mapped rows ascend in memory; the scan visits them from the top of
  // the picture, so backwards in a bottom-up image. r0 is the picture row of
  // the first one: y, except for memory-order rows of a bottom-up image.
  std::int64_t r0 = y;
  if (rows == Rows::kFromMemoryStart && !topDown) {
    const std::int64_t h = Abs64(header->biHeight);
    const std::int64_t count = std::min<std::int64_t>(std::int64_t{y} + height, h) - y;
    r0 = h - y - count;
  }
  const auto rowAt = [&](std::int32_t j) { return m.Row(topDown ? j : m.rows - 1 - j); };
  const int cols = m.cols, pixel = m.pixelBytes;

  std::int32_t top = -1, bottom = -1;
  int left = 0, right = 0;
  if (!m.Empty()) {
    for (std::int32_t j = 0; j < m.rows && top < 0; ++j) {
      const std::uint8_t* row = rowAt(j);
      const int f = find.first(row, cols, test);
      if (f < 0) continue;
      top = bottom = j;
      left = f;
      right = f + find.last(row + f * pixel, cols - f, test);
    }
  }
  if (top < 0) {
    if (bounds) *bounds = RECT{x, static_cast<LONG>(r0), x, static_cast<LONG>(r0)};
    return S_FALSE;
  }
  for (std::int32_t j = m.rows - 1; j > top; --j) {
    const std::uint8_t* row = rowAt(j);
    const int f = find.first(row, cols, test);
    if (f < 0) continue;
    bottom = j;
    left = std::min(left, f);
    right = std::max(right, f + find.last(row + f * pixel, cols - f, test));
    break;
  }
  for (std::int32_t j = top + 1; j < bottom; ++j) {
    const std::uint8_t* row = rowAt(j);
    if (left > 0) {
      const int f = find.first(row, left, test);
      if (f >= 0) left = f;
    }
    if (right < cols - 1) {
      const int l = find.last(row + (right + 1) * pixel, cols - right - 1, test);
      if (l >= 0) right += 1 + l;
    }
  }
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
