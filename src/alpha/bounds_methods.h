// Content bounds: the bounding box of key-differing, alpha-range or combined content.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_ALPHA_BOUNDS_METHODS_H
#define IU_ALPHA_BOUNDS_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_BOUNDS_METHODS(X)                                                                                           \
  X(alpha, IImageBounds, HRESULT, GetContentBounds,                                                                    \
    (DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key, LONG minAlpha, LONG maxAlpha,             \
     RECT* bounds),                                                                                                    \
    (image, x, y, width, height, key, minAlpha, maxAlpha, bounds))                                                     \
  X(alpha, IImageBounds, HRESULT, GetContentBoundsRaw,                                                                 \
    (const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height, COLORREF key,          \
     LONG minAlpha, LONG maxAlpha, RECT* bounds),                                                                      \
    (bits, header, x, y, width, height, key, minAlpha, maxAlpha, bounds))                                              \
  X(alpha, IImageBounds, HRESULT, GetAlphaBounds,                                                                      \
    (DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG minAlpha, LONG maxAlpha, RECT* bounds),            \
    (image, x, y, width, height, minAlpha, maxAlpha, bounds))                                                          \
  X(alpha, IImageBounds, HRESULT, GetAlphaBoundsRaw,                                                                   \
    (const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height, LONG minAlpha,         \
     LONG maxAlpha, RECT* bounds),                                                                                     \
    (bits, header, x, y, width, height, minAlpha, maxAlpha, bounds))                                                   \
  X(alpha, IImageBounds, HRESULT, GetKeyBounds,                                                                        \
    (DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key, RECT* bounds),                            \
    (image, x, y, width, height, key, bounds))                                                                         \
  X(alpha, IImageBounds, HRESULT, GetKeyBoundsRaw,                                                                     \
    (const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height, COLORREF key,          \
     RECT* bounds),                                                                                                    \
    (bits, header, x, y, width, height, key, bounds))
// clang-format on

namespace iu::alpha {

// Expands the list with the declaring macro as X, once per entry; the entries supply everything,
// so no semicolon or signature is written here. In each entry the first parenthesised group holds
// the typed parameters and the second the same names as call arguments. The parentheses keep their
// commas from splitting the macro's arguments, and the two groups must agree in order. To change a
// signature, edit both groups and the definition in bounds_methods.cpp: a definition with other
// parameter types is a separate overload and leaves the declared function undefined.
IU_BOUNDS_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::alpha

#endif  // IU_ALPHA_BOUNDS_METHODS_H
