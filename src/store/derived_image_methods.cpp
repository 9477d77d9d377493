// Images made from bitmaps, and duplicates of images.
#include "store/derived_image_methods.h"

#include "store/dib_image.h"

namespace iu::store {

DibImage* CreateImageFromBitmap(IImageUtility&, HBITMAP, LONG) {
  return nullptr;
}

DibImage* DuplicateImage(IImageUtility& self, DibImage* src) {
  DibImage* s = RecordOf(src);
  if (!s) return nullptr;
  const LONG width = s->info.bmiHeader.biWidth, height = s->info.bmiHeader.biHeight;
  DibImage* copy = self.CreateImage(width, height, 32);
  if (!copy) return nullptr;
  // The copy accepts only 32-bit images: a 24-bit source leaves nothing behind.
  if (self.CopyImageRect(copy, 0, 0, width, height, s, 0, 0) != S_OK) {
    self.DestroyImage(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace iu::store
