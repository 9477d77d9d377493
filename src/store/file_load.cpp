// Describing and loading image files: the file is opened once per call as a
// platform FileImage (mapped where the system allows, so a call costs what
// its decoder reads) and handed to the codec layer as memory.
#include <cstring>

#include "dib/layout.h"
#include "platform/file_image.h"
#include "store/codec/codec.h"
#include "store/dib_image.h"
#include "store/file_methods.h"
#include "store/file_methods_p.h"
#include "store/new_image.h"

namespace iu::store {

HRESULT InfoFromFileImage(const std::uint8_t* data, std::size_t size, BITMAPINFO* header, codec::FileKind kind) {
  codec::FileInfo info;
  if (!codec::DescribeFileImage(data, size, &info, kind)) return E_FAIL;
  const std::int64_t rowBytes = RowBytes(info.width, info.bitsPerPixel);
  const std::int64_t imageBytes = rowBytes * info.height;
  if (imageBytes > 0xFFFFFFFFll || info.bitsPerPixel > 0xFFFF) return E_FAIL;
  BITMAPINFO block;
  std::memset(&block, 0, sizeof(block));
  BITMAPINFOHEADER& h = block.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = info.width;
  h.biHeight = info.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(info.bitsPerPixel);
  h.biCompression = 0;
  h.biSizeImage = static_cast<DWORD>(imageBytes);
  // The record's resolutions, dots per inch, copied without conversion.
  h.biXPelsPerMeter = info.dpiX;
  h.biYPelsPerMeter = info.dpiY;
  std::memcpy(header, &block, sizeof(block));
  return S_OK;
}

DibImage* RecordFromBitmap(IImageUtility& self, codec::Bitmap* bitmap, int fileBitCount) {
  NewImage image(AllocateRecord());
  if (!image) return nullptr;  // the bitmap deletes its section
  DibImage* record = image.get();
  std::memcpy(&record->info, &bitmap->info(), sizeof(BITMAPINFO));
  record->stride = bitmap->stride();
  record->bits = bitmap->bits();
  const bool transparent = bitmap->transparent(), opaque = bitmap->opaque();
  record->bitmap = bitmap->Release();
  // A file with alpha, palette alpha or a transparent colour keeps what it
  // decoded to; only files without any are made opaque, unless the decoder
  // already wrote alpha 255 everywhere.
  if (fileBitCount > 24 || transparent || opaque) return image.Release();
  if (record->info.bmiHeader.biBitCount == 32) {
    const BITMAPINFOHEADER& h = record->info.bmiHeader;
    const auto rows = static_cast<LONG>(Abs64(h.biHeight) > 0x7FFFFFFF ? 0x7FFFFFFF : Abs64(h.biHeight));
    if (self.SetAlpha(record, 0, 0, h.biWidth, rows, 255) != S_OK) return nullptr;
  }
  return image.Release();
}

DibImage* LoadFromFileImage(IImageUtility& self, const std::uint8_t* data, std::size_t size, LONG bitsPerPixel,
                            const BITMAPINFOHEADER& fileHeader, codec::FileKind kind) {
  codec::Bitmap bitmap;
  if (!codec::DecodeFileImage(data, size, bitsPerPixel, &bitmap, kind)) return nullptr;
  return RecordFromBitmap(self, &bitmap, fileHeader.biBitCount);
}

HRESULT GetImageFileInfo(IImageUtility&, const WCHAR* path, BITMAPINFO* header) {
  if (!header || !path) return E_INVALIDARG;
  platform::FileImage file;
  if (!file.Open(path)) return E_FAIL;
  return InfoFromFileImage(file.data(), file.size(), header);
}

// The information step and the decode share one opening of the file, so the
// file is neither read twice nor changed between the two.
DibImage* LoadImageFile(IImageUtility& self, const WCHAR* path, LONG bitsPerPixel) {
  if (!path) return nullptr;
  platform::FileImage file;
  if (!file.Open(path)) return nullptr;
  BITMAPINFO info;
  std::memset(&info, 0, sizeof(info));
  if (InfoFromFileImage(file.data(), file.size(), &info) != S_OK) return nullptr;
  return LoadFromFileImage(self, file.data(), file.size(), bitsPerPixel, info.bmiHeader);
}

}  // namespace iu::store
