#include "scale/scaled_walk.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "dib/geometry.h"

namespace iu::scale {
namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<std::ptrdiff_t>::max();

// True when every byte of memory rows [firstRow, firstRow + rows) between
// columns [x, x + cols) lies at an offset a ptrdiff_t can hold.
bool Addressable(std::int64_t firstRow, std::int64_t rows, std::int64_t stride, std::int64_t x, std::int64_t cols,
                 int pixelBytes) {
  if (stride > kMaxOffset) return false;
  // The last row is below 2^31 and the stride below 2^34: no 64-bit overflow.
  const std::int64_t end = (firstRow + rows - 1) * stride + (x + cols) * pixelBytes;
  return end <= kMaxOffset;
}

}  // namespace

ScaledWalk::~ScaledWalk() {
  std::free(tables_);
}

HRESULT ScaledWalk::Map(const ScaledRequest& r, Samples samples) {
  if (!r.dstBits || !r.dstHeader || !r.srcBits || !r.srcHeader) return E_INVALIDARG;
  if (r.dstHeader->biBitCount != r.dstBitCount || r.srcHeader->biBitCount != r.srcBitCount) return E_INVALIDARG;
  const ImageLayout d = LayoutOf(*r.dstHeader);
  const ImageLayout s = LayoutOf(*r.srcHeader);
  const std::int64_t sx = r.sx, sy = r.sy, sw = Abs64(r.sw), sh = Abs64(r.sh);
  if (sx < 0 || sx + sw > s.width || sy < 0 || sy + sh > s.rows) return E_INVALIDARG;

  const std::int64_t x = r.x, y = r.y, dw = Abs64(r.dw), dh = Abs64(r.dh);
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return S_OK;

  // Columns: destination x .. x+dw-1, cut before 0 and at the right edge.
  const std::int64_t colStart = std::max<std::int64_t>(x, 0);
  const std::int64_t cols = std::min(x + dw, d.width) - colStart;
  // Rows: y .. y+dh-1 counted from the origin edge, cut before 0 (the origin
  // edge) and at Hd (the opposite edge).
  const std::int64_t rowStart = std::max<std::int64_t>(y, 0);
  const std::int64_t rowEnd = std::min(y + dh, d.rows);
  const std::int64_t rows = rowEnd - rowStart;
  if (rows <= 0 || cols <= 0) return S_OK;

  // The walk starts at the row farthest from the origin edge; the o rows cut
  // beyond the far edge would have been visited first.
  const std::int64_t overhang = std::max<std::int64_t>(y + dh - d.rows, 0);
  const bool reversed = s.topDown != d.topDown;
  const std::int64_t dstFirst = reversed ? rowEnd - 1 : d.rows - rowEnd;
  const std::int64_t dstLowest = reversed ? rowStart : dstFirst;
  const std::int64_t srcFirst = s.rows - sy - sh;
  if (!Addressable(srcFirst, sh, s.stride, sx, sw, s.pixelBytes) ||
      !Addressable(dstLowest, rows, d.stride, colStart, cols, d.pixelBytes))
    return E_INVALIDARG;

  // A table holds at most 2^31 - 1 entries; the size of both must also fit
  // the address space.
  constexpr std::int64_t kMaxEntries = std::numeric_limits<std::int32_t>::max();
  if (cols > kMaxEntries || rows > kMaxEntries) return E_OUTOFMEMORY;
  const std::int64_t entryBytes = samples == Samples::kPoints ? 4 : 5;
  const std::int64_t bytes = (cols + rows) * entryBytes;
  if (bytes > kMaxOffset) return E_OUTOFMEMORY;
  auto* tables = static_cast<std::uint8_t*>(AllocateScratch(static_cast<std::size_t>(bytes)));
  if (!tables) return E_OUTOFMEMORY;
  tables_ = tables;
  auto* columnPositions = reinterpret_cast<std::int32_t*>(tables);
  std::int32_t* rowPositions = columnPositions + cols;
  std::uint8_t* columnFractions = nullptr;
  std::uint8_t* rowFractions = nullptr;
  if (samples == Samples::kFiltered) {
    columnFractions = reinterpret_cast<std::uint8_t*>(rowPositions + rows);
    rowFractions = columnFractions + cols;
  }
  // The ranges lie inside the full tables (0 <= colStart - x, the visited
  // columns end by x + dw), so both fills succeed.
  FillScaleSteps(r.sw, r.dw, colStart - x, static_cast<std::int32_t>(cols), columnPositions, columnFractions);
  FillScaleSteps(r.sh, r.dh, 0, static_cast<std::int32_t>(rows), rowPositions, rowFractions);
  columnPositions_ = columnPositions, rowPositions_ = rowPositions;
  columnFractions_ = columnFractions, rowFractions_ = rowFractions;

  cols_ = static_cast<std::int32_t>(cols);
  rows_ = static_cast<std::int32_t>(rows);
  dstPixelBytes_ = d.pixelBytes;
  srcPixelBytes_ = s.pixelBytes;
  dst_ = static_cast<std::uint8_t*>(r.dstBits) + static_cast<std::ptrdiff_t>(dstFirst * d.stride) +
         static_cast<std::ptrdiff_t>(colStart * d.pixelBytes);
  dstStep_ = reversed ? -static_cast<std::ptrdiff_t>(d.stride) : static_cast<std::ptrdiff_t>(d.stride);
  src_ = static_cast<const std::uint8_t*>(r.srcBits) + static_cast<std::ptrdiff_t>(srcFirst * s.stride) +
         static_cast<std::ptrdiff_t>(sx * s.pixelBytes);
  srcStride_ = static_cast<std::ptrdiff_t>(s.stride);
  shift_ = overhang > 0 ? ScaleStepPosition(r.sh, r.dh, overhang) : 0;
  lastColumn_ = static_cast<std::int32_t>(sw - 1);
  lastRow_ = static_cast<std::int32_t>(sh - 1);
  return S_OK;
}

}  // namespace iu::scale
