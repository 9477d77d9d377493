// The scale methods: new scaled images, scaled composites and scaled copies.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_SCALE_SCALE_METHODS_H
#define IU_SCALE_SCALE_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_SCALE_METHODS(X)                                                                                            \
  X(scale, IImageUtility, DibImage*, CreateScaledImageKeyed,                                                           \
    (DibImage* src, LONG width, LONG height, LONG mode, LONG reserved, COLORREF key1, COLORREF key2),                  \
    (src, width, height, mode, reserved, key1, key2))                                                                  \
  X(scale, IImageUtility, DibImage*, CreateScaledImage,                                                                \
    (DibImage* src, LONG width, LONG height, LONG mode, LONG reserved),                                                \
    (src, width, height, mode, reserved))                                                                              \
  X(scale, IImageUtility, DibImage*, CreateAspectFillImageKeyed,                                                       \
    (DibImage* src, LONG width, LONG height, LONG aspectWidth, LONG aspectHeight, LONG mode, LONG reserved,            \
     COLORREF key1, COLORREF key2),                                                                                    \
    (src, width, height, aspectWidth, aspectHeight, mode, reserved, key1, key2))                                       \
  X(scale, IImageUtility, DibImage*, CreateAspectFitImage,                                                             \
    (DibImage* src, LONG width, LONG height, LONG aspectWidth, LONG aspectHeight, LONG mode, LONG reserved),           \
    (src, width, height, aspectWidth, aspectHeight, mode, reserved))                                                   \
  X(scale, IImageUtility, HRESULT, BlendImageScaledEx,                                                                 \
    (DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,    \
     LONG reserved, LONG ignored1, LONG ignored2),                                                                     \
    (dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved, ignored1, ignored2))                                      \
  X(scale, IImageUtility, HRESULT, BlendImageScaled,                                                                   \
    (DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,    \
     LONG reserved),                                                                                                   \
    (dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved))                                                          \
  X(scale, IImageUtility, HRESULT, BlendImageScaledExRaw,                                                              \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,       \
     LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, LONG ignored1, LONG ignored2),                               \
    (dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved, ignored1, ignored2))                       \
  X(scale, IImageUtility, HRESULT, BlendImageScaledRaw,                                                                \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,       \
     LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved),                                                             \
    (dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved))                                           \
  X(scale, IImageUtility, HRESULT, CopyImageScaledKeyed,                                                               \
    (DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,    \
     LONG reserved, COLORREF key1, COLORREF key2),                                                                     \
    (dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved, key1, key2))                                              \
  X(scale, IImageUtility, HRESULT, CopyImageScaled,                                                                    \
    (DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,    \
     LONG reserved),                                                                                                   \
    (dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved))                                                          \
  X(scale, IImageUtility, HRESULT, CopyImageScaledKeyedRaw,                                                            \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,       \
     LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1, COLORREF key2),                               \
    (dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved, key1, key2))                               \
  X(scale, IImageUtility, HRESULT, CopyImageScaledRaw,                                                                 \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,       \
     LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved),                                                             \
    (dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved))
// clang-format on

namespace iu::scale {

// Expands the list once into declarations of this namespace's functions, whose definitions take
// the interface reference ahead of the listed parameters. An entry and its definition must change
// together: free functions overload, so a differing parameter type compiles as a second function
// and shows up only as an unresolved symbol at link time. Within an entry, the parenthesised
// argument names must keep the order of the parameters, because many neighbours are LONG and a
// swap such as sw with sh would still compile. The Raw entries replace only dst with bits and a
// header; src stays a handle, which the Raw function converts itself.
IU_SCALE_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::scale

#endif  // IU_SCALE_SCALE_METHODS_H
