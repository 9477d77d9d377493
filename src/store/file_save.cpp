// Saving images and alpha masks. Encoded bytes and raw mask files reach the
// disk through ReplacingFile, so a failed save never damages a previous file.
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "dib/bytes.h"
#include "dib/layout.h"
#include "platform/bitmap.h"
#include "store/codec/codec.h"
#include "store/dib_image.h"
#include "store/file_methods.h"
#include "store/replacing_file.h"

namespace iu::store {
namespace {

struct FormatEntry {
  int code;
  int bits;  // 0: the image's biBitCount
  bool usesQuality;
};

// The format selectors of SaveImageFile, in selector order.
constexpr FormatEntry kFormats[] = {
    {codec::kFormatBmp, 0, false},     {codec::kFormatJpeg, 24, true}, {codec::kFormatPng, 0, true},
    {codec::kFormatTiffLzw, 0, false}, {codec::kFormatWebp, 0, true},  {codec::kFormatJpegProgressive, 24, true},
};
static_assert(std::size(kFormats) == IU_FILE_FORMAT_JPEG_PROGRESSIVE + 1);
static_assert(IU_FILE_FORMAT_BMP == 0 && IU_FILE_FORMAT_JPEG == 1 && IU_FILE_FORMAT_PNG == 2 &&
              IU_FILE_FORMAT_TIFF == 3 && IU_FILE_FORMAT_WEBP == 4);

// Quality factor 2 is the best, 255 the smallest file; an unknown selector is taken as best.
constexpr int QualityFactorOf(LONG quality) {
  return quality == IU_QUALITY_SMALLEST ? 255 : (quality == IU_QUALITY_MEDIUM ? 128 : 2);
}

// The 8-bit DIB section of an alpha mask, with its 256-entry grey table.
class MaskImage {
 public:
  ~MaskImage() {
    if (section_) platform::DeleteBitmap(section_);
  }
  BITMAPINFO* info() const { return reinterpret_cast<BITMAPINFO*>(info_.get()); }
  std::uint8_t* bits() const { return bits_; }
  std::size_t rowLength() const { return rowLength_; }

  // E_OUTOFMEMORY when the description or the section cannot be made.
  HRESULT Create(LONG width, LONG height) {
    info_.reset(new (std::nothrow) std::uint8_t[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)]());
    if (!info_) return E_OUTOFMEMORY;
    const std::int64_t rowLength = RowBytes(width, 8);
    const std::int64_t bytes = rowLength * Abs64(height);
    if (width < 1 || height == 0 || bytes > kMaxSectionBytes) return E_OUTOFMEMORY;
    BITMAPINFOHEADER& h = info()->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = 0;
    h.biSizeImage = static_cast<DWORD>(bytes);
    h.biXPelsPerMeter = h.biYPelsPerMeter = kDefaultPixelsPerMetre;
    h.biClrUsed = h.biClrImportant = 256;
    RGBQUAD* colors = info()->bmiColors;
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<BYTE>(i);
      colors[i].rgbBlue = v, colors[i].rgbGreen = v, colors[i].rgbRed = v, colors[i].rgbReserved = 255;
    }
    void* bits = nullptr;
    section_ = platform::CreateDibSection(info(), &bits);
    if (!section_) return E_OUTOFMEMORY;
    bits_ = static_cast<std::uint8_t*>(bits);
    rowLength_ = static_cast<std::size_t>(rowLength);
    std::memset(bits_, 0, h.biSizeImage);
    return S_OK;
  }

 private:
  std::unique_ptr<std::uint8_t[]> info_;
  HBITMAP section_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  std::size_t rowLength_ = 0;
};

HRESULT EncodeAndWrite(const WCHAR* path, const BITMAPINFO* info, const void* bits, int code, int bitsPerPixel,
                       int factor) {
  codec::Picture picture;
  if (!codec::PictureFromDib(info, bits, &picture)) return E_FAIL;
  codec::EncodedBlock block;
  if (!codec::EncodeImage(picture, code, bitsPerPixel, factor, &block)) return E_FAIL;
  return WriteFileReplacing(path, block.data(), block.size()) ? S_OK : E_FAIL;
}

// Records hold one colour entry, so only depths without a colour table can be
// saved: an 8-bit header would have the encoder read a table past the record.
bool SavableDepth(const BITMAPINFOHEADER& h) {
  return h.biBitCount == 24 || h.biBitCount == 32;
}

}  // namespace

HRESULT SaveImageFile(IImageUtility&, const WCHAR* path, DibImage* image, LONG format, LONG quality) {
  DibImage* record = RecordOf(image);
  if (!path || !record || !SavableDepth(record->info.bmiHeader)) return E_INVALIDARG;
  if (static_cast<std::uint32_t>(format) >= std::size(kFormats)) return E_INVALIDARG;
  const FormatEntry& entry = kFormats[format];
  const int bits = entry.bits ? entry.bits : record->info.bmiHeader.biBitCount;
  const int factor = entry.usesQuality ? QualityFactorOf(quality) : 2;
  return EncodeAndWrite(path, &record->info, record->bits, entry.code, bits, factor);
}

HRESULT SaveAlphaMaskFile(IImageUtility&, const WCHAR* path, DibImage* image, LONG format, LONG) {
  DibImage* record = RecordOf(image);
  if (!path || !record || !record->bits) return E_INVALIDARG;
  const BITMAPINFOHEADER& h = record->info.bmiHeader;
  if (!SavableDepth(h)) return E_INVALIDARG;
  if (format != IU_MASK_FORMAT_BMP && format != IU_MASK_FORMAT_RAW) return E_INVALIDARG;

  // The mask reads the whole image: a header beyond what a DIB may hold
  // (2^31 - 1 bytes) is refused before anything is allocated or read, as the
  // encoders refuse it for the image itself.
  const std::int64_t imageStride = RowBytes(h.biWidth, h.biBitCount);
  if (imageStride > kMaxSectionBytes || (imageStride > 0 && imageStride * Abs64(h.biHeight) > kMaxSectionBytes))
    return E_INVALIDARG;
  MaskImage mask;
  if (const HRESULT hr = mask.Create(h.biWidth, h.biHeight); hr != S_OK) return hr;
  const std::int64_t width = h.biWidth, rows = Abs64(h.biHeight);
  if (h.biBitCount == 32) {
    // Mask row m holds the alpha bytes of image memory row m.
    const std::int64_t stride = RowBytes(width, 32);
    const auto* image32 = static_cast<const std::uint8_t*>(record->bits);
    for (std::int64_t m = 0; m < rows; ++m) {
      const std::uint8_t* from = image32 + m * stride;
      std::uint8_t* to = mask.bits() + m * static_cast<std::int64_t>(mask.rowLength());
      for (std::int64_t x = 0; x < width; ++x) to[x] = from[x * 4 + 3];
    }
  }

  if (format == IU_MASK_FORMAT_BMP) return EncodeAndWrite(path, mask.info(), mask.bits(), codec::kFormatBmp, 8, 2);

  // The raw mask file: width, row count, then the rows from the last memory
  // row down to memory row 0, width bytes each.
  ReplacingFile file(path);
  if (!file.Open()) return E_FAIL;
  std::uint8_t header[8];
  StoreLE32(header, static_cast<std::uint32_t>(width));
  StoreLE32(header + 4, static_cast<std::uint32_t>(rows));
  if (!file.Write(header, sizeof(header))) return E_FAIL;
  for (std::int64_t m = rows - 1; m >= 0; --m) {
    if (!file.Write(mask.bits() + m * static_cast<std::int64_t>(mask.rowLength()), static_cast<std::size_t>(width)))
      return E_FAIL;
  }
  return file.Commit() ? S_OK : E_FAIL;
}

}  // namespace iu::store
