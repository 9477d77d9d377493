// The Windows backend: every kind but BMP goes to the imaging component,
// which recognises the format by itself, once the header's declared size has
// been checked against the limit.
#include <cmath>

#include "platform/image_codec.h"
#include "store/codec/codec_p.h"

namespace iu::store::codec {

bool BackendDescribe(FileKind kind, const std::uint8_t* data, std::size_t size, FileInfo* info) {
  if (!DeclaredSizeWithinLimit(kind, data, size)) return false;
  platform::SystemImageInfo system;
  if (!platform::SystemDescribeImage(data, size, &system)) return false;
  info->width = system.width;
  info->height = system.height;
  // PNG and TIFF report their stored depth, as on Linux (the imaging
  // component reports 32 for grey+alpha and for colour with a transparency
  // chunk).
  const int stored = kind == FileKind::kPng    ? PngDeclaredBits(data, size)
                     : kind == FileKind::kTiff ? TiffDeclaredBits(data, size)
                                               : 0;
  info->bitsPerPixel = stored ? stored : system.bitsPerPixel;
  info->dpiX = RecordDpi(system.dpiX);
  info->dpiY = RecordDpi(system.dpiY);
  return true;
}

bool BackendDecode(FileKind kind, const std::uint8_t* data, std::size_t size, DibTarget* target) {
  return DeclaredSizeWithinLimit(kind, data, size) && platform::SystemDecodeImage(data, size, target);
}

bool BackendEncode(const Picture& p, const EncodeSettings& s, EncodedBlock* out) {
  platform::SystemEncodeRequest r;
  switch (s.encoder) {
    case Encoder::kPng:
      r.encoder = platform::SystemEncoder::kPng;
      break;
    case Encoder::kJpeg:
      r.encoder = platform::SystemEncoder::kJpeg;
      break;
    case Encoder::kTiff:
      r.encoder = platform::SystemEncoder::kTiff;
      break;
    case Encoder::kWebp:
      r.encoder = platform::SystemEncoder::kWebp;
      break;
    default:
      return false;
  }
  r.width = p.width;
  r.rows = p.rows;
  r.sourceBitCount = p.bitCount;
  r.top = p.top;
  r.step = p.step;
  r.keepAlpha = s.bitsPerPixel == 32;
  // Left at 0 (none) when the picture states none.
  if (StatesResolution(p)) {
    r.dpiX = p.xPelsPerMeter * kMetresPerInch;
    r.dpiY = p.yPelsPerMeter * kMetresPerInch;
    // JFIF holds whole dots per inch and the imaging component truncates:
    // round first, as the Linux writer does.
    if (s.encoder == Encoder::kJpeg) r.dpiX = std::floor(r.dpiX + 0.5), r.dpiY = std::floor(r.dpiY + 0.5);
  }
  r.jpegQuality = s.quality;
  r.jpegProgressive = s.progressive;
  r.jpegFullChroma = s.fullChroma;
  r.tiffLzw = s.encoder == Encoder::kTiff;
  platform::SystemEncodedBytes bytes;
  if (!platform::SystemEncodeImage(r, &bytes)) return false;
  out->Adopt(bytes.data, bytes.size, bytes.owner, bytes.release);
  return true;
}

}  // namespace iu::store::codec
