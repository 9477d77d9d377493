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
#include <vector>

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
  // Filled by DescribeFileFrame only.
  int frameCount = 1;   // GIF frames, TIFF pages
  int orientation = 1;  // EXIF or TIFF orientation 1-8; 1 when none is stated
};

// Which frame to decode and how small it may come out.
struct DecodeRequest {
  int frame = 0;  // GIF frame or TIFF page, 0-based
  // Shrink-on-load hint in the stored orientation: a decoder that can scale
  // while decoding (JPEG, WebP) delivers the smallest picture it can that is
  // at least this large on each axis (0: no bound); the others decode whole.
  LONG minWidth = 0;
  LONG minHeight = 0;
};

// The ICC profile and the EXIF body (TIFF-structured, no "Exif\0\0") of a file.
struct Metadata {
  std::vector<std::uint8_t> icc;
  std::vector<std::uint8_t> exif;
};

// Why reading metadata failed.
enum class MetadataResult { kOk, kCorrupt, kUnsupported };

// Describes a file image without decoding its pixels. False when no decoder
// recognises it, it is damaged or truncated, or its picture is larger than a
// DIB section may be (width x rows x 4 above 2^31 - 1 bytes).
bool DescribeFileImage(const std::uint8_t* data, std::size_t size, FileInfo* info, FileKind kind = FileKind::kSniff);
// The same for frame `frame`, also filling the frame count and the stored
// orientation. False as above and for a frame beyond the last.
bool DescribeFileFrame(const std::uint8_t* data, std::size_t size, int frame, FileInfo* info,
                       FileKind kind = FileKind::kSniff);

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
  // True when the decoder wrote alpha 255 into every pixel of a 32-bit
  // bitmap, so that nothing is left to make it opaque.
  bool opaque() const { return opaque_; }

  // Hands the DIB section over to the caller; the bitmap then holds nothing.
  HBITMAP Release();
  // Deletes the DIB section, if any.
  void Reset();
  // Trades contents with `other`.
  void Swap(Bitmap* other);
  void SetInfo(const BITMAPINFO& info) { info_ = info; }

 private:
  friend class DibTarget;
  BITMAPINFO info_{};
  HBITMAP section_ = nullptr;
  void* bits_ = nullptr;
  DWORD stride_ = 0;
  bool transparent_ = false;
  bool opaque_ = false;
};

// Decodes a file image at `bitsPerPixel` (24 or 32; anything else is refused).
// Pixels without alpha in the file get alpha 255 at 32 bits; alpha is straight
// (not premultiplied); `transparent()` tells whether the file carries any. False on the same grounds as
// DescribeFileImage and on any decoding error; `out` then holds nothing.
bool DecodeFileImage(const std::uint8_t* data, std::size_t size, int bitsPerPixel, Bitmap* out,
                     FileKind kind = FileKind::kSniff);
// The same for the frame and size that `request` names.
bool DecodeFileFrame(const std::uint8_t* data, std::size_t size, int bitsPerPixel, const DecodeRequest& request,
                     Bitmap* out, FileKind kind = FileKind::kSniff);

// Turns a decoded bitmap upright by orientation 1-8 (EXIF/TIFF meaning: 2
// mirrored, 3 turned half, 4 flipped, 5 transposed, 6 turned a quarter
// clockwise to view, 7 transversed, 8 turned a quarter anticlockwise);
// 5-8 swap width and height. False (bitmap unchanged) when no memory.
bool OrientBitmap(Bitmap* bitmap, int orientation);

// Reads the ICC profile and EXIF body of a file image (JPEG APP2/APP1, PNG
// iCCP/eXIf, WebP ICCP/EXIF, TIFF ICC profile tag of page `frame`).
MetadataResult ReadMetadata(const std::uint8_t* data, std::size_t size, int frame, Metadata* out,
                            FileKind kind = FileKind::kSniff);

// The orientation tag of the first directory of a TIFF structure (an EXIF
// body or a TIFF file), 1 when absent or unreadable.
int OrientationOfTiffStructure(const std::uint8_t* data, std::size_t size, int directory = 0);
// Sets the orientation tag of the first directory of an EXIF body to 1 in
// place; false when the body has no such tag.
bool ResetOrientation(std::vector<std::uint8_t>* exif);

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

// What an encoder is asked for.
enum class Encoder { kBmp, kJpeg, kPng, kTiff, kWebp };
struct EncodeSettings {
  Encoder encoder = Encoder::kBmp;
  int bitsPerPixel = 24;
  int quality = 75;          // JPEG and WebP, 1 ... 100
  int zlibLevel = 6;         // PNG, 0 ... 9
  bool progressive = false;  // JPEG
  bool fullChroma = false;   // JPEG 4:4:4
  bool halfChroma = false;   // JPEG 4:2:2 (horizontal only)
  bool lossless = false;     // WebP
  // Metadata to embed; empty: none.
  const std::uint8_t* icc = nullptr;
  std::size_t iccSize = 0;
  const std::uint8_t* exif = nullptr;  // TIFF-structured body
  std::size_t exifSize = 0;
  // Refuse an option this build's encoder cannot honour rather than ignore
  // it (SaveImageFile's selectors keep the imaging component's defaults).
  bool strict = false;
  bool optionsGiven = false;  // JPEG quality or subsampling, or PNG level, chosen by the caller, not defaulted
};

enum class EncodeResult { kOk, kFailed, kUnsupported };

// Encodes with explicit settings. kUnsupported: this build's encoder has no
// such format or option (or cannot hold the metadata given).
EncodeResult EncodeImageWith(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out);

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
