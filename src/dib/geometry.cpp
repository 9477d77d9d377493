/*
 * Turns a rectangle and image headers into row pointers and steps that a pixel loop can follow
 * without further clipping. Both mappers reset the result, check pointers and bit counts, clip
 * against the destination or single image, and then test that the byte offsets fit before forming
 * a pointer. An error therefore leaves an empty mapping, and so does a rectangle clipped to
 * nothing, though that returns S_OK.
 */
#include "dib/geometry.h"

#include <algorithm>
#include <limits>

namespace iu {
namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<std::ptrdiff_t>::max();

// True when every byte of memory rows [firstRow, firstRow + rows) between
// columns [x, x + cols) lies at an offset a ptrdiff_t can hold.
bool Addressable(std::int64_t firstRow, std::int64_t rows, std::int64_t stride, std::int64_t x, std::int64_t cols,
                 int pixelBytes) {
  const std::int64_t lastRow = firstRow + rows - 1;
  const std::int64_t rowEnd = (x + cols) * pixelBytes;  // < 2^34
  if (stride > kMaxOffset || rowEnd > kMaxOffset) return false;
  // Dividing avoids a product that could overflow. With a 32-bit ptrdiff_t, stride 4000 and rowEnd
  // 4000, the last row may be at most 536869. LayoutOf gives stride 0 for depths other than 24 and
  // 32, hence the zero test.
  if (stride != 0 && lastRow > (kMaxOffset - rowEnd) / stride) return false;
  return true;
}

}  // namespace

HRESULT MapPair(const PairRequest& r, PairMapping* out) {
  *out = PairMapping{};
  if (!r.dstBits || !r.dstHeader || !r.srcBits || !r.srcHeader) return E_INVALIDARG;
  if (r.hasMask && (!r.maskBits || !r.maskHeader)) return E_INVALIDARG;
  if (r.dstHeader->biBitCount != r.dstBitCount || r.srcHeader->biBitCount != r.srcBitCount) return E_INVALIDARG;
  if (r.hasMask && r.maskHeader->biBitCount != r.srcBitCount) return E_INVALIDARG;

  const ImageLayout d = LayoutOf(*r.dstHeader);
  const ImageLayout s = LayoutOf(*r.srcHeader);
  // Height loses its sign but width does not: a negative width that passes the checks ends as an
  // empty mapping.
  std::int64_t x = r.x, y = r.y, width = r.width, h = Abs64(r.height);
  std::int64_t sx = r.sx, sy = r.sy;

  // The source (and mask) must hold the whole requested rectangle.
  if (sx < 0 || sx + width > s.width || sy < 0 || sy + h > s.rows) return E_INVALIDARG;
  ImageLayout m;
  if (r.hasMask) {
    m = LayoutOf(*r.maskHeader);
    // sx and sy are already known not to be negative, so only the far edges need testing.
    if (sx + width > m.width || sy + h > m.rows) return E_INVALIDARG;
  }

  // A negative destination origin clips at the left or origin edge; the source
  // origin moves on by the same amount so the visible part stays in place.
  if (x < 0) {
    // x is used twice before it is zeroed: x -3, width 10, sx 2 become x 0, width 7, sx 5.
    sx -= x;
    width += x;
    x = 0;
  }
  if (y < 0) {
    sy -= y;
    h += y;
    y = 0;
  }

  // An origin beyond the far edge makes these counts zero or negative, which the next test
  // catches.
  const std::int64_t cols = std::min(x + width, d.width) - x;
  const std::int64_t rows = std::min(y + h, d.rows) - y;
  if (rows <= 0 || cols <= 0) return S_OK;

  // Source rows ascend from Hs - rows - sy; destination rows ascend from
  // Hd - y - rows, or descend from y + rows - 1 when orientations differ.
  const bool reversed = s.topDown != d.topDown;
  // Not negative, since sy + h fits the source and rows <= h. With 10 source rows, sy 2 and 3
  // rows, memory rows 5, 6 and 7 are read.
  const std::int64_t srcFirst = s.rows - rows - sy;
  const std::int64_t dstLow = d.rows - y - rows;
  const std::int64_t dstFirst = reversed ? y + rows - 1 : dstLow;
  // The offset check needs the lowest row whichever way the walk goes: reversed, with y 2 and 3
  // rows, the pairs use rows 4, 3, 2 and this is 2.
  const std::int64_t dstLowest = reversed ? y : dstLow;
  if (!Addressable(srcFirst, rows, s.stride, sx, cols, s.pixelBytes) ||
      !Addressable(dstLowest, rows, d.stride, x, cols, d.pixelBytes))
    return E_INVALIDARG;

  std::int64_t maskFirst = 0;
  if (r.hasMask) {
    // Counted from the mask's own height, so it can differ from srcFirst: a 12-row mask gives 7
    // for sy 2 and 3 rows.
    maskFirst = m.rows - rows - sy;
    if (!Addressable(maskFirst, rows, m.stride, sx, cols, m.pixelBytes)) return E_INVALIDARG;
  }

  out->cols = static_cast<std::int32_t>(cols);
  out->rows = static_cast<std::int32_t>(rows);
  out->dstPixelBytes = d.pixelBytes;
  out->srcPixelBytes = s.pixelBytes;
  // The narrowing casts lose nothing because Addressable has passed for these rows.
  out->src = static_cast<const std::uint8_t*>(r.srcBits) + static_cast<std::ptrdiff_t>(srcFirst * s.stride) +
             static_cast<std::ptrdiff_t>(sx * s.pixelBytes);
  out->srcStep = static_cast<std::ptrdiff_t>(s.stride);
  out->dst = static_cast<std::uint8_t*>(r.dstBits) + static_cast<std::ptrdiff_t>(dstFirst * d.stride) +
             static_cast<std::ptrdiff_t>(x * d.pixelBytes);
  out->dstStep = reversed ? -static_cast<std::ptrdiff_t>(d.stride) : static_cast<std::ptrdiff_t>(d.stride);
  if (r.hasMask) {
    out->mask = static_cast<const std::uint8_t*>(r.maskBits) + static_cast<std::ptrdiff_t>(maskFirst * m.stride) +
                static_cast<std::ptrdiff_t>(sx * m.pixelBytes);
    out->maskStep = static_cast<std::ptrdiff_t>(m.stride);
  }
  return S_OK;
}

HRESULT MapSingle(const SingleRequest& r, SingleMapping* out) {
  *out = SingleMapping{};
  if (!r.bits || !r.header) return E_INVALIDARG;
  if (r.header->biBitCount != r.bitCount) return E_INVALIDARG;

  const ImageLayout l = LayoutOf(*r.header);
  std::int64_t x = r.x, y = r.y, width = r.width;
  std::int64_t h = r.heightSigned ? static_cast<std::int64_t>(r.height) : Abs64(r.height);
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  const std::int64_t cols = std::min(x + width, l.width) - x;
  const std::int64_t rows = std::min(y + h, l.rows) - y;
  // Set before the early return, so even an empty mapping carries the clipped x and the pixel
  // size.
  out->x = x;
  out->pixelBytes = l.pixelBytes;
  if (rows <= 0 || cols <= 0) return S_OK;

  // For 10 rows, y 2 and 3 rows to map, counting from the origin edge starts at memory row 5, from
  // the memory start at row 2.
  const std::int64_t firstRow = r.origin == RowOrigin::kOriginEdge ? l.rows - y - rows : y;
  if (!Addressable(firstRow, rows, l.stride, x, cols, l.pixelBytes)) return E_INVALIDARG;
  out->cols = static_cast<std::int32_t>(cols);
  out->rows = static_cast<std::int32_t>(rows);
  out->firstRow = firstRow;
  out->stride = static_cast<std::ptrdiff_t>(l.stride);
  out->first = static_cast<std::uint8_t*>(r.bits) + static_cast<std::ptrdiff_t>(firstRow * l.stride) +
               static_cast<std::ptrdiff_t>(x * l.pixelBytes);
  return S_OK;
}

}  // namespace iu
