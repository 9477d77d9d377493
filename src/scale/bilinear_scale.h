// Bilinear scaling in 8-bit fixed point: each destination pixel filters the
// four source pixels around its sample point, vertically with the row
// fraction and then horizontally with the column fraction (see
// scale/README.md); neighbours clamp to the source rectangle.
//
// Arguments follow the scaled rectangle walk (scale/scaled_walk.h):
// destination pixels and header, x, y, dw, dh, source pixels and header, sx,
// sy, sw, sh. Results: S_OK (also when nothing is visible), E_INVALIDARG on
// the walk's checks, E_OUTOFMEMORY when a table or scratch row cannot be made.
#ifndef IU_SCALE_BILINEAR_SCALE_H
#define IU_SCALE_BILINEAR_SCALE_H

#include "base/types.h"

namespace iu {

// Composites the filtered source over the destination by its filtered alpha,
// as AlphaCompositeRect does; a bit count above 24 selects the 32-bit
// variant of each side, which then demands exactly 24 or 32.
HRESULT BilinearScaleCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                   const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                   LONG sh);

// The alpha-aware filter: samples with alpha 0 first take the colour of
// visible neighbours (TransparentBilinear), so transparent colour never
// bleeds in; the result, alpha included, replaces the destination pixel.
// Both images exactly 32-bit.
HRESULT BilinearScaleCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                LONG sh);

// As BilinearScaleCopyRect32, and a sample whose blue, green and red equal
// either key colour (COLORREF 0x00BBGGRR; the top byte and the pixel's alpha
// are ignored) is transparent too, its alpha counted as 0.
HRESULT BilinearKeyedScaleCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                     const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                     LONG sh, COLORREF key1, COLORREF key2);

}  // namespace iu

#endif  // IU_SCALE_BILINEAR_SCALE_H
