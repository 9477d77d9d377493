// Rectangle copy, alpha composite, colour-keyed and masked composites.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_COMPOSITE_COMPOSITE_METHODS_H
#define IU_COMPOSITE_COMPOSITE_METHODS_H

#include "base/types.h"

namespace iu::composite {

HRESULT BlendImage(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                   LONG sy);
HRESULT BlendImageRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                      LONG height, DibImage* src, LONG sx, LONG sy);
HRESULT BlendImageMasked(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                         DibImage* mask, LONG sx, LONG sy, COLORREF key);
HRESULT BlendImageKeyed(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                        LONG sx, LONG sy, COLORREF key);
HRESULT BlendImageMaskedRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                            LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key);
HRESULT BlendImageKeyedRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                           LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key);
HRESULT CopyImageRect(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                      LONG sx, LONG sy);
HRESULT CopyImageRectRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                         LONG width, LONG height, DibImage* src, LONG sx, LONG sy);
HRESULT BlendImageMaskedAlpha(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                              DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key, LONG alpha);
HRESULT BlendImageKeyedAlpha(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                             LONG sx, LONG sy, COLORREF key, LONG alpha);
HRESULT CopyImageMasked(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                        DibImage* mask, LONG sx, LONG sy, COLORREF key);
HRESULT CopyImageKeyed(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                       LONG sx, LONG sy, COLORREF key);
HRESULT BlendImageMaskedAlphaRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                 LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key,
                                 LONG alpha);
HRESULT BlendImageKeyedAlphaRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key, LONG alpha);
HRESULT CopyImageMaskedRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                           LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key);
HRESULT CopyImageKeyedRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                          LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key);

}  // namespace iu::composite

#endif  // IU_COMPOSITE_COMPOSITE_METHODS_H
