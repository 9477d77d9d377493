// Image record methods: create, wrap, inspect and destroy records and bare DIB sections.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_STORE_IMAGE_METHODS_H
#define IU_STORE_IMAGE_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_IMAGE_METHODS(X)                                                                                            \
  X(store, IImageUtility, HBITMAP, CreateDibBitmap,                                                                    \
    (LONG width, LONG height, void** bits, BITMAPINFO* header, LONG bitCount),                                         \
    (width, height, bits, header, bitCount))                                                                           \
  X(store, IImageUtility, HRESULT, DeleteDibBitmap,                                                                    \
    (HBITMAP bitmap),                                                                                                  \
    (bitmap))                                                                                                          \
  X(store, IImageUtility, DibImage*, CreateImage,                                                                      \
    (LONG width, LONG height, LONG bitCount),                                                                          \
    (width, height, bitCount))                                                                                         \
  X(store, IImageUtility, HRESULT, DestroyImage,                                                                       \
    (DibImage* image),                                                                                                 \
    (image))                                                                                                           \
  X(store, IImageUtility, DibImage*, WrapImage,                                                                        \
    (HBITMAP bitmap, void* bits, const BITMAPINFO* header),                                                            \
    (bitmap, bits, header))                                                                                            \
  X(store, IImageUtility, HRESULT, FreeImageWrapper,                                                                   \
    (DibImage* image),                                                                                                 \
    (image))                                                                                                           \
  X(store, IImageUtility, HRESULT, GetImageHeader,                                                                     \
    (DibImage* image, BITMAPINFO* header),                                                                             \
    (image, header))                                                                                                   \
  X(store, IImageUtility, HBITMAP, GetImageBitmap,                                                                     \
    (DibImage* image),                                                                                                 \
    (image))
// clang-format on

namespace iu::store {

// Expands the method list into declarations, one per row. A row carries the namespace, the
// interface, the return type, the name, the typed parameters and the same parameters as bare
// arguments; the parentheses round the last two keep their commas inside one macro argument. Both
// groups must agree in order and count, since the second passes on what the first receives. The
// definitions take the interface reference ahead of the listed parameters, so a changed row needs
// the same change there. Each row but the last ends in a backslash, and a new row must keep that
// chain unbroken.
IU_IMAGE_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::store

#endif  // IU_STORE_IMAGE_METHODS_H
