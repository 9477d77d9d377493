// Alpha-channel utilities: set, invert and soften alpha in a rectangle.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_ALPHA_ALPHA_METHODS_H
#define IU_ALPHA_ALPHA_METHODS_H

#include "base/types.h"

namespace iu::alpha {

HRESULT SoftenKeyEdges(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key);
HRESULT SoftenKeyEdgesRaw(IImageUtility& self, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                          LONG height, COLORREF key);
HRESULT SetAlpha(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG alpha);
HRESULT SetAlphaRaw(IImageUtility& self, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                    LONG height, LONG alpha);
HRESULT InvertAlpha(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height);
HRESULT InvertAlphaRaw(IImageUtility& self, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                       LONG height);

}  // namespace iu::alpha

#endif  // IU_ALPHA_ALPHA_METHODS_H
