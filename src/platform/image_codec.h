// The system's image codecs: the Windows Imaging Component.
//
// Only the Windows backend implements these functions; Linux builds decode
// and encode with portable codec libraries instead and never call them. Every
// call makes and releases its own imaging factory, streams and frames. Pixels
// are exchanged as rows of blue, green, red (and alpha) bytes.
#ifndef IU_PLATFORM_IMAGE_CODEC_H
#define IU_PLATFORM_IMAGE_CODEC_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"

namespace iu::platform {

struct SystemImageInfo {
  LONG width = 0;
  LONG height = 0;
  int bitsPerPixel = 0;  // as the file stores its pixels
  double dpiX = 0;       // dots per inch; 0 when unknown
  double dpiY = 0;
};

// Receives decoded pixels: told the picture's size once, then asked for each
// picture row, top row first, as BGRA (BitCount 32) or BGR (24) bytes.
class DecodeTarget {
 public:
  virtual int BitCount() const = 0;
  // False refuses the picture (too large, no memory); decoding then stops.
  virtual bool Allocate(LONG width, LONG height, double dpiX, double dpiY) = 0;
  virtual std::uint8_t* Row(LONG pictureRow) = 0;
  // The file carries transparency (an alpha channel, palette alpha or a
  // transparent colour): the alpha bytes written are the file's and stay.
  virtual void MarkTransparent() = 0;

 protected:
  ~DecodeTarget() = default;
};

// Describes the first frame of an image file held in memory.
bool SystemDescribeImage(const void* data, std::size_t size, SystemImageInfo* info);
// Decodes the first frame of an image file held in memory into `target`.
bool SystemDecodeImage(const void* data, std::size_t size, DecodeTarget* target);

enum class SystemEncoder { kPng, kJpeg, kTiff, kWebp };

// A picture to encode: `rows` rows of `width` pixels, BGR (24) or BGRA (32);
// row y starts at top + y * step (a negative step walks a bottom-up DIB).
struct SystemEncodeRequest {
  SystemEncoder encoder = SystemEncoder::kPng;
  LONG width = 0;
  LONG rows = 0;
  int sourceBitCount = 32;
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t step = 0;
  bool keepAlpha = false;  // write an alpha channel (32-bit sources only)
  double dpiX = 0;         // 0: the file states no resolution
  double dpiY = 0;
  // Encoder options; an encoder that has no such option ignores it.
  int jpegQuality = 75;  // 1 ... 100
  bool jpegProgressive = false;
  bool jpegFullChroma = false;  // 4:4:4 instead of 4:2:0
  bool tiffLzw = false;
};

// Encoded bytes held by the system until `release(owner)` is called.
struct SystemEncodedBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  void* owner = nullptr;
  void (*release)(void* owner) = nullptr;
};

// Encodes into memory; false when the system has no such encoder or fails.
bool SystemEncodeImage(const SystemEncodeRequest& request, SystemEncodedBytes* out);

}  // namespace iu::platform

#endif  // IU_PLATFORM_IMAGE_CODEC_H
