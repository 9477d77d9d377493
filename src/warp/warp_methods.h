// Quadrilateral warps into new and existing images.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_WARP_WARP_METHODS_H
#define IU_WARP_WARP_METHODS_H

#include "base/types.h"

namespace iu::warp {

DibImage* WarpToNewImageKeyed(IImageUtility& self, DibImage* src, LONG width, LONG height, const POINT* points,
                              LONG count, LONG mode, LONG reserved, COLORREF key1, COLORREF key2);
DibImage* WarpToNewImage(IImageUtility& self, DibImage* src, LONG width, LONG height, const POINT* points, LONG count,
                         LONG mode, LONG reserved);
HRESULT WarpImageKeyed(IImageUtility& self, DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx,
                       LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1, COLORREF key2);
HRESULT WarpImageKeyedRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points,
                          LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                          COLORREF key1, COLORREF key2);
HRESULT WarpImage(IImageUtility& self, DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx, LONG sy,
                  LONG sw, LONG sh, LONG mode, LONG reserved);
HRESULT WarpImageRaw(IImageUtility& self, void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points,
                     LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved);
// The source rectangle onto the four points through their projective map
// (straight lines stay straight), with the arguments, modes, keys and checks
// of WarpImageKeyed; points that do not form a strictly convex
// quadrilateral: E_INVALIDARG.
HRESULT WarpImagePerspective(IImageUtility& self, DibImage* dst, const POINT* points, LONG count, DibImage* src,
                             LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1,
                             COLORREF key2);

}  // namespace iu::warp

#endif  // IU_WARP_WARP_METHODS_H
