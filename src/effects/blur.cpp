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
#include "composite/geometry.h"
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
// windows reach.
struct Area {
  const std::uint8_t* bits;  // source memory row 0
  std::int64_t width, rows, stride;
  std::int64_t col0, row0;  // first rectangle column and memory row
  std::int64_t radius;
  std::int64_t firstCol, colCount;  // source columns the windows reach
};

BoxWindows From(const BoxWindows& w, std::int32_t i) {
  BoxWindows v = w;
  v.lo += i, v.hi += i, v.colCount += i, v.colWeight += i;
  return v;
}

template <class T>
HRESULT Blur(const PairMapping& m, const Area& a, const Kernels<T>& k) {
  const std::int64_t n = a.colCount;
  std::unique_ptr<T[]> prefix = Scratch<T>((n + 1) * 4);
  std::unique_ptr<std::uint8_t[]> zeroRow = Scratch<std::uint8_t>(n * 4);
  std::unique_ptr<std::int32_t[]> lo = Scratch<std::int32_t>(m.cols), hi = Scratch<std::int32_t>(m.cols);
  std::unique_ptr<std::uint32_t[]> colCount = Scratch<std::uint32_t>(m.cols);
  std::unique_ptr<double[]> colWeight = Scratch<double>(m.cols);
  if (!prefix || !zeroRow || !lo || !hi || !colCount || !colWeight) return E_OUTOFMEMORY;

  const std::int64_t r = a.radius;
  for (std::int32_t i = 0; i < m.cols; ++i) {
    const std::int64_t c = a.col0 + i;
    const std::int64_t first = std::max<std::int64_t>(c - r, 0), last = std::min<std::int64_t>(c + r, a.width - 1);
    lo[i] = static_cast<std::int32_t>(first - a.firstCol);
    hi[i] = static_cast<std::int32_t>(last - a.firstCol + 1);
    colCount[i] = static_cast<std::uint32_t>(last - first + 1);
    colWeight[i] = 1.0 / colCount[i];
  }
  BoxWindows w;
  w.lo = lo.get(), w.hi = hi.get(), w.colCount = colCount.get(), w.colWeight = colWeight.get();
  // Pixels [run0, run1) have windows that no image edge clips sideways: one
  // run of equal windows, 2r + 1 columns wide.
  const std::int32_t run0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(r - a.col0, 0, m.cols));
  const std::int32_t run1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(a.width - r - a.col0, run0, m.cols));

  const auto row = [&](std::int64_t memoryRow) {
    return a.bits + static_cast<std::ptrdiff_t>(memoryRow * a.stride + a.firstCol * 4);
  };
  const int cn = static_cast<int>(n);
  const std::uint8_t* zero = zeroRow.get();
  const std::int64_t top = std::min(a.row0 + r, a.rows - 1);
  for (std::int64_t s = std::max<std::int64_t>(a.row0 - r, 0); s < top; ++s)
    k.slidePrefix(row(s), zero, prefix.get(), cn);
  for (std::int32_t j = 0; j < m.rows; ++j) {
    const std::int64_t mr = a.row0 + j;
    // The window of the first row gains its last row here; later windows
    // gain one row below and lose one above, where the image has them.
    const bool gains = mr + r <= a.rows - 1 || j == 0, loses = j > 0 && mr - r - 1 >= 0;
    if (gains || loses)
      k.slidePrefix(gains ? row(j == 0 ? top : mr + r) : zero, loses ? row(mr - r - 1) : zero, prefix.get(), cn);
    w.rowCount = static_cast<std::uint32_t>(std::min(mr + r, a.rows - 1) - std::max<std::int64_t>(mr - r, 0) + 1);
    w.rowWeight = 1.0 / w.rowCount;
    std::uint8_t* d = m.DstRow(j);
    if constexpr (std::is_same_v<T, std::uint32_t>) {
      const std::uint64_t runWindow = std::uint64_t(2 * r + 1) * w.rowCount;
      if (run1 > run0 && runWindow <= kMaxRunWindow) {
        k.mean(prefix.get(), d, run0, w);
        k.run(prefix.get() + static_cast<std::ptrdiff_t>(lo[run0]) * 4, d + std::ptrdiff_t{run0} * 4, run1 - run0,
              static_cast<int>(2 * r + 1), static_cast<std::uint32_t>(runWindow),
              RunWeight(static_cast<std::uint32_t>(runWindow)));
        k.mean(prefix.get(), d + std::ptrdiff_t{run1} * 4, m.cols - run1, From(w, run1));
        continue;
      }
    }
    k.mean(prefix.get(), d, m.cols, w);
  }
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
  PairRequest req;
  req.dstBits = dstBits, req.dstHeader = dstHeader, req.dstBitCount = 32;
  req.x = x, req.y = y, req.width = width, req.height = height;
  req.srcBits = srcBits, req.srcHeader = srcHeader, req.srcBitCount = 32;
  req.sx = sx, req.sy = sy;
  PairMapping m;
  const HRESULT hr = MapPair(req, &m);
  if (hr != S_OK || m.Empty()) return hr;

  // The mapping's first source pixel gives the rectangle's column and memory
  // row in the source (after any clipping of a negative destination origin).
  const ImageLayout s = LayoutOf(*srcHeader);
  Area a;
  a.bits = static_cast<const std::uint8_t*>(srcBits);
  a.width = s.width, a.rows = s.rows, a.stride = s.stride;
  const std::int64_t offset = m.src - a.bits;
  a.row0 = offset / s.stride;
  a.col0 = (offset % s.stride) / 4;
  a.radius = radius;
  a.firstCol = std::max<std::int64_t>(a.col0 - a.radius, 0);
  a.colCount = std::min<std::int64_t>(a.col0 + m.cols - 1 + a.radius, a.width - 1) - a.firstCol + 1;

  // Every row the windows reach must be addressable, not only the rectangle's.
  const std::int64_t lastRow = std::min<std::int64_t>(a.row0 + m.rows - 1 + a.radius, a.rows - 1);
  const std::int64_t rowEnd = (a.firstCol + a.colCount) * 4;
  if (lastRow > 0 && a.stride > (PTRDIFF_MAX - rowEnd) / lastRow) return E_INVALIDARG;

  // Window sums stay below 2^31 for windows of up to 2^31 / 255 pixels; the
  // fast kernels need that, larger windows take 64-bit sums.
  const std::int64_t side = 2 * a.radius + 1;
  const std::int64_t maxWindow = std::min(side, a.width) * std::min(side, a.rows);
  if (maxWindow <= INT32_MAX / 255) {
    const BlurKernels& k = BlurKernelsFor(cpu::Current());
    return Blur<std::uint32_t>(m, a, Kernels<std::uint32_t>{k.slidePrefix, k.mean, k.run});
  }
  return Blur<std::uint64_t>(m, a,
                             Kernels<std::uint64_t>{SlidePrefix<std::uint64_t>, BoxMeanRow<std::uint64_t>, nullptr});
}

}  // namespace iu
