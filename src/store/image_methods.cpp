// Record lifecycle: create, wrap, inspect and destroy images, and bare DIB
// sections without a record.
#include "store/image_methods.h"

#include <cstring>

#include "dib/layout.h"
#include "platform/bitmap.h"
#include "store/dib_image.h"

namespace iu::store {

// Makes zeroed DIB sections and the records that describe them, and gives both back. A section
// from CreateDibBitmap belongs to the caller, who can release it with DeleteDibBitmap or pass its
// handle, bits and header to WrapImage for a record. The remaining methods first turn the caller's
// pointer into a record through RecordOf and go no further when that yields null.
HBITMAP CreateDibBitmap(IImageUtility&, LONG width, LONG height, void** bits, BITMAPINFO* header, LONG bitCount) {
  if (bitCount != 24 && bitCount != 32) return nullptr;
  BITMAPINFO info;
  DWORD stride = 0;
  if (!FillCreatedHeader(&info, width, height, static_cast<int>(bitCount), &stride)) return nullptr;
  void* pixels = nullptr;
  HBITMAP bitmap = platform::CreateDibSection(&info, &pixels);
  if (!bitmap) return nullptr;
  std::memset(pixels, 0, info.bmiHeader.biSizeImage);
  // Both outputs are optional and are written only after the section exists, so a failed call
  // leaves the caller's variables as they were.
  if (bits) *bits = pixels;
  if (header) std::memcpy(header, &info, sizeof(BITMAPINFO));
  return bitmap;
}

HRESULT DeleteDibBitmap(IImageUtility&, HBITMAP bitmap) {
  if (!bitmap) return E_INVALIDARG;
  // The system's success flag as a number: 1 deleted, 0 refused (1 is not S_OK).
  return platform::DeleteBitmap(bitmap) ? 1 : 0;
}

DibImage* CreateImage(IImageUtility&, LONG width, LONG height, LONG bitCount) {
  if (bitCount != 24 && bitCount != 32) return nullptr;
  return NewImageRecord(width, height, static_cast<int>(bitCount), /*zeroFill=*/true);
}

HRESULT DestroyImage(IImageUtility&, DibImage* image) {
  DibImage* record = RecordOf(image);
  if (!record) return E_INVALIDARG;
  DestroyRecord(record);
  return S_OK;
}

// Builds a record around the caller's bitmap without copying pixels: handle and pointer are stored
// as given, so they must stay valid while the record is in use. FreeImageWrapper is the
// counterpart.
DibImage* WrapImage(IImageUtility&, HBITMAP bitmap, void* bits, const BITMAPINFO* header) {
  if (!bitmap || !bits || !header) return nullptr;
  const BITMAPINFOHEADER& h = header->bmiHeader;
  if (h.biBitCount < 24) return nullptr;
  DibImage* record = AllocateRecord();
  if (!record) return nullptr;
  // The stride is only for the host; it wraps like the 32-bit value it is.
  const std::int64_t stride = RowBytes(h.biWidth, h.biBitCount == 32 ? 32 : 24);
  // Keeps the low 32 bits: a row size of -16 would be stored as 4294967280.
  record->stride = static_cast<DWORD>(static_cast<std::uint64_t>(stride));
  // Reads a whole BITMAPINFO, colour entry included, so a caller holding just a BITMAPINFOHEADER
  // must not pass it here.
  std::memcpy(&record->info, header, sizeof(BITMAPINFO));
  record->bitmap = bitmap;
  record->bits = bits;
  return record;
}

HRESULT FreeImageWrapper(IImageUtility&, DibImage* image) {
  DibImage* record = RecordOf(image);
  if (!record) return E_INVALIDARG;
  FreeRecordMemory(record);
  return S_OK;
}

HRESULT GetImageHeader(IImageUtility&, DibImage* image, BITMAPINFO* header) {
  DibImage* record = RecordOf(image);
  if (!record || !header) return E_INVALIDARG;
  std::memcpy(header, &record->info, sizeof(BITMAPINFO));
  return S_OK;
}

// Hands out the record's own handle, not a duplicate; deleting it separately would leave the
// record naming a dead bitmap.
HBITMAP GetImageBitmap(IImageUtility&, DibImage* image) {
  DibImage* record = RecordOf(image);
  return record ? record->bitmap : nullptr;
}

}  // namespace iu::store
