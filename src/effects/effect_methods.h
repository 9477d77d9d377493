// Fills, the over composite and the image effects.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_EFFECTS_EFFECT_METHODS_H
#define IU_EFFECTS_EFFECT_METHODS_H

#include "base/types.h"

namespace iu::effects {

DibImage* ApplyImageEffect(IImageUtility& self, DibImage* image, LONG effect, LONG p1, LONG p2, LONG p3, LONG p4,
                           LONG p5);
HRESULT FillShapeAlphaRange(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                            LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key, LONG low, LONG high);
HRESULT FillShapeAlphaRangeRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                               LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF color, LONG alpha,
                               COLORREF key, LONG low, LONG high);
HRESULT FillShape(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                  LONG sy, COLORREF color, LONG alpha, COLORREF key);
HRESULT FillShapeRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                     LONG height, DibImage* src, LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key);
HRESULT FillRect(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF color,
                 LONG alpha);
HRESULT FillRectRaw(IImageUtility& self, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                    LONG height, COLORREF color, LONG alpha);
HRESULT CompositeOver(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                      LONG sx, LONG sy);
HRESULT CompositeOverRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                         LONG width, LONG height, DibImage* src, LONG sx, LONG sy);

}  // namespace iu::effects

#endif  // IU_EFFECTS_EFFECT_METHODS_H
