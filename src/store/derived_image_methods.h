// Images made from bitmaps and duplicates of images.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_STORE_DERIVED_IMAGE_METHODS_H
#define IU_STORE_DERIVED_IMAGE_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_DERIVED_IMAGE_METHODS(X)                                                                                    \
  X(store, IImageUtility, DibImage*, CreateImageFromBitmap,                                                            \
    (HBITMAP bitmap, LONG bitCount),                                                                                   \
    (bitmap, bitCount))                                                                                                \
  X(store, IImageUtility, DibImage*, DuplicateImage,                                                                   \
    (DibImage* src),                                                                                                   \
    (src))
// clang-format on

namespace iu::store {

IU_DERIVED_IMAGE_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::store

#endif  // IU_STORE_DERIVED_IMAGE_METHODS_H
