// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "store/derived_image_methods.h"

namespace iu::store {

DibImage* CreateImageFromBitmap(IImageUtility&, HBITMAP, LONG) {
  return nullptr;
}

DibImage* DuplicateImage(IImageUtility&, DibImage*) {
  return nullptr;
}

}  // namespace iu::store
