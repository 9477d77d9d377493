// Quadrilateral warps into new and existing images.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_WARP_WARP_METHODS_H
#define IU_WARP_WARP_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_WARP_METHODS(X)                                                                                             \
  X(warp, IImageUtility, DibImage*, WarpToNewImageKeyed,                                                               \
    (DibImage* src, LONG width, LONG height, const POINT* points, LONG count, LONG mode, LONG reserved, COLORREF key1, \
     COLORREF key2),                                                                                                   \
    (src, width, height, points, count, mode, reserved, key1, key2))                                                   \
  X(warp, IImageUtility, DibImage*, WarpToNewImage,                                                                    \
    (DibImage* src, LONG width, LONG height, const POINT* points, LONG count, LONG mode, LONG reserved),               \
    (src, width, height, points, count, mode, reserved))                                                               \
  X(warp, IImageUtility, HRESULT, WarpImageKeyed,                                                                      \
    (DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,     \
     LONG reserved, COLORREF key1, COLORREF key2),                                                                     \
    (dst, points, count, src, sx, sy, sw, sh, mode, reserved, key1, key2))                                             \
  X(warp, IImageUtility, HRESULT, WarpImageKeyedRaw,                                                                   \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count, DibImage* src, LONG sx,        \
     LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1, COLORREF key2),                               \
    (dstBits, dstHeader, points, count, src, sx, sy, sw, sh, mode, reserved, key1, key2))                              \
  X(warp, IImageUtility, HRESULT, WarpImage,                                                                           \
    (DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,     \
     LONG reserved),                                                                                                   \
    (dst, points, count, src, sx, sy, sw, sh, mode, reserved))                                                         \
  X(warp, IImageUtility, HRESULT, WarpImageRaw,                                                                        \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count, DibImage* src, LONG sx,        \
     LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved),                                                             \
    (dstBits, dstHeader, points, count, src, sx, sy, sw, sh, mode, reserved))
// clang-format on

namespace iu::warp {

IU_WARP_METHODS(IU_DECLARE_METHOD)

// The source rectangle onto the four points through their projective map
// (straight lines stay straight), with the arguments, modes, keys and checks
// of WarpImageKeyed; points that do not form a strictly convex
// quadrilateral: E_INVALIDARG. Not yet in a method table: `self` is unused,
// and becomes the interface that will carry the method.
HRESULT WarpImagePerspective(IImageUtility& self, DibImage* dst, const POINT* points, LONG count, DibImage* src,
                             LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1,
                             COLORREF key2);

}  // namespace iu::warp

#endif  // IU_WARP_WARP_METHODS_H
