// Image record methods: create, wrap, inspect and destroy records and bare DIB sections.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_STORE_IMAGE_METHODS_H
#define IU_STORE_IMAGE_METHODS_H

#include "base/types.h"

namespace iu::store {

HBITMAP CreateDibBitmap(IImageUtility& self, LONG width, LONG height, void** bits, BITMAPINFO* header, LONG bitCount);
HRESULT DeleteDibBitmap(IImageUtility& self, HBITMAP bitmap);
DibImage* CreateImage(IImageUtility& self, LONG width, LONG height, LONG bitCount);
HRESULT DestroyImage(IImageUtility& self, DibImage* image);
DibImage* WrapImage(IImageUtility& self, HBITMAP bitmap, void* bits, const BITMAPINFO* header);
HRESULT FreeImageWrapper(IImageUtility& self, DibImage* image);
HRESULT GetImageHeader(IImageUtility& self, DibImage* image, BITMAPINFO* header);
HBITMAP GetImageBitmap(IImageUtility& self, DibImage* image);

}  // namespace iu::store

#endif  // IU_STORE_IMAGE_METHODS_H
