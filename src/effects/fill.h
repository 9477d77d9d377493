// Solid fills of a rectangle, and shape fills that paint a colour wherever the
// paired source pixel is not of a key colour (optionally also only where the
// source alpha lies in a range).
//
// Into 32-bit images the colour is written with the alpha as one word
// (alpha << 24 | red << 16 | green << 8 | blue); into 24-bit images the alpha
// is an opacity: channel d becomes d + (((c - d) * f) >> 8) with
// f = (alpha + 1) & ~1, and opacity 255 writes the colour exactly. Alpha,
// opacity, low and high are clamped to 0 ... 255; low and high are swapped
// when low > high. Shape-fill sources must be exactly 32-bit.
//
// A negative destination x or y is refused with E_INVALIDARG by every fill.
#ifndef IU_EFFECTS_FILL_H
#define IU_EFFECTS_FILL_H

#include "base/types.h"

namespace iu {

HRESULT FillRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                   COLORREF color, LONG alpha);
HRESULT FillRect24(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                   COLORREF color, LONG opacity);

HRESULT FillShape32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                    const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                    LONG alpha, COLORREF key);
HRESULT FillShape24(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                    const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                    LONG opacity, COLORREF key);

HRESULT FillShapeAlphaRange32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                              const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                              LONG alpha, COLORREF key, LONG low, LONG high);
HRESULT FillShapeAlphaRange24(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                              const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF color,
                              LONG opacity, COLORREF key, LONG low, LONG high);

}  // namespace iu

#endif  // IU_EFFECTS_FILL_H
