// The over composite: a 32-bit source laid over a 32-bit destination with
// both alphas taken into account, so that destination alpha accumulates.
// Per pixel, with S and D the two alphas:
//   k = D - ((S * D) >> 8), out = S + k;
//   out > 255: each colour = min(255, (s.c * S + d.c * k) / 255), alpha 255;
//   out > 0:   each colour = (s.c * S + d.c * k) / out, alpha out;
//   otherwise (both transparent): each colour = (s.c + d.c) / 4, alpha 0.
// Divisions truncate. Arguments follow the rectangle rule
// (dib/geometry.h); source and destination must not overlap.
#ifndef IU_EFFECTS_OVER_H
#define IU_EFFECTS_OVER_H

#include "base/types.h"

namespace iu {

HRESULT CompositeOverRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                            const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy);

}  // namespace iu

#endif  // IU_EFFECTS_OVER_H
