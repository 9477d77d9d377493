// Colour-keyed composites and copies: source pixels whose colour (blue,
// green, red; alpha ignored) equals the key leave the destination unchanged.
// Arguments as in composite/alpha_composite.h, then the key (COLORREF).
#ifndef IU_COMPOSITE_KEYED_H
#define IU_COMPOSITE_KEYED_H

#include "base/types.h"

namespace iu {

// Copies non-key 32-bit pixels, alpha included; both images exactly 32-bit.
HRESULT KeyedCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                        const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF key);

}  // namespace iu

#endif  // IU_COMPOSITE_KEYED_H
