// The scale methods: new scaled images, scaled composites and scaled copies.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_SCALE_SCALE_METHODS_H
#define IU_SCALE_SCALE_METHODS_H

#include "base/types.h"

namespace iu::scale {

DibImage* CreateScaledImageKeyed(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG mode, LONG reserved,
                                 COLORREF key1, COLORREF key2);
DibImage* CreateScaledImage(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG mode, LONG reserved);
DibImage* CreateAspectFillImageKeyed(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG aspectWidth,
                                     LONG aspectHeight, LONG mode, LONG reserved, COLORREF key1, COLORREF key2);
DibImage* CreateAspectFitImage(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG aspectWidth,
                               LONG aspectHeight, LONG mode, LONG reserved);
HRESULT BlendImageScaledEx(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                           LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, LONG ignored1, LONG ignored2);
HRESULT BlendImageScaled(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                         LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved);
HRESULT BlendImageScaledExRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                              LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,
                              LONG reserved, LONG ignored1, LONG ignored2);
HRESULT BlendImageScaledRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                            LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,
                            LONG reserved);
HRESULT CopyImageScaledKeyed(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                             LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1,
                             COLORREF key2);
HRESULT CopyImageScaled(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                        LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved);
HRESULT CopyImageScaledKeyedRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,
                                LONG reserved, COLORREF key1, COLORREF key2);
HRESULT CopyImageScaledRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                           LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,
                           LONG reserved);

}  // namespace iu::scale

#endif  // IU_SCALE_SCALE_METHODS_H
