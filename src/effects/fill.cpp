/*
 * Paints rectangles, whole or masked by a source image, into 32-bit and 24-bit pixel memory. A
 * public function first has its rectangle turned into a mapping, which gives row addresses and the
 * columns and rows to paint, then converts colour, alpha and key once and runs a row kernel over
 * the rows. The 32-bit fills take their kernels from a table picked for the processor, while the
 * 24-bit ones use the scalar blend kernels directly. The four shape functions differ only in depth
 * and alpha range and share two workers. An empty mapping ends a call early with S_OK and no pixel
 * written.
 */
#include "effects/fill.h"

#include <climits>
#include <utility>

#include "base/cpu.h"
#include "dib/geometry.h"
#include "dib/pixel.h"
#include "effects/fill_p.h"

namespace iu {

// The vector fills hand over rows shorter than one vector to this loop. A count of zero or less
// writes nothing.
void FillRow32_Scalar(std::uint8_t* dst, int count, std::uint32_t value) {
  for (int i = 0; i < count; ++i, dst += 4) Store32(dst, value);
}

// The vector shape kernels finish their last few pixels here, so a change to the paint rule must
// be made in those kernels too.
void FillShapeRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                           std::uint32_t key, int low, int high) {
  for (int i = 0; i < count; ++i, src += 4, dst += 4) {
    const std::uint32_t s = Load32(src);
    const int a = static_cast<int>(s >> 24);
    // The source alpha is masked off before the key test, so key must have a zero top byte or it
    // would match nothing. With key 0x00FF00FF, source 0x80FF00FF is skipped at whatever range;
    // 0x80FF00FE has alpha 128 and is painted for 0 ... 255 but not for 0 ... 127.
    if ((s & kColorMask) != key && a >= low && a <= high) Store32(dst, value);
  }
}

namespace {

// Bytes lie blue, green, red in memory, the low byte of color first. At weight 128, channel 100
// towards 200 gives 100 + (12800 >> 8) = 150. The shift rounds down, so at weight 2 a channel of 1
// towards 0 becomes 0, while 0 towards 1 stays 0.
inline void BlendPixel24(std::uint8_t* d, std::uint32_t color, int weight) {
  d[0] = BlendChannel(d[0], static_cast<int>(color & 0xFF), weight);
  d[1] = BlendChannel(d[1], static_cast<int>((color >> 8) & 0xFF), weight);
  d[2] = BlendChannel(d[2], static_cast<int>((color >> 16) & 0xFF), weight);
}

}  // namespace

void FillRow24_Scalar(std::uint8_t* dst, int count, std::uint32_t color, int weight) {
  for (int i = 0; i < count; ++i, dst += 3) BlendPixel24(dst, color, weight);
}

// Source and destination advance by 4 and 3 bytes, which keeps the pixels paired. The source alpha
// only decides whether a pixel is painted; it does not scale the weight.
void FillShapeRow24_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t color, int weight,
                           std::uint32_t key, int low, int high) {
  for (int i = 0; i < count; ++i, src += 4, dst += 3) {
    const std::uint32_t s = Load32(src);
    const int a = static_cast<int>(s >> 24);
    if ((s & kColorMask) != key && a >= low && a <= high) BlendPixel24(dst, color, weight);
  }
}

// The tables are static, so the returned reference stays valid after the call. Their initialisers
// go by position, and the first and third fields have the same type, so swapping those two would
// compile unnoticed.
const FillKernels& FillKernelsFor(cpu::Level level) {
  static constexpr FillKernels kScalar{FillRow32_Scalar, FillShapeRow32_Scalar, FillRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr FillKernels kSSE2{FillRow32_SSE2, FillShapeRow32_SSE2, FillRow32_RepStos};
#endif
#if defined(IU_SIMD_AVX2)
  // The string-store fill is declared only under IU_SIMD_SSE2, so a build with AVX2 kernels needs
  // that macro defined as well.
  static constexpr FillKernels kAVX2{FillRow32_AVX2, FillShapeRow32_AVX2, FillRow32_RepStos};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

namespace {

HRESULT MapFill(void* dstBits, const BITMAPINFOHEADER* dstHeader, int bitCount, LONG x, LONG y, LONG width, LONG height,
                SingleMapping* m) {
  // The mapping's own result takes precedence over the origin check, and a result other than S_OK
  // is passed on unchanged.
  const HRESULT hr = MapSingle(RequestOf(dstBits, dstHeader, bitCount, x, y, width, height), m);
  if (hr != S_OK) return hr;
  // Fills never clip at the near edges: a negative origin is refused.
  if (x < 0 || y < 0) {
    *m = SingleMapping{};
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT MapShape(void* dstBits, const BITMAPINFOHEADER* dstHeader, int dstBitCount, LONG x, LONG y, LONG width,
                 LONG height, const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy,
                 PairMapping* m) {
  const HRESULT hr =
      MapPair(RequestOf(dstBits, dstHeader, dstBitCount, x, y, width, height, srcBits, srcHeader, 32, sx, sy), m);
  if (hr != S_OK) return hr;
  // Only the destination origin is checked here; sx and sy are left to MapPair. The mapping is
  // cleared on refusal so that it describes no pixels.
  if (x < 0 || y < 0) {
    *m = PairMapping{};
    return E_INVALIDARG;
  }
  return S_OK;
}

// Low and high clamped to 0 ... 255, in order.
std::pair<int, int> AlphaRange(LONG low, LONG high) {
  // Clamping comes before the swap, so the range holds at least one value: 200, 50 becomes 50 ...
  // 200, and 300, 400 becomes 255 ... 255, which still paints opaque source pixels. The vector
  // kernels compare against low - 1 and high + 1, which thus stay within -1 ... 256.
  int lo = ClampByte(low), hi = ClampByte(high);
  if (lo > hi) std::swap(lo, hi);
  return {lo, hi};
}

HRESULT ShapeFill32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                    const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                    LONG alpha, COLORREF key, std::pair<int, int> range) {
  PairMapping m;
  const HRESULT hr = MapShape(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, sx, sy, &m);
  if (hr != S_OK || m.Empty()) return hr;
  // The alpha is stored, not blended: red (COLORREF 0x000000FF) with alpha 128 gives 0x80FF0000,
  // and alpha 0 still overwrites the pixel's colour.
  const std::uint32_t value = ColorToPixel(color, ClampByte(alpha));
  // A COLORREF has red in its low byte and a pixel has blue there, so the key must be reordered
  // before it is compared: 0x00030201 becomes 0x00010203.
  const std::uint32_t k = KeyToPixel(key);
  const FillShapeRow32Fn row = FillKernelsFor(cpu::Current()).fillShape32;
  for (std::int32_t r = 0; r < m.rows; ++r) row(m.SrcRow(r), m.DstRow(r), m.cols, value, k, range.first, range.second);
  return S_OK;
}

HRESULT ShapeFill24(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                    const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                    LONG opacity, COLORREF key, std::pair<int, int> range) {
  PairMapping m;
  const HRESULT hr = MapShape(dstBits, dstHeader, 24, x, y, width, height, srcBits, srcHeader, sx, sy, &m);
  if (hr != S_OK || m.Empty()) return hr;
  // KeyToPixel serves for the paint colour too, since a 24-bit pixel has no alpha byte to fill.
  const std::uint32_t c = KeyToPixel(color);
  // The weight is even: opacity 127 and 128 both give 128, 1 gives 2, 0 gives 0 and leaves the
  // pixels as they are, and 255 gives 256.
  const int weight = AlphaWeight(ClampByte(opacity));
  const std::uint32_t k = KeyToPixel(key);
  for (std::int32_t r = 0; r < m.rows; ++r)
    FillShapeRow24_Scalar(m.SrcRow(r), m.DstRow(r), m.cols, c, weight, k, range.first, range.second);
  return S_OK;
}

}  // namespace

HRESULT FillRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                   COLORREF color, LONG alpha) {
  SingleMapping m;
  const HRESULT hr = MapFill(dstBits, dstHeader, 32, x, y, width, height, &m);
  if (hr != S_OK || m.Empty()) return hr;
  const std::uint32_t value = ColorToPixel(color, ClampByte(alpha));
  // Widened before multiplying, as columns times rows can exceed an int.
  const std::int64_t total = std::int64_t{m.cols} * m.rows;
  const FillKernels& k = FillKernelsFor(cpu::Current());
  // The size of the whole fill decides, not that of a row: 512 x 256 pixels are 524288 bytes and
  // reach the threshold, even if the rows are then filled one by one.
  const FillRow32Fn row = total * 4 >= kLargeFillBytes ? k.fill32Large : k.fill32;
  // Full-width rows of a 32-bit image follow one another without a gap: fill
  // them as one run where the count fits.
  if (m.x == 0 && std::int64_t{m.cols} * 4 == m.stride && total <= INT_MAX) {
    // The stride test also rules out a negative stride, so the run goes upwards in memory from
    // m.first. The kernels take an int count, hence the INT_MAX limit.
    row(m.first, static_cast<int>(total), value);
    return S_OK;
  }
  // Row by row, the pixels beside a narrower rectangle are left untouched.
  for (std::int32_t r = 0; r < m.rows; ++r) row(m.Row(r), m.cols, value);
  return S_OK;
}

HRESULT FillRect24(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                   COLORREF color, LONG opacity) {
  SingleMapping m;
  const HRESULT hr = MapFill(dstBits, dstHeader, 24, x, y, width, height, &m);
  if (hr != S_OK || m.Empty()) return hr;
  const std::uint32_t c = KeyToPixel(color);
  const int weight = AlphaWeight(ClampByte(opacity));
  // Rows are not joined into one run here, because 24-bit rows are padded to four bytes: 5 pixels
  // take 15 bytes in a 16-byte row.
  for (std::int32_t r = 0; r < m.rows; ++r) FillRow24_Scalar(m.Row(r), m.cols, c, weight);
  return S_OK;
}

HRESULT FillShape32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                    const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                    LONG alpha, COLORREF key) {
  // The range 0 ... 255 admits every source alpha, which leaves the key as the only test.
  return ShapeFill32(dstBits, dstHeader, x, y, width, height, srcBits, srcHeader, sx, sy, color, alpha, key, {0, 255});
}

HRESULT FillShape24(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                    const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                    LONG opacity, COLORREF key) {
  return ShapeFill24(dstBits, dstHeader, x, y, width, height, srcBits, srcHeader, sx, sy, color, opacity, key,
                     {0, 255});
}

HRESULT FillShapeAlphaRange32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                              const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                              LONG alpha, COLORREF key, LONG low, LONG high) {
  // The bounds are put in order here because ShapeFill32 passes its range to the kernels
  // unchecked.
  return ShapeFill32(dstBits, dstHeader, x, y, width, height, srcBits, srcHeader, sx, sy, color, alpha, key,
                     AlphaRange(low, high));
}

HRESULT FillShapeAlphaRange24(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                              const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                              LONG opacity, COLORREF key, LONG low, LONG high) {
  return ShapeFill24(dstBits, dstHeader, x, y, width, height, srcBits, srcHeader, sx, sy, color, opacity, key,
                     AlphaRange(low, high));
}

}  // namespace iu
