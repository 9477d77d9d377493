#include "effects/blur.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "base/cpu.h"
#include "composite/alpha_composite.h"
#include "dib/geometry.h"
#include "effects/blur_p.h"

namespace iu {
namespace {

// The kernels over sums of type T: the 32-bit instances are the reference
// kernels of blur_p.h; the 64-bit instances serve windows whose sums could
// reach 2^31.
template <class T>
void SlidePrefix(const std::uint8_t* add, const std::uint8_t* sub, T* prefix, int count) {
  T running[4] = {0, 0, 0, 0};
  for (int i = 0; i < count; ++i, add += 4, sub += 4) {
    prefix += 4;
    for (int c = 0; c < 4; ++c) prefix[c] += running[c] += static_cast<T>(add[c]) - static_cast<T>(sub[c]);
  }
}

template <class T>
void BoxMeanRow(const T* prefix, std::uint8_t* dst, int count, const BoxWindows& w) {
  for (int i = 0; i < count; ++i, dst += 4) {
    const T* lo = prefix + static_cast<std::ptrdiff_t>(w.lo[i]) * 4;
    const T* hi = prefix + static_cast<std::ptrdiff_t>(w.hi[i]) * 4;
    const T n = static_cast<T>(w.colCount[i]) * w.rowCount;
    for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>((hi[c] - lo[c]) / n);
  }
}

template <class T>
struct Kernels {
  void (*slidePrefix)(const std::uint8_t*, const std::uint8_t*, T*, int);
  void (*mean)(const T*, std::uint8_t*, int, const BoxWindows&);
  BoxMeanRun32Fn run;  // used by the 32-bit path only
};

// Per-call scratch of `count` zeroed elements, or null when the size does not
// fit the address space or the memory cannot be had.
template <class T>
std::unique_ptr<T[]> Scratch(std::int64_t count) {
  if (count < 0 || static_cast<std::uint64_t>(count) > (SIZE_MAX / 2) / sizeof(T)) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]());
}

// Where the rectangle sits in the source, and the part of the source the
// windows reach. The windows are clipped to the whole source, `width` x `rows`
// pixels; only the `held` part of it is in memory and every other pixel is
// transparent black (for BoxBlurRect32 the held part is the whole source).
struct Area {
  std::int64_t width, rows;
  const std::uint8_t* bits;  // memory row 0 of the held pixels
  std::int64_t stride;
  std::int64_t heldCol, heldRow;     // source column and memory row of held pixel (0, 0)
  std::int64_t heldWidth, heldRows;  // held pixels, wholly inside the source
  std::int64_t col0, row0;           // first rectangle column and memory row
  std::int64_t radius;
  std::int64_t firstCol, colCount;  // held source columns the windows reach (colCount may be 0)
};

// Fills in the held columns the windows of `cols` rectangle columns reach.
void SetReach(Area* a, std::int64_t cols) {
  a->firstCol = std::max(a->col0 - a->radius, a->heldCol);
  const std::int64_t last = std::min(a->col0 + cols - 1 + a->radius, a->heldCol + a->heldWidth - 1);
  a->colCount = std::max<std::int64_t>(last - a->firstCol + 1, 0);
}

BoxWindows From(const BoxWindows& w, std::int32_t i) {
  BoxWindows v = w;
  v.lo += i, v.hi += i, v.colCount += i, v.colWeight += i;
  return v;
}

// Destination rows gathered into a band and handed to `to` a band at a time,
// in place of the mapping's destination rows.
struct BandWriter {
  std::uint8_t* band;
  std::ptrdiff_t step;  // bytes from one band row to the next
  std::int32_t rows;    // rows the band holds
  const BlurBands* to;
};

template <class T>
HRESULT Blur(const PairMapping& m, const Area& a, const Kernels<T>& k, const BandWriter* bands) {
  const std::int64_t n = a.colCount;
  std::unique_ptr<T[]> prefix = Scratch<T>((n + 1) * 4);
  std::unique_ptr<std::uint8_t[]> zeroRow = Scratch<std::uint8_t>(std::max<std::int64_t>(n, 1) * 4);
  std::unique_ptr<std::int32_t[]> lo = Scratch<std::int32_t>(m.cols), hi = Scratch<std::int32_t>(m.cols);
  std::unique_ptr<std::uint32_t[]> colCount = Scratch<std::uint32_t>(m.cols);
  std::unique_ptr<double[]> colWeight = Scratch<double>(m.cols);
  if (!prefix || !zeroRow || !lo || !hi || !colCount || !colWeight) return E_OUTOFMEMORY;

  // A window counts every source pixel it covers; its sum is taken over the
  // held columns, the others being zero.
  const std::int64_t r = a.radius, heldEnd = a.firstCol + n;
  for (std::int32_t i = 0; i < m.cols; ++i) {
    const std::int64_t c = a.col0 + i;
    const std::int64_t first = std::max<std::int64_t>(c - r, 0), last = std::min<std::int64_t>(c + r, a.width - 1);
    lo[i] = static_cast<std::int32_t>(std::clamp(first, a.firstCol, heldEnd) - a.firstCol);
    hi[i] = static_cast<std::int32_t>(std::clamp(last + 1, a.firstCol, heldEnd) - a.firstCol);
    colCount[i] = static_cast<std::uint32_t>(last - first + 1);
    colWeight[i] = 1.0 / colCount[i];
  }
  BoxWindows w;
  w.lo = lo.get(), w.hi = hi.get(), w.colCount = colCount.get(), w.colWeight = colWeight.get();
  // Pixels [run0, run1) have windows that neither an image edge nor the end
  // of the held columns clips sideways: one run of equal windows, 2r + 1
  // columns wide.
  const std::int32_t run0 =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(std::max(r, a.firstCol + r) - a.col0, 0, m.cols));
  const std::int32_t run1 =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min(a.width, heldEnd) - r - a.col0, run0, m.cols));

  // Source memory row s, or null for a row outside the held pixels.
  const auto row = [&](std::int64_t s) -> const std::uint8_t* {
    if (s < a.heldRow || s >= a.heldRow + a.heldRows || n == 0) return nullptr;
    return a.bits + static_cast<std::ptrdiff_t>((s - a.heldRow) * a.stride + (a.firstCol - a.heldCol) * 4);
  };
  const int cn = static_cast<int>(n);
  const std::uint8_t* zero = zeroRow.get();
  const auto slide = [&](const std::uint8_t* add, const std::uint8_t* sub) {
    if (add || sub) k.slidePrefix(add ? add : zero, sub ? sub : zero, prefix.get(), cn);
  };
  const std::int64_t top = std::min(a.row0 + r, a.rows - 1);
  for (std::int64_t s = std::max({a.row0 - r, std::int64_t{0}, a.heldRow}); s < std::min(top, a.heldRow + a.heldRows);
       ++s)
    slide(row(s), nullptr);
  for (std::int32_t j = 0; j < m.rows; ++j) {
    const std::int64_t mr = a.row0 + j;
    // The window of the first row gains its last row here; later windows
    // gain one row below and lose one above, where the image has them.
    const bool gains = mr + r <= a.rows - 1 || j == 0, loses = j > 0 && mr - r - 1 >= 0;
    slide(gains ? row(j == 0 ? top : mr + r) : nullptr, loses ? row(mr - r - 1) : nullptr);
    w.rowCount = static_cast<std::uint32_t>(std::min(mr + r, a.rows - 1) - std::max<std::int64_t>(mr - r, 0) + 1);
    w.rowWeight = 1.0 / w.rowCount;
    const std::int32_t inBand = bands ? j % bands->rows : 0;
    std::uint8_t* d = bands ? bands->band + inBand * bands->step : m.DstRow(j);
    bool done = false;
    if constexpr (std::is_same_v<T, std::uint32_t>) {
      const std::uint64_t runWindow = std::uint64_t(2 * r + 1) * w.rowCount;
      if (run1 > run0 && runWindow <= kMaxRunWindow) {
        k.mean(prefix.get(), d, run0, w);
        k.run(prefix.get() + static_cast<std::ptrdiff_t>(lo[run0]) * 4, d + std::ptrdiff_t{run0} * 4, run1 - run0,
              static_cast<int>(2 * r + 1), static_cast<std::uint32_t>(runWindow),
              RunWeight(static_cast<std::uint32_t>(runWindow)));
        k.mean(prefix.get(), d + std::ptrdiff_t{run1} * 4, m.cols - run1, From(w, run1));
        done = true;
      }
    }
    if (!done) k.mean(prefix.get(), d, m.cols, w);
    if (bands && (inBand + 1 == bands->rows || j + 1 == m.rows))
      bands->to->put(bands->to->context, j - inBand, inBand + 1, bands->band, bands->step);
  }
  return S_OK;
}

// Runs the walk with 32-bit sums where every window's sum stays below 2^31
// (the fast kernels need that), with 64-bit sums otherwise.
HRESULT BlurArea(const PairMapping& m, const Area& a, const BandWriter* bands = nullptr) {
  const std::int64_t side = 2 * a.radius + 1;
  const std::int64_t maxHeld = std::min(side, a.heldWidth) * std::min(side, a.heldRows);
  if (maxHeld <= INT32_MAX / 255) {
    const BlurKernels& k = BlurKernelsFor(cpu::Current());
    return Blur<std::uint32_t>(m, a, Kernels<std::uint32_t>{k.slidePrefix, k.mean, k.run}, bands);
  }
  return Blur<std::uint64_t>(
      m, a, Kernels<std::uint64_t>{SlidePrefix<std::uint64_t>, BoxMeanRow<std::uint64_t>, nullptr}, bands);
}

bool Inside(std::int64_t at, std::int64_t extent, std::int64_t size) {
  return at >= 0 && extent >= 0 && at <= size && extent <= size - at;
}

// Checks a padded source and the width x height rectangle read from it at
// (sx, sy), and describes it; the rectangle's columns start at 0 in `a`.
HRESULT PaddedAreaOf(const PaddedSource& src, std::int64_t width, std::int64_t height, std::int64_t sx, std::int64_t sy,
                     LONG radius, Area* a) {
  if (!src.bits || !src.header) return E_INVALIDARG;
  const ImageLayout h = LayoutOf(*src.header);
  if (h.bitCount != 32) return E_INVALIDARG;
  // Every extent is checked against its image before any product is formed;
  // the source must be one an image could be (2^31 - 1 bytes at most).
  if (src.width < 1 || src.rows < 1 || src.width > kMaxSectionBytes / 4 ||
      src.rows > kMaxSectionBytes / (src.width * 4))
    return E_INVALIDARG;
  if (!Inside(sx, width, src.width) || !Inside(sy, height, src.rows) || !Inside(src.column, h.width, src.width) ||
      !Inside(src.row, h.rows, src.rows))
    return E_INVALIDARG;
  a->width = src.width, a->rows = src.rows;
  a->bits = static_cast<const std::uint8_t*>(src.bits);
  a->stride = h.stride;
  a->heldCol = src.column, a->heldRow = src.row;
  a->heldWidth = h.width, a->heldRows = h.rows;
  a->col0 = sx, a->row0 = sy;
  a->radius = std::max<LONG>(radius, 0);
  SetReach(a, width);
  return S_OK;
}

}  // namespace

void SlidePrefix32_Scalar(const std::uint8_t* add, const std::uint8_t* sub, std::uint32_t* prefix, int count) {
  SlidePrefix<std::uint32_t>(add, sub, prefix, count);
}

void BoxMeanRow32_Scalar(const std::uint32_t* prefix, std::uint8_t* dst, int count, const BoxWindows& w) {
  BoxMeanRow<std::uint32_t>(prefix, dst, count, w);
}

void BoxMeanRun32_Scalar(const std::uint32_t* prefix, std::uint8_t* dst, int count, int window, std::uint32_t n,
                         float) {
  const std::uint32_t* end = prefix + std::ptrdiff_t{window} * 4;
  for (int i = 0; i < count; ++i, prefix += 4, end += 4, dst += 4)
    for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>((end[c] - prefix[c]) / n);
}

float RunWeight(std::uint32_t n) {
  float w = static_cast<float>(1.0 / n);
  // w * n is exact in double; step up once if w fell below 1 / n.
  if (static_cast<double>(w) * n < 1.0) w = std::nextafter(w, 2.0f);
  return w;
}

const BlurKernels& BlurKernelsFor(cpu::Level level) {
  static constexpr BlurKernels kScalar{SlidePrefix32_Scalar, BoxMeanRow32_Scalar, BoxMeanRun32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr BlurKernels kSSE2{SlidePrefix32_SSE2, BoxMeanRow32_SSE2, BoxMeanRun32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr BlurKernels kAVX2{SlidePrefix32_SSE2, BoxMeanRow32_AVX2, BoxMeanRun32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

HRESULT BoxBlurRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                      const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG radius) {
  if (radius <= 0) return CopyRect32(dstBits, dstHeader, x, y, width, height, srcBits, srcHeader, sx, sy);
  PairMapping m;
  const HRESULT hr =
      MapPair(RequestOf(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, sx, sy), &m);
  if (hr != S_OK || m.Empty()) return hr;

  // The mapping's first source pixel gives the rectangle's column and memory
  // row in the source (after any clipping of a negative destination origin).
  const ImageLayout s = LayoutOf(*srcHeader);
  Area a;
  a.width = a.heldWidth = s.width, a.rows = a.heldRows = s.rows;
  a.bits = static_cast<const std::uint8_t*>(srcBits);
  a.stride = s.stride;
  a.heldCol = a.heldRow = 0;
  const std::int64_t offset = m.src - a.bits;
  a.row0 = offset / s.stride;
  a.col0 = (offset % s.stride) / 4;
  a.radius = radius;
  SetReach(&a, m.cols);

  // Every row the windows reach must be addressable, not only the rectangle's.
  const std::int64_t lastRow = std::min<std::int64_t>(a.row0 + m.rows - 1 + a.radius, a.rows - 1);
  const std::int64_t rowEnd = (a.firstCol + a.colCount) * 4;
  if (lastRow > 0 && a.stride > (PTRDIFF_MAX - rowEnd) / lastRow) return E_INVALIDARG;
  return BlurArea(m, a);
}

HRESULT BoxBlurPaddedRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, std::int64_t x, std::int64_t y,
                            std::int64_t width, std::int64_t height, const PaddedSource& src, std::int64_t sx,
                            std::int64_t sy, LONG radius) {
  if (!dstBits || !dstHeader) return E_INVALIDARG;
  const ImageLayout d = LayoutOf(*dstHeader);
  if (d.bitCount != 32 || !Inside(x, width, d.width) || !Inside(y, height, d.rows)) return E_INVALIDARG;
  Area a;
  if (const HRESULT hr = PaddedAreaOf(src, width, height, sx, sy, radius, &a); hr != S_OK) return hr;
  if (width == 0 || height == 0) return S_OK;

  PairMapping m;
  m.cols = static_cast<std::int32_t>(width);
  m.rows = static_cast<std::int32_t>(height);
  m.dst = static_cast<std::uint8_t*>(dstBits) + static_cast<std::ptrdiff_t>(y * d.stride + x * 4);
  m.dstStep = static_cast<std::ptrdiff_t>(d.stride);
  m.dstPixelBytes = 4;
  return BlurArea(m, a);
}

HRESULT BoxBlurPaddedBands32(std::int64_t width, std::int64_t height, const PaddedSource& src, std::int64_t sx,
                             std::int64_t sy, LONG radius, const BlurBands& bands) {
  if (!bands.put) return E_INVALIDARG;
  Area a;
  if (const HRESULT hr = PaddedAreaOf(src, width, height, sx, sy, radius, &a); hr != S_OK) return hr;
  if (width == 0 || height == 0) return S_OK;

  // A band of about 16 KiB stays in the first-level cache with the prefixes
  // until its consumer has read it.
  const std::int64_t rowBytes = width * 4;
  const std::int64_t bandRows = std::clamp<std::int64_t>((std::int64_t{16} << 10) / rowBytes, 1, height);
  std::unique_ptr<std::uint8_t[]> band = Scratch<std::uint8_t>(bandRows * rowBytes);
  if (!band) return E_OUTOFMEMORY;
  PairMapping m;
  m.cols = static_cast<std::int32_t>(width);
  m.rows = static_cast<std::int32_t>(height);
  const BandWriter writer{band.get(), static_cast<std::ptrdiff_t>(rowBytes), static_cast<std::int32_t>(bandRows),
                          &bands};
  return BlurArea(m, a, &writer);
}

}  // namespace iu
