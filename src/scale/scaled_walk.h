// The scaled rectangle walk every scaling primitive shares: the argument
// checks, the clipping of the destination, the overhang shift of the source
// start, the order of destination rows and the pairing of destination rows
// and columns with source rows, columns and fractions through step tables.
//
// In brief (see scale/README.md):
//   * all four extents count by their absolute values; nothing mirrors.
//   * the source never clips: it must hold the whole source rectangle.
//   * the destination clips at its right edge and at the edge opposite the
//     origin edge; rows cut off there move the source start on by the
//     position of the row table's entry o (o = the number of cut rows), while
//     the remaining rows keep the table's entries 0, 1, ...
//   * a negative destination x or y clips at the left or origin edge; the cut
//     columns and rows keep their place in the sample grid, so the visible
//     part is exactly what a larger destination would show.
//   * a zero extent draws nothing.
//   * neighbours clamp to the source rectangle's last column and last row.
//
// Tables hold only the visited columns and rows, so a huge extent with a
// small destination costs no more than the destination; both axes share one
// allocation. All geometry is 64-bit.
#ifndef IU_SCALE_SCALED_WALK_H
#define IU_SCALE_SCALED_WALK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/types.h"
#include "scale/step_table.h"

namespace iu::scale {

// Arguments of a scaling primitive, in the order the primitives take them;
// dstBitCount and srcBitCount are the exact bit counts the variant demands.
struct ScaledRequest {
  void* dstBits = nullptr;
  const BITMAPINFOHEADER* dstHeader = nullptr;
  int dstBitCount = 32;
  LONG x = 0, y = 0, dw = 0, dh = 0;
  const void* srcBits = nullptr;
  const BITMAPINFOHEADER* srcHeader = nullptr;
  int srcBitCount = 32;
  LONG sx = 0, sy = 0, sw = 0, sh = 0;
};

// A request from a primitive's arguments, in their order.
inline ScaledRequest Request(void* dstBits, const BITMAPINFOHEADER* dstHeader, int dstBitCount, LONG x, LONG y, LONG dw,
                             LONG dh, const void* srcBits, const BITMAPINFOHEADER* srcHeader, int srcBitCount, LONG sx,
                             LONG sy, LONG sw, LONG sh) {
  ScaledRequest r;
  r.dstBits = dstBits, r.dstHeader = dstHeader, r.dstBitCount = dstBitCount;
  r.x = x, r.y = y, r.dw = dw, r.dh = dh;
  r.srcBits = srcBits, r.srcHeader = srcHeader, r.srcBitCount = srcBitCount;
  r.sx = sx, r.sy = sy, r.sw = sw, r.sh = sh;
  return r;
}

// The source rows one destination row samples: pointers at the source
// rectangle's first column, `next` clamped to the rectangle's last row.
struct RowSample {
  const std::uint8_t* row;
  const std::uint8_t* next;
  int fy;
  std::int32_t y0;  // row index within the source rectangle
};

// What a primitive samples: filtered samples need the fractions of both
// axes, point samples only the positions.
enum class Samples { kFiltered, kPoints };

class ScaledWalk {
 public:
  ScaledWalk() = default;
  ~ScaledWalk();
  ScaledWalk(const ScaledWalk&) = delete;
  ScaledWalk& operator=(const ScaledWalk&) = delete;

  // Checks and maps the request: E_INVALIDARG on a null pointer, a bit count
  // other than the demanded one, a negative source origin or a source
  // rectangle outside the source; E_OUTOFMEMORY when a table cannot be built;
  // otherwise S_OK, possibly Empty() (nothing to draw). With kPoints the
  // fractions are not built: XFractions() is null and every row's fy is 0.
  HRESULT Map(const ScaledRequest& request, Samples samples = Samples::kFiltered);

  bool Empty() const { return rows_ <= 0 || cols_ <= 0; }
  std::int32_t cols() const { return cols_; }
  std::int32_t rows() const { return rows_; }
  int dstPixelBytes() const { return dstPixelBytes_; }
  int srcPixelBytes() const { return srcPixelBytes_; }

  // Visited destination row k (k = 0 .. rows-1), at its first visited pixel.
  std::uint8_t* DstRow(std::int32_t k) const { return dst_ + static_cast<std::ptrdiff_t>(k) * dstStep_; }
  std::ptrdiff_t dstStep() const { return dstStep_; }

  // Source rows and row fraction of visited destination row k.
  RowSample Row(std::int32_t k) const {
    // The shift plus a position stays below sh in exact arithmetic; the clamp
    // keeps any rounding of the table inside the rectangle.
    const std::int64_t y0 = std::min<std::int64_t>(shift_ + rowPositions_[k], lastRow_);
    const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, lastRow_);
    return RowSample{src_ + static_cast<std::ptrdiff_t>(y0) * srcStride_,
                     src_ + static_cast<std::ptrdiff_t>(y1) * srcStride_, rowFractions_ ? rowFractions_[k] : 0,
                     static_cast<std::int32_t>(y0)};
  }

  // Visited destination column j (j = 0 .. cols-1) samples source column
  // XPositions()[j] of the rectangle (0 = its first column) with fraction
  // XFractions()[j]; the neighbour is that column + 1, clamped to LastColumn().
  const std::int32_t* XPositions() const { return columnPositions_; }
  const std::uint8_t* XFractions() const { return columnFractions_; }
  std::int32_t LastColumn() const { return lastColumn_; }
  std::int32_t LastRow() const { return lastRow_; }

 private:
  std::int32_t cols_ = 0, rows_ = 0;
  std::uint8_t* dst_ = nullptr;
  std::ptrdiff_t dstStep_ = 0;
  const std::uint8_t* src_ = nullptr;  // the source rectangle's first memory row, at its first column
  std::ptrdiff_t srcStride_ = 0;
  std::int64_t shift_ = 0;  // the overhang shift t
  std::int32_t lastColumn_ = 0, lastRow_ = 0;
  int dstPixelBytes_ = 0, srcPixelBytes_ = 0;
  // Both axes' tables (the visited entries) in one allocation: column
  // positions, row positions, then the fractions when filtering.
  void* tables_ = nullptr;
  const std::int32_t* columnPositions_ = nullptr;
  const std::int32_t* rowPositions_ = nullptr;
  const std::uint8_t* columnFractions_ = nullptr;
  const std::uint8_t* rowFractions_ = nullptr;
};

}  // namespace iu::scale

#endif  // IU_SCALE_SCALED_WALK_H
