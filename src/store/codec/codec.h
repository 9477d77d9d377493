// The codec layer under the image-file methods: describe a file image held in
// memory, decode it into a bitmap at 24 or 32 bits, hand that bitmap over as
// a DIB, and encode a DIB into memory by format code, bits per pixel and
// quality factor.
//
// BMP is read and written here on every platform. The other formats go to a
// backend chosen by the build: the portable codec libraries on Linux (libpng,
// libjpeg-turbo, giflib, libtiff, libwebp), the Windows Imaging Component on
// Windows. See README.md for the format table.
#ifndef IU_STORE_CODEC_CODEC_H
#define IU_STORE_CODEC_CODEC_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"

namespace iu::store::codec {

// Encoder format codes.
inline constexpr int kFormatBmp = 6;
inline constexpr int kFormatJpeg = 10;             // baseline, 4:2:0
inline constexpr int kFormatWebp = 17;             // lossy, alpha kept
inline constexpr int kFormatJpegProgressive = 23;  // progressive, 4:4:4
inline constexpr int kFormatPng = 75;
inline constexpr int kFormatTiffLzw = 153;

// Which decoder reads a file image. kSniff picks it from the first bytes;
// the others force one decoder (the fuzz targets use that).
enum class FileKind { kSniff, kBmp, kPng, kJpeg, kGif, kTiff, kWebp, kOther };

FileKind SniffKind(const std::uint8_t* data, std::size_t size);

// The information record of a file image.
struct FileInfo {
  LONG width = 0;
  LONG height = 0;       // rows, positive
  int bitsPerPixel = 0;  // as the file stores its pixels: 1, 4, 8, 16, 24, 32, 48, 64
  LONG dpiX = 96;        // dots per inch, rounded; 96 when the file states none
  LONG dpiY = 96;
};

// Describes a file image without decoding its pixels. False when no decoder
// recognises it, it is damaged or truncated, or its picture is larger than a
// DIB section may be (width x rows x 4 above 2^31 - 1 bytes).
bool DescribeFileImage(const std::uint8_t* data, std::size_t size, FileInfo* info, FileKind kind = FileKind::kSniff);

// A decoded picture: a bottom-up DIB section of 24 (BGR) or 32 (BGRA) bits
// per pixel whose header is a packed DIB's (40 bytes, BI_RGB, biSizeImage =
// stride x rows, resolution in pixels per metre or 0 when the file states
// none, one zero colour entry). The bitmap owns the section until Release.
class Bitmap {
 public:
  Bitmap() = default;
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  const BITMAPINFO& info() const { return info_; }
  HBITMAP section() const { return section_; }
  void* bits() const { return bits_; }
  DWORD stride() const { return stride_; }
  // True when the file carries transparency (an alpha channel, palette
  // alpha, a transparent colour or index), whatever its stored depth.
  bool transparent() const { return transparent_; }

  // Hands the DIB section over to the caller; the bitmap then holds nothing.
  HBITMAP Release();
  // Deletes the DIB section, if any.
  void Reset();

 private:
  friend class DibTarget;
  BITMAPINFO info_{};
  HBITMAP section_ = nullptr;
  void* bits_ = nullptr;
  DWORD stride_ = 0;
  bool transparent_ = false;
};

// Decodes a file image at `bitsPerPixel` (24 or 32; anything else is refused).
// Pixels without alpha in the file get alpha 255 at 32 bits; alpha is straight
// (not premultiplied); `transparent()` tells whether the file carries any. False on the same grounds as
// DescribeFileImage and on any decoding error; `out` then holds nothing.
bool DecodeFileImage(const std::uint8_t* data, std::size_t size, int bitsPerPixel, Bitmap* out,
                     FileKind kind = FileKind::kSniff);

// A DIB to encode, as the encoders see it: `rows` rows of `width` pixels of
// 8 (palette), 24 (BGR) or 32 (BGRA) bits; picture row y (top first) starts
// at top + y * step.
struct Picture {
  LONG width = 0;
  LONG rows = 0;
  int bitCount = 0;
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t step = 0;
  const RGBQUAD* colors = nullptr;  // 8 bits: the colour table
  int colorCount = 0;
  LONG xPelsPerMeter = 0;  // resolution to record in the file; 0 or less: none
  LONG yPelsPerMeter = 0;
};

// Describes the DIB that `info` and `bits` make (the row length is the DIB
// rule's, from width and bit count). False for a null pointer, a compressed
// or unsupported layout, empty extents, or more than 2^31 - 1 bytes of pixels.
// For 8 bits `info` must hold biClrUsed colour entries (256 when that is 0).
bool PictureFromDib(const BITMAPINFO* info, const void* bits, Picture* out);

// Encoded bytes in memory, released with the block.
class EncodedBlock {
 public:
  EncodedBlock() = default;
  ~EncodedBlock() { Reset(); }
  EncodedBlock(const EncodedBlock&) = delete;
  EncodedBlock& operator=(const EncodedBlock&) = delete;
  EncodedBlock(EncodedBlock&& other) noexcept { *this = static_cast<EncodedBlock&&>(other); }
  EncodedBlock& operator=(EncodedBlock&& other) noexcept;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Takes over bytes that `release(owner)` frees.
  void Adopt(const std::uint8_t* data, std::size_t size, void* owner, void (*release)(void*));
  void Reset();

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  void* owner_ = nullptr;
  void (*release_)(void*) = nullptr;
};

// Encodes `picture` with the encoder of `formatCode` at `bitsPerPixel`
// (24 or 32; 8 for BMP of an 8-bit picture; JPEG takes 24 only). The quality
// factor (2 best ... 255 smallest, clamped to that range) sets the JPEG and
// WebP quality and the PNG compression level; BMP and TIFF ignore it. False
// for an unknown code, an unsupported depth, or an encoder failure.
bool EncodeImage(const Picture& picture, int formatCode, int bitsPerPixel, int qualityFactor, EncodedBlock* out);

// Quality factor 2 ... 255 to JPEG / WebP quality 100 ... 1 (integer division).
constexpr int LossyQualityOf(int factor) {
  const int f = factor < 2 ? 2 : (factor > 255 ? 255 : factor);
  const int q = 100 - ((f - 2) * 99) / 253;
  return q < 1 ? 1 : q;
}

// Quality factor 2 ... 255 to zlib level 1 ... 9 (integer division).
constexpr int ZlibLevelOf(int factor) {
  const int f = factor < 2 ? 2 : (factor > 255 ? 255 : factor);
  return 1 + ((f - 2) * 8) / 253;
}

// Test hook: the largest picture, in pixels, that describing and decoding
// accept (0 restores the default of (2^31 - 1) / 4). The fuzz targets lower it.
void SetPixelLimitForTesting(std::uint64_t pixels);

}  // namespace iu::store::codec

#endif  // IU_STORE_CODEC_CODEC_H
