// Bounding boxes of the pixels that pass a test inside a search rectangle.
//
// Checks (E_INVALIDARG, bounds not written): null pixel pointer or header, a
// bit count other than the scan's, negative x or y. The rectangle is clipped
// at the right and far edges; a negative width or height leaves nothing.
// Rows are scanned from the top of the picture down: the alpha and key scans
// take picture rows y ... counted from the top edge; the combined scan takes
// memory rows y ... counted from memory row 0. Bounds are (left, top, right,
// bottom), inclusive, top and bottom counted from the picture's top edge.
// S_OK when a pixel matched; otherwise S_FALSE with (x, r0, x, r0), r0 the
// picture row of the first row scanned. `bounds` may be null.
#ifndef IU_ALPHA_BOUNDS_H
#define IU_ALPHA_BOUNDS_H

#include "base/types.h"

namespace iu {

// Alpha in [min, max], both clamped to 0 ... 255 and ordered.
HRESULT AlphaBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                      LONG minAlpha, LONG maxAlpha, RECT* bounds);

// Colour (blue, green, red) differs from the key; alpha plays no part.
HRESULT KeyBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                    COLORREF key, RECT* bounds);
HRESULT KeyBounds24(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                    COLORREF key, RECT* bounds);

// Both: colour differs from the key and alpha in range; rows counted from memory row 0.
HRESULT ContentBounds32(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                        COLORREF key, LONG minAlpha, LONG maxAlpha, RECT* bounds);

}  // namespace iu

#endif  // IU_ALPHA_BOUNDS_H
