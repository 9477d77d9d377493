// IImageFiles: describing and loading file images held in memory or in files,
// with options (frame, orientation, shrink-on-load, metadata), and saving to
// files or memory with format options and metadata.
//
// Each function is one interface method: `self` is the interface it was called
// through and `utility` the object's IImageUtility, through which a load makes
// its record opaque (SetAlpha) and destroys it on failure, as a host would.
#ifndef IU_STORE_IMAGE_FILES_METHODS_H
#define IU_STORE_IMAGE_FILES_METHODS_H

#include "base/types.h"

namespace iu::store {

HRESULT GetMemoryImageInfo(IImageFiles& self, const void* data, ULONG size, LONG frame, ImageFileInfo* info);
HRESULT LoadMemoryImage(IImageFiles& self, IImageUtility& utility, const void* data, ULONG size,
                        const ImageLoadOptions* options, DibImage** image, ImageMetadata* metadata);
HRESULT GetFileImageInfo(IImageFiles& self, const WCHAR* path, LONG frame, ImageFileInfo* info);
HRESULT LoadFileImage(IImageFiles& self, IImageUtility& utility, const WCHAR* path, const ImageLoadOptions* options,
                      DibImage** image, ImageMetadata* metadata);
HRESULT SaveFileImage(IImageFiles& self, const WCHAR* path, DibImage* image, const ImageSaveOptions* options);
HRESULT SaveMemoryImage(IImageFiles& self, DibImage* image, const ImageSaveOptions* options, void** data, ULONG* size);
HRESULT FreeMemory(IImageFiles& self, void* block);

}  // namespace iu::store

#endif  // IU_STORE_IMAGE_FILES_METHODS_H
