// Walking the rows of a mapped rectangle. When the rows of every image
// follow each other without a gap (whole rows of same-sized images in the
// same orientation), the rectangle is handed to the row kernel as one long
// row, which saves a call and a leftover loop per row.
#ifndef IU_DIB_ROW_RUNS_H
#define IU_DIB_ROW_RUNS_H

#include <climits>
#include <cstdint>

#include "dib/geometry.h"

namespace iu {

// f(src, dst, mask, count) once per run of pixels; mask is null without one.
template <class F>
void ForEachRun(const PairMapping& m, F&& f) {
  const std::int64_t total = std::int64_t{m.rows} * m.cols;
  const bool gapless = m.srcStep == std::ptrdiff_t{m.cols} * m.srcPixelBytes &&
                       m.dstStep == std::ptrdiff_t{m.cols} * m.dstPixelBytes &&
                       (!m.mask || m.maskStep == std::ptrdiff_t{m.cols} * m.srcPixelBytes);
  if (gapless && total <= INT_MAX) {
    f(m.src, m.dst, m.mask, static_cast<int>(total));
    return;
  }
  for (std::int32_t k = 0; k < m.rows; ++k) f(m.SrcRow(k), m.DstRow(k), m.mask ? m.MaskRow(k) : nullptr, m.cols);
}

// f(row, count) once per run of pixels of a single-image rectangle.
template <class F>
void ForEachRun(const SingleMapping& m, F&& f) {
  const std::int64_t total = std::int64_t{m.rows} * m.cols;
  if (m.stride == std::ptrdiff_t{m.cols} * m.pixelBytes && total <= INT_MAX) {
    f(m.first, static_cast<int>(total));
    return;
  }
  for (std::int32_t k = 0; k < m.rows; ++k) f(m.Row(k), m.cols);
}

}  // namespace iu

#endif  // IU_DIB_ROW_RUNS_H
