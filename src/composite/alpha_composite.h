// The rectangle copy and the alpha composite of a source over a destination.
//
// Arguments follow the rectangle rule (dib/geometry.h): destination
// pixels and header, x, y, width, height, source pixels and header, sx, sy.
// Results: S_OK (also when the destination clips the rectangle to nothing) or
// E_INVALIDARG.
#ifndef IU_COMPOSITE_ALPHA_COMPOSITE_H
#define IU_COMPOSITE_ALPHA_COMPOSITE_H

#include "base/types.h"

namespace iu {

// Composites the source over the destination by source alpha (weight
// (alpha + 1) & ~1, blend d + ((s - d) * a >> 8)); a 32-bit destination
// becomes opaque in the rectangle. A bit count above 24 selects the 32-bit
// variant of each side; each variant then demands exactly 24 or 32.
HRESULT AlphaCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                           const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy);

// Copies 32-bit pixels, alpha included; both images must be exactly 32-bit.
HRESULT CopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                   const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy);

}  // namespace iu

#endif  // IU_COMPOSITE_ALPHA_COMPOSITE_H
