// Image files: describe, load and save images and alpha masks.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_STORE_FILE_METHODS_H
#define IU_STORE_FILE_METHODS_H

#include "base/types.h"

namespace iu::store {

DibImage* LoadImageFile(IImageUtility& self, const WCHAR* path, LONG bitsPerPixel);
HRESULT SaveImageFile(IImageUtility& self, const WCHAR* path, DibImage* image, LONG format, LONG quality);
HRESULT SaveAlphaMaskFile(IImageUtility& self, const WCHAR* path, DibImage* image, LONG format, LONG ignored);
HRESULT GetImageFileInfo(IImageUtility& self, const WCHAR* path, BITMAPINFO* header);

}  // namespace iu::store

#endif  // IU_STORE_FILE_METHODS_H
