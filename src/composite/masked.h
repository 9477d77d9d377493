// Masked composites and copies: like the keyed ones, but the key colour is
// looked for in a mask image at the source pixel's position. The mask has the
// source's bit count, must hold the source rectangle, and is read in memory
// order parallel to the source (its rows counted from its own height, its
// orientation not consulted). Arguments as in composite/alpha_composite.h
// with the mask pixels and header after the source's, then the key.
#ifndef IU_COMPOSITE_MASKED_H
#define IU_COMPOSITE_MASKED_H

#include "base/types.h"

namespace iu {

// Selects a variant by the destination's and the source's bit counts (above
// 24 means 32-bit); per non-key pixel as KeyedCompositeRect.
HRESULT MaskedCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                            const void* srcBits, const BITMAPINFOHEADER* srcHeader, const void* maskBits,
                            const BITMAPINFOHEADER* maskHeader, LONG sx, LONG sy, COLORREF key);

// The 32 -> 32 variant with a caller-given destination alpha (clamped);
// destination, source and mask exactly 32-bit.
HRESULT MaskedCompositeRect32to32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                                  LONG height, const void* srcBits, const BITMAPINFOHEADER* srcHeader,
                                  const void* maskBits, const BITMAPINFOHEADER* maskHeader, LONG sx, LONG sy,
                                  COLORREF key, LONG alpha);

// Copies all four bytes of source pixels whose mask pixel is not the key;
// all three images exactly 32-bit.
HRESULT MaskedCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                         const void* srcBits, const BITMAPINFOHEADER* srcHeader, const void* maskBits,
                         const BITMAPINFOHEADER* maskHeader, LONG sx, LONG sy, COLORREF key);

}  // namespace iu

#endif  // IU_COMPOSITE_MASKED_H
