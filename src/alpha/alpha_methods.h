// Alpha-channel utilities: set, invert and soften alpha in a rectangle.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_ALPHA_ALPHA_METHODS_H
#define IU_ALPHA_ALPHA_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_ALPHA_METHODS(X)                                                                                            \
  X(alpha, IImageUtility, HRESULT, SoftenKeyEdges,                                                                     \
    (DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key),                                          \
    (image, x, y, width, height, key))                                                                                 \
  X(alpha, IImageUtility, HRESULT, SoftenKeyEdgesRaw,                                                                  \
    (void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height, COLORREF key),               \
    (bits, header, x, y, width, height, key))                                                                          \
  X(alpha, IImageUtility, HRESULT, SetAlpha,                                                                           \
    (DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG alpha),                                            \
    (image, x, y, width, height, alpha))                                                                               \
  X(alpha, IImageUtility, HRESULT, SetAlphaRaw,                                                                        \
    (void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height, LONG alpha),                 \
    (bits, header, x, y, width, height, alpha))                                                                        \
  X(alpha, IImageUtility, HRESULT, InvertAlpha,                                                                        \
    (DibImage* image, LONG x, LONG y, LONG width, LONG height),                                                        \
    (image, x, y, width, height))                                                                                      \
  X(alpha, IImageUtility, HRESULT, InvertAlphaRaw,                                                                     \
    (void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height),                             \
    (bits, header, x, y, width, height))
// clang-format on

namespace iu::alpha {

IU_ALPHA_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::alpha

#endif  // IU_ALPHA_ALPHA_METHODS_H
