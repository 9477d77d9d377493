// Fills, the over composite and the image effects.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_EFFECTS_EFFECT_METHODS_H
#define IU_EFFECTS_EFFECT_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_EFFECT_METHODS(X)                                                                                           \
  X(effects, IImageUtility, DibImage*, ApplyImageEffect,                                                               \
    (DibImage* image, LONG effect, LONG p1, LONG p2, LONG p3, LONG p4, LONG p5),                                       \
    (image, effect, p1, p2, p3, p4, p5))                                                                               \
  X(effects, IImageUtility, HRESULT, FillShapeAlphaRange,                                                              \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF color,          \
     LONG alpha, COLORREF key, LONG low, LONG high),                                                                   \
    (dst, x, y, width, height, src, sx, sy, color, alpha, key, low, high))                                             \
  X(effects, IImageUtility, HRESULT, FillShapeAlphaRangeRaw,                                                           \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key, LONG low, LONG high),                                 \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy, color, alpha, key, low, high))                              \
  X(effects, IImageUtility, HRESULT, FillShape,                                                                        \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF color,          \
     LONG alpha, COLORREF key),                                                                                        \
    (dst, x, y, width, height, src, sx, sy, color, alpha, key))                                                        \
  X(effects, IImageUtility, HRESULT, FillShapeRaw,                                                                     \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key),                                                      \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy, color, alpha, key))                                         \
  X(effects, IImageUtility, HRESULT, FillRect,                                                                         \
    (DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF color, LONG alpha),                            \
    (image, x, y, width, height, color, alpha))                                                                        \
  X(effects, IImageUtility, HRESULT, FillRectRaw,                                                                      \
    (void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height, COLORREF color, LONG alpha), \
    (bits, header, x, y, width, height, color, alpha))                                                                 \
  X(effects, IImageUtility, HRESULT, CompositeOver,                                                                    \
    (DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx, LONG sy),                         \
    (dst, x, y, width, height, src, sx, sy))                                                                           \
  X(effects, IImageUtility, HRESULT, CompositeOverRaw,                                                                 \
    (void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height, DibImage* src,         \
     LONG sx, LONG sy),                                                                                                \
    (dstBits, dstHeader, x, y, width, height, src, sx, sy))
// clang-format on

namespace iu::effects {

// Lists the fill, shape-fill, over and image-effect methods once, as entries a macro X can expand
// in different ways; here they become declarations in iu::effects. An entry gives namespace,
// interface, return type, name, parameter list and argument list. The two lists stand in
// parentheses so that their commas do not split the macro's arguments. The argument list must
// repeat the parameter names in the same order: many neighbours are LONG, so swapping two, such as
// sx and sy, would still compile. The Raw entries take destination bits and a header in place of a
// DibImage, while their source stays a DibImage.
IU_EFFECT_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::effects

#endif  // IU_EFFECTS_EFFECT_METHODS_H
