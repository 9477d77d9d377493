// Describing and loading image files: the file is read whole into a 32-byte
// aligned buffer through the wide-name file access, then handed to the codec
// layer as memory.
#include <cstdio>
#include <cstring>

#include "dib/layout.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "store/codec/codec.h"
#include "store/dib_image.h"
#include "store/file_methods.h"
#include "store/file_methods_p.h"
#include "store/new_image.h"

namespace iu::store {
namespace {

constexpr std::size_t kAlignment = 32;

class Stream {
 public:
  explicit Stream(std::FILE* f) : f_(f) {}
  ~Stream() {
    if (f_) std::fclose(f_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  std::FILE* get() const { return f_; }

 private:
  std::FILE* f_;
};

class VirtualBlock {
 public:
  explicit VirtualBlock(std::size_t bytes) : bytes_(bytes), p_(platform::AllocateVirtual(bytes)) {}
  ~VirtualBlock() { platform::ReleaseVirtual(p_, bytes_); }
  VirtualBlock(const VirtualBlock&) = delete;
  VirtualBlock& operator=(const VirtualBlock&) = delete;
  void* get() const { return p_; }

 private:
  std::size_t bytes_;
  void* p_;
};

// Reads the file at `path` whole and calls use(bytes, count read). False when
// the file cannot be opened, its size queried (or it does not fit the 32-bit
// size the reading works with), or no memory is obtained.
template <class Use>
bool WithFileImage(const WCHAR* path, Use&& use) {
  static constexpr WCHAR kReadBinary[] = {'r', 'b', 0};
  Stream stream(platform::OpenFileStream(path, kReadBinary));
  if (!stream.get()) return false;
  platform::FileStatus status;
  if (platform::QueryFileStatus(path, &status) != 0) return false;
  // A file beyond 4 GiB would be read cut short; refuse it instead.
  if (status.size > 0xFFFFFFFFu - kAlignment) return false;
  const auto size = static_cast<std::size_t>(status.size);
  VirtualBlock block(size + kAlignment);
  if (!block.get()) return false;
  const auto start = (reinterpret_cast<std::uintptr_t>(block.get()) + kAlignment - 1) & ~std::uintptr_t{kAlignment - 1};
  auto* buffer = reinterpret_cast<std::uint8_t*>(start);
  const std::size_t read = size ? std::fread(buffer, 1, size, stream.get()) : 0;
  use(static_cast<const std::uint8_t*>(buffer), read);
  return true;
}

}  // namespace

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

DibImage* LoadFromFileImage(IImageUtility& self, const std::uint8_t* data, std::size_t size, LONG bitsPerPixel,
                            const BITMAPINFOHEADER& fileHeader, codec::FileKind kind) {
  codec::Bitmap bitmap;
  if (!codec::DecodeFileImage(data, size, bitsPerPixel, &bitmap, kind)) return nullptr;
  NewImage image(AllocateRecord());
  if (!image) return nullptr;  // the bitmap deletes its section
  DibImage* record = image.get();
  std::memcpy(&record->info, &bitmap.info(), sizeof(BITMAPINFO));
  record->stride = bitmap.stride();
  record->bits = bitmap.bits();
  const bool transparent = bitmap.transparent();
  record->bitmap = bitmap.Release();
  // A file with alpha, palette alpha or a transparent colour keeps what it
  // decoded to; only files without any are made opaque.
  if (fileHeader.biBitCount > 24 || transparent) return image.Release();
  if (record->info.bmiHeader.biBitCount == 32) {
    const auto rows =
        static_cast<LONG>(Abs64(fileHeader.biHeight) > 0x7FFFFFFF ? 0x7FFFFFFF : Abs64(fileHeader.biHeight));
    if (self.SetAlpha(record, 0, 0, fileHeader.biWidth, rows, 255) != S_OK) return nullptr;
  }
  return image.Release();
}

HRESULT GetImageFileInfo(IImageUtility&, const WCHAR* path, BITMAPINFO* header) {
  if (!header || !path) return E_INVALIDARG;
  HRESULT result = E_FAIL;
  WithFileImage(path,
                [&](const std::uint8_t* data, std::size_t size) { result = InfoFromFileImage(data, size, header); });
  return result;
}

DibImage* LoadImageFile(IImageUtility& self, const WCHAR* path, LONG bitsPerPixel) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof(info));
  if (self.GetImageFileInfo(path, &info) != S_OK) return nullptr;
  DibImage* record = nullptr;
  WithFileImage(path, [&](const std::uint8_t* data, std::size_t size) {
    record = LoadFromFileImage(self, data, size, bitsPerPixel, info.bmiHeader);
  });
  return record;
}

}  // namespace iu::store
