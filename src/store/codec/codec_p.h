// Private parts of the codec layer shared by its decoders and encoders.
#ifndef IU_STORE_CODEC_CODEC_P_H
#define IU_STORE_CODEC_CODEC_P_H

#include <cstddef>
#include <cstdint>

#include "dib/layout.h"
#include "platform/image_codec.h"
#include "store/codec/codec.h"

namespace iu::store::codec {

// The picture size limit: width and rows at least 1 and width x rows within
// the pixel limit, so that a 32-bit DIB of it stays within 2^31 - 1 bytes.
bool SizeAllowed(std::int64_t width, std::int64_t rows);
// The pixel limit as bytes at 4 bytes per pixel (for decoders' own buffers).
std::uint64_t LimitBytes();

// Dots per inch as the information record gives it: rounded to the nearest
// integer; 96 when the value is not positive (the file states none).
LONG RecordDpi(double dpi);
constexpr double kMetresPerInch = 0.0254;

// Whether an encoder records the picture's resolution. Images made in memory
// carry kDefaultPixelsPerMetre on both axes as a placeholder, so exactly that
// pair, like a value that is not positive, means "none stated": the file then
// leaves the resolution out and readers use their default. BMP always stores
// the header's fields and does not ask.
constexpr bool StatesResolution(const Picture& p) {
  return p.xPelsPerMeter > 0 && p.yPelsPerMeter > 0 &&
         !(p.xPelsPerMeter == kDefaultPixelsPerMetre && p.yPelsPerMeter == kDefaultPixelsPerMetre);
}

// Receives a decoder's pixels in a new bottom-up DIB section of 24 or 32 bits.
class DibTarget final : public platform::DecodeTarget {
 public:
  DibTarget(int bitCount, Bitmap* out, const DecodeRequest& request = DecodeRequest())
      : bitCount_(bitCount), out_(out), request_(request) {}

  int BitCount() const override { return bitCount_; }
  int Frame() const override { return request_.frame; }
  LONG MinWidth() const override { return request_.minWidth; }
  LONG MinHeight() const override { return request_.minHeight; }
  // Checks the size against the limit and creates the section (pixels not
  // cleared, 24-bit row padding zeroed). dpi 0 or less: the file states none.
  bool Allocate(LONG width, LONG height, double dpiX, double dpiY) override;
  // Picture row y, top row first.
  std::uint8_t* Row(LONG y) override {
    return static_cast<std::uint8_t*>(out_->bits_) + static_cast<std::ptrdiff_t>(rows_ - 1 - y) * out_->stride_;
  }
  void MarkTransparent() override { out_->transparent_ = true; }
  // Every pixel of a 32-bit section got alpha 255.
  void MarkOpaque() { out_->opaque_ = bitCount_ == 32; }
  // Memory row 0 (the picture's bottom row) and the row stride.
  std::uint8_t* Base() const { return static_cast<std::uint8_t*>(out_->bits_); }
  std::size_t Stride() const { return out_->stride_; }
  LONG Width() const { return width_; }
  LONG Rows() const { return rows_; }
  // Fills every pixel with black, alpha `alpha` at 32 bits.
  void Clear(std::uint8_t alpha);

 private:
  int bitCount_;
  Bitmap* out_;
  DecodeRequest request_;
  LONG width_ = 0;
  LONG rows_ = 0;
};

// A growable byte buffer on the C heap for encoders' output. Its operations
// never throw, so encoders' callbacks may call them from C libraries.
struct ByteBuffer {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  ~ByteBuffer();
  bool Reserve(std::size_t bytes) noexcept;
  // Writes at `offset`, zero-filling any gap past the end; false on overflow
  // or no memory.
  bool WriteAt(std::size_t offset, const void* bytes, std::size_t count) noexcept;
  bool Append(const void* bytes, std::size_t count) noexcept { return WriteAt(size, bytes, count); }
  // Moves the bytes into `block`.
  void MoveTo(EncodedBlock* block) noexcept;
};

// Converts one picture row to BGR (toBits 24) or BGRA (32) from BGR, BGRA or
// a palette (fromBits 8; indices beyond the table give black). Added alpha
// is 255; dropped alpha is discarded.
void ConvertRow(const Picture& picture, const std::uint8_t* from, std::uint8_t* to, int toBits);

// False when the header of a PNG, JPEG, GIF, TIFF or WebP file declares a
// picture beyond the size limit; true otherwise, unreadable headers included.
// Guards decoders that allocate before they can be asked for the size.
bool DeclaredSizeWithinLimit(FileKind kind, const std::uint8_t* data, std::size_t size);
// False when a Huffman-coded JPEG file is too short to hold one bit for every
// block of its frame (a header that claims far more pixels than the data
// carries); true otherwise. Describing and decoding refuse such a file at
// once on every platform, before a decoder allocates for the claimed size and
// pads the missing data with grey.
bool JpegDataCanFillFrame(const std::uint8_t* data, std::size_t size);
// Bits per pixel a PNG or TIFF header declares (samples x bits per sample);
// 0 when it cannot be read. The imaging component reports the depth it
// decodes to instead (32 for 8-bit grey+alpha, for instance).
int PngDeclaredBits(const std::uint8_t* data, std::size_t size);
int TiffDeclaredBits(const std::uint8_t* data, std::size_t size);

// Adds the settings' ICC profile and EXIF body to an encoded JPEG (APP2 and
// APP1 segments after the JFIF segment) or PNG (iCCP and eXIf after IHDR).
EncodeResult EmbedMetadata(const EncodeSettings& settings, EncodedBlock* block);
// zlib-compresses `size` bytes (PNG iCCP); kUnsupported without zlib.
EncodeResult BackendCompress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out);

// BMP, ours on every platform.
bool BmpDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info);
bool BmpDecode(const std::uint8_t* data, std::size_t size, DibTarget* target);
bool BmpEncode(const Picture& picture, int bitsPerPixel, EncodedBlock* out);

// The build's backend for every other kind (Linux: the portable libraries;
// Windows: the imaging component, which sniffs the format itself).
// `frame` > 0 or `details` asks for a later frame and the frame count.
bool BackendDescribe(FileKind kind, const std::uint8_t* data, std::size_t size, FileInfo* info, int frame = 0,
                     bool details = false);
bool BackendDecode(FileKind kind, const std::uint8_t* data, std::size_t size, DibTarget* target);
EncodeResult BackendEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out);
// PNG iCCP and TIFF profiles, which need the backend's libraries. The PNG
// one gets the file and its chunk's zlib stream.
MetadataResult BackendPngProfile(const std::uint8_t* file, std::size_t fileSize, const std::uint8_t* compressed,
                                 std::size_t size, std::vector<std::uint8_t>* out);
MetadataResult BackendTiffProfile(const std::uint8_t* data, std::size_t size, int page, std::vector<std::uint8_t>* out);

}  // namespace iu::store::codec

#endif  // IU_STORE_CODEC_CODEC_P_H
