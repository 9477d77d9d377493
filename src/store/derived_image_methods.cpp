// Images made from bitmaps, and duplicates of images.
#include "store/derived_image_methods.h"

#include "dib/layout.h"
#include "platform/bitmap.h"
#include "store/dib_image.h"
#include "store/new_image.h"

namespace iu::store {

DibImage* CreateImageFromBitmap(IImageUtility& self, HBITMAP bitmap, LONG bitCount) {
  if (bitCount != 24 && bitCount != 32) return nullptr;
  NewImage image(AllocateRecord());
  if (!image) return nullptr;
  DibImage* record = image.get();
  platform::BitmapDescription description;
  if (!platform::DescribeBitmap(bitmap, &description) ||
      !FillCreatedHeader(&record->info, description.width, description.height, static_cast<int>(bitCount),
                         &record->stride))
    return nullptr;
  void* bits = nullptr;
  record->bitmap = platform::CreateDibSection(&record->info, &bits);
  if (!record->bitmap) return nullptr;
  record->bits = bits;
  const std::int64_t rows = Abs64(description.height);
  // The system converts the bitmap's pixels into the record's layout, upright.
  const bool read = rows > 0 && platform::ReadBitmapBits(bitmap, 0, static_cast<UINT>(rows), bits, &record->info) > 0;
  // A 32-bit image is made opaque: the system leaves its alpha bytes undefined.
  if (!read || (bitCount == 32 && self.SetAlphaRaw(bits, &record->info.bmiHeader, 0, 0, description.width,
                                                   static_cast<LONG>(rows), 255) != S_OK))
    return nullptr;
  return image.Release();
}

DibImage* DuplicateImage(IImageUtility& self, DibImage* src) {
  DibImage* s = RecordOf(src);
  if (!s) return nullptr;
  const LONG width = s->info.bmiHeader.biWidth, height = s->info.bmiHeader.biHeight;
  // The copy below writes every byte of the new image or fails: it is the
  // whole of two 32-bit images of one width, height and orientation, whose
  // rows are width * 4 bytes with no padding. So the image is made without
  // clearing it first, as CreateImage would.
  NewImage copy(NewImageRecord(width, height, 32, /*zeroFill=*/false));
  if (!copy) return nullptr;
  // The copy accepts only 32-bit images: a 24-bit source leaves nothing behind.
  if (self.CopyImageRect(copy.get(), 0, 0, width, height, s, 0, 0) != S_OK) return nullptr;
  return copy.Release();
}

}  // namespace iu::store
