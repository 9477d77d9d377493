// Images made from bitmaps and duplicates of images.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_STORE_DERIVED_IMAGE_METHODS_H
#define IU_STORE_DERIVED_IMAGE_METHODS_H

#include "base/types.h"

namespace iu::store {

DibImage* CreateImageFromBitmap(IImageUtility& self, HBITMAP bitmap, LONG bitCount);
DibImage* DuplicateImage(IImageUtility& self, DibImage* src);

}  // namespace iu::store

#endif  // IU_STORE_DERIVED_IMAGE_METHODS_H
