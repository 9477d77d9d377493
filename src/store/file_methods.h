// Image files: describe, load and save images and alpha masks.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_STORE_FILE_METHODS_H
#define IU_STORE_FILE_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_FILE_METHODS(X)                                                                                             \
  X(store, IImageUtility, DibImage*, LoadImageFile,                                                                    \
    (const WCHAR* path, LONG bitsPerPixel),                                                                            \
    (path, bitsPerPixel))                                                                                              \
  X(store, IImageUtility, HRESULT, SaveImageFile,                                                                      \
    (const WCHAR* path, DibImage* image, LONG format, LONG quality),                                                   \
    (path, image, format, quality))                                                                                    \
  X(store, IImageUtility, HRESULT, SaveAlphaMaskFile,                                                                  \
    (const WCHAR* path, DibImage* image, LONG format, LONG ignored),                                                   \
    (path, image, format, ignored))                                                                                    \
  X(store, IImageUtility, HRESULT, GetImageFileInfo,                                                                   \
    (const WCHAR* path, BITMAPINFO* header),                                                                           \
    (path, header))
// clang-format on

namespace iu::store {

IU_FILE_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::store

#endif  // IU_STORE_FILE_METHODS_H
