// Colour-keyed composites and copies: source pixels whose colour (blue,
// green, red; alpha ignored) equals the key leave the destination unchanged.
// Arguments as in composite/alpha_composite.h, then the key (COLORREF).
#ifndef IU_COMPOSITE_KEYED_H
#define IU_COMPOSITE_KEYED_H

#include "base/types.h"

namespace iu {

// Keyed alpha composite; a bit count above 24 selects the 32-bit variant of
// each side, which then demands exactly 24 or 32. Non-key pixels: 32 -> 32 as
// KeyedCompositeRect32to32 with alpha 255; 32 -> 24 colour blended; 24 -> 32
// colour copied with alpha 255; 24 -> 24 colour copied.
HRESULT KeyedCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                           const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF key);

// The 32 -> 32 variant: a non-key source pixel with alpha 0 is skipped too;
// any other has its colour blended and the destination alpha set to `alpha`
// (clamped to 0 ... 255). Both images exactly 32-bit.
HRESULT KeyedCompositeRect32to32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                                 LONG height, const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy,
                                 COLORREF key, LONG alpha);

// Copies non-key 32-bit pixels, alpha included; both images exactly 32-bit.
HRESULT KeyedCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                        const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF key);

}  // namespace iu

#endif  // IU_COMPOSITE_KEYED_H
