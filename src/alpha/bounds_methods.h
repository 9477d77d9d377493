// Content bounds: the bounding box of key-differing, alpha-range or combined content.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_ALPHA_BOUNDS_METHODS_H
#define IU_ALPHA_BOUNDS_METHODS_H

#include "base/types.h"

namespace iu::alpha {

HRESULT GetContentBounds(IImageBounds& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key,
                         LONG minAlpha, LONG maxAlpha, RECT* bounds);
HRESULT GetContentBoundsRaw(IImageBounds& self, const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                            LONG width, LONG height, COLORREF key, LONG minAlpha, LONG maxAlpha, RECT* bounds);
HRESULT GetAlphaBounds(IImageBounds& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG minAlpha,
                       LONG maxAlpha, RECT* bounds);
HRESULT GetAlphaBoundsRaw(IImageBounds& self, const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                          LONG width, LONG height, LONG minAlpha, LONG maxAlpha, RECT* bounds);
HRESULT GetKeyBounds(IImageBounds& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key,
                     RECT* bounds);
HRESULT GetKeyBoundsRaw(IImageBounds& self, const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                        LONG width, LONG height, COLORREF key, RECT* bounds);

}  // namespace iu::alpha

#endif  // IU_ALPHA_BOUNDS_METHODS_H
