// Point-sampled scaling: every destination pixel takes the source pixel the
// step tables name (the one at or before the exact sample point), unfiltered.
//
// Arguments follow the scaled rectangle walk (scale/scaled_walk.h):
// destination pixels and header, x, y, dw, dh, source pixels and header, sx,
// sy, sw, sh. Results: S_OK (also when nothing is visible), E_INVALIDARG on
// the walk's checks, E_OUTOFMEMORY when a step table cannot be built.
#ifndef IU_SCALE_POINT_SCALE_H
#define IU_SCALE_POINT_SCALE_H

#include <cstdint>

#include "base/types.h"

namespace iu {

// Composites the sampled source over the destination by source alpha, as
// AlphaCompositeRect does; a bit count above 24 selects the 32-bit variant of
// each side, which then demands exactly 24 or 32.
HRESULT PointScaleCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                LONG sh);

// Copies the sampled 32-bit pixels, alpha included; both images exactly 32-bit.
HRESULT PointScaleCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                             const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                             LONG sh);

namespace scale {
// Test hook: span-row copies that touch at least `bytes` bytes (destination
// written plus source read) use non-temporal stores; a negative value
// restores the default. Returns the previous threshold.
std::int64_t SetPointStreamingThresholdForTesting(std::int64_t bytes);
}  // namespace scale

}  // namespace iu

#endif  // IU_SCALE_POINT_SCALE_H
