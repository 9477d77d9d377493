// Rectangle copy, alpha composite, colour-keyed and masked composites.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_COMPOSITE_COMPOSITE_METHODS_H
#define IU_COMPOSITE_COMPOSITE_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_COMPOSITE_METHODS(X)                                                                                        \
  X(composite, IImageUtility, HRESULT, BlendImage,                                                                     \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy),                         \
    (dst, x, y, width, height, src, sx, sy))                                                                           \
  X(composite, IImageUtility, HRESULT, BlendImageRaw,                                                                  \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy),                                                                                                \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy))                                                            \
  X(composite, IImageUtility, HRESULT, BlendImageMasked,                                                               \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy,          \
     COLORREF key),                                                                                                    \
    (dst, x, y, width, height, src, mask, sx, sy, key))                                                                \
  X(composite, IImageUtility, HRESULT, BlendImageKeyed,                                                                \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key),           \
    (dst, x, y, width, height, src, sx, sy, key))                                                                      \
  X(composite, IImageUtility, HRESULT, BlendImageMaskedRaw,                                                            \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     DibImage* mask, LONG sx, LONG sy, COLORREF key),                                                                  \
    (dstBits, dstHeader, x, y, width, height, src, mask, sx, sy, key))                                                 \
  X(composite, IImageUtility, HRESULT, BlendImageKeyedRaw,                                                             \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy, COLORREF key),                                                                                  \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy, key))                                                       \
  X(composite, IImageUtility, HRESULT, CopyImageRect,                                                                  \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy),                         \
    (dst, x, y, width, height, src, sx, sy))                                                                           \
  X(composite, IImageUtility, HRESULT, CopyImageRectRaw,                                                               \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy),                                                                                                \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy))                                                            \
  X(composite, IImageUtility, HRESULT, BlendImageMaskedAlpha,                                                          \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy,          \
     COLORREF key, LONG alpha),                                                                                        \
    (dst, x, y, width, height, src, mask, sx, sy, key, alpha))                                                         \
  X(composite, IImageUtility, HRESULT, BlendImageKeyedAlpha,                                                           \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key,            \
     LONG alpha),                                                                                                      \
    (dst, x, y, width, height, src, sx, sy, key, alpha))                                                               \
  X(composite, IImageUtility, HRESULT, CopyImageMasked,                                                                \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy,          \
     COLORREF key),                                                                                                    \
    (dst, x, y, width, height, src, mask, sx, sy, key))                                                                \
  X(composite, IImageUtility, HRESULT, CopyImageKeyed,                                                                 \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key),           \
    (dst, x, y, width, height, src, sx, sy, key))                                                                      \
  X(composite, IImageUtility, HRESULT, BlendImageMaskedAlphaRaw,                                                       \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     DibImage* mask, LONG sx, LONG sy, COLORREF key, LONG alpha),                                                      \
    (dstBits, dstHeader, x, y, width, height, src, mask, sx, sy, key, alpha))                                          \
  X(composite, IImageUtility, HRESULT, BlendImageKeyedAlphaRaw,                                                        \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy, COLORREF key, LONG alpha),                                                                      \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy, key, alpha))                                                \
  X(composite, IImageUtility, HRESULT, CopyImageMaskedRaw,                                                             \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     DibImage* mask, LONG sx, LONG sy, COLORREF key),                                                                  \
    (dstBits, dstHeader, x, y, width, height, src, mask, sx, sy, key))                                                 \
  X(composite, IImageUtility, HRESULT, CopyImageKeyedRaw,                                                              \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy, COLORREF key),                                                                                  \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy, key))
// clang-format on

namespace iu::composite {

// Expands the list once to declare its functions inside this namespace, which is the one named in
// each row's first column. A row then gives the interface, the result type, the name, the
// parameters and the same parameters as bare arguments; parentheses keep the commas of the last
// two groups from splitting the macro call. Both groups must agree in names and order. The
// definitions take the interface as an extra first parameter that the rows leave out. When a
// signature changes, change its row and its definition together: a mismatch declares an overload
// that nothing defines, which can surface only at link time.
IU_COMPOSITE_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::composite

#endif  // IU_COMPOSITE_COMPOSITE_METHODS_H
