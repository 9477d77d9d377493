// Box blur of 32-bit images.
#ifndef IU_EFFECTS_BLUR_H
#define IU_EFFECTS_BLUR_H

#include "base/types.h"

namespace iu {

// Writes into the destination rectangle, for each destination pixel, the
// mean of the square window of source pixels within `radius` columns and
// memory rows of its paired source pixel (rectangle rule of
// dib/geometry.h). The window is clipped to the whole source image, not
// to the rectangle, and the mean is taken over the pixels it holds: each of
// blue, green, red and alpha is the window's sum divided by its pixel count,
// truncating. A radius of 0 or below copies the pixels. Both images must be
// exactly 32-bit and must not be the same buffer. Returns E_OUTOFMEMORY when
// the per-call scratch cannot be allocated.
HRESULT BoxBlurRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                      const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG radius);

}  // namespace iu

#endif  // IU_EFFECTS_BLUR_H
