// Alpha-channel primitives on a rectangle of a 32-bit image, in place. The
// rectangle follows the single-image rule of dib/geometry.h (y counts
// from the origin edge, a negative height acts as its absolute value, the
// image clips at its right and far edges, negative x or y clip at the near
// edges). Colour bytes are never written. Results: S_OK (also for an empty
// rectangle) or E_INVALIDARG (null pointer, image not exactly 32-bit).
#ifndef IU_ALPHA_ALPHA_CHANNEL_H
#define IU_ALPHA_ALPHA_CHANNEL_H

#include "base/types.h"

namespace iu {

// Every alpha byte becomes `alpha` clamped to 0 ... 255.
HRESULT SetAlphaRect32(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height, LONG alpha);

// Every alpha byte a becomes 255 - a.
HRESULT InvertAlphaRect32(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height);

// Every pixel whose colour is not the key has its alpha scaled by n / 4
// (rounded down), n = 1 + the number of its neighbours R (next column), U
// (next memory row) and UR (both) whose colour is not the key; neighbours may
// lie outside the rectangle, and one outside the image counts as not the key.
HRESULT SoftenKeyEdgesRect32(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                             COLORREF key);

}  // namespace iu

#endif  // IU_ALPHA_ALPHA_CHANNEL_H
