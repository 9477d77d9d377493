/*
 * Makes and destroys the records that stand for images. NewImageRecord allocates a record, has
 * FillCreatedHeader compute its header and stride, creates the DIB section from that header and
 * stores the section's handle and pixel pointer. Until Release, a NewImage guard owns the record,
 * so an early return disposes of it. DestroyRecord undoes this by deleting the bitmap and then the
 * record.
 */
#include "store/dib_image.h"

#include <cstring>
#include <new>

#include "dib/layout.h"
#include "platform/bitmap.h"
#include "store/new_image.h"

namespace iu::store {

// Both size checks come before the first write, so a failure leaves info and stride as they were.
// A 24-bit image 5 pixels wide has 15 bytes a row, padded to 16.
bool FillCreatedHeader(BITMAPINFO* info, LONG width, LONG height, int bitCount, DWORD* stride) {
  const std::int64_t rowBytes = RowBytes(width, bitCount);
  if (rowBytes < 0 || rowBytes > 0xFFFFFFFFll) return false;
  const std::int64_t bytes = rowBytes * Abs64(height);  // < 2^32 * 2^31: no overflow
  if (bytes > 0xFFFFFFFFll) return false;
  std::memset(info, 0, sizeof(*info));
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = 0;
  h.biSizeImage = static_cast<DWORD>(bytes);
  h.biXPelsPerMeter = kDefaultPixelsPerMetre;
  h.biYPelsPerMeter = kDefaultPixelsPerMetre;
  h.biClrUsed = 0;
  h.biClrImportant = 0;
  *stride = static_cast<DWORD>(rowBytes);
  return true;
}

DibImage* AllocateRecord() {
  return new (std::nothrow) DibImage{};
}

void FreeRecordMemory(DibImage* record) {
  delete record;
}

void DestroyRecord(DibImage* record) {
  if (record->bitmap) platform::DeleteBitmap(record->bitmap);  // the outcome is not examined
  FreeRecordMemory(record);
}

DibImage* NewImageRecord(LONG width, LONG height, int bitCount, bool zeroFill) {
  if (bitCount != 24 && bitCount != 32) return nullptr;
  NewImage image(AllocateRecord());
  if (!image) return nullptr;
  DibImage* record = image.get();
  if (!FillCreatedHeader(&record->info, width, height, bitCount, &record->stride)) return nullptr;
  void* bits = nullptr;
  record->bitmap = platform::CreateDibSection(&record->info, &bits);
  if (!record->bitmap) return nullptr;
  record->bits = bits;
  if (zeroFill) std::memset(bits, 0, record->info.bmiHeader.biSizeImage);
  return image.Release();
}

}  // namespace iu::store
