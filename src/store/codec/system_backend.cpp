// The Windows backend: every kind but BMP goes to the imaging component,
// which recognises the format by itself, once the header's declared size has
// been checked against the limit.
#include <cmath>

#include "platform/image_codec.h"
#include "store/codec/codec_p.h"

namespace iu::store::codec {

bool BackendDescribe(FileKind kind, const std::uint8_t* data, std::size_t size, FileInfo* info, int frame,
                     bool details) {
  if (!DeclaredSizeWithinLimit(kind, data, size) || frame < 0) return false;
  platform::SystemImageInfo system;
  system.frame = frame;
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
  if (details) info->frameCount = system.frameCount;
  return true;
}

bool BackendDecode(FileKind kind, const std::uint8_t* data, std::size_t size, DibTarget* target) {
  return DeclaredSizeWithinLimit(kind, data, size) && platform::SystemDecodeImage(data, size, target);
}

EncodeResult BackendEncode(const Picture& p, const EncodeSettings& s, EncodedBlock* out) {
  // The imaging component writes no progressive JPEG and no lossless WebP,
  // and this backend embeds no metadata in TIFF files.
  if (s.strict && (s.progressive || s.lossless)) return EncodeResult::kUnsupported;
  // Nor has it a PNG level; and under wine its JPEG encoder ignores quality
  // and subsampling.
  if (s.strict && s.optionsGiven &&
      (s.encoder == Encoder::kPng || (s.encoder == Encoder::kJpeg && !platform::SystemHonoursJpegOptions())))
    return EncodeResult::kUnsupported;
  if (s.encoder == Encoder::kTiff && (s.iccSize || s.exifSize)) return EncodeResult::kUnsupported;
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
      return EncodeResult::kUnsupported;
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
  r.jpegHalfChroma = s.halfChroma;
  r.tiffLzw = s.encoder == Encoder::kTiff;
  if (r.encoder == platform::SystemEncoder::kWebp) return EncodeResult::kUnsupported;  // no WebP encoder
  platform::SystemEncodedBytes bytes;
  if (!platform::SystemEncodeImage(r, &bytes)) return EncodeResult::kFailed;
  out->Adopt(bytes.data, bytes.size, bytes.owner, bytes.release);
  return EncodeResult::kOk;
}

namespace {

// PNG profiles are zlib streams and TIFF profiles live in a page's
// directory: the imaging component's decoder reads them.
MetadataResult SystemProfile(const std::uint8_t* data, std::size_t size, int frame, std::vector<std::uint8_t>* out) {
  switch (platform::SystemReadColorProfile(data, size, frame, out)) {
    case 1:
      return MetadataResult::kOk;
    case -1:
      return MetadataResult::kUnsupported;
    default:
      return MetadataResult::kCorrupt;
  }
}

}  // namespace

MetadataResult BackendPngProfile(const std::uint8_t* file, std::size_t fileSize, const std::uint8_t*, std::size_t,
                                 std::vector<std::uint8_t>* out) {
  return SystemProfile(file, fileSize, 0, out);
}

MetadataResult BackendTiffProfile(const std::uint8_t* data, std::size_t size, int page,
                                  std::vector<std::uint8_t>* out) {
  return SystemProfile(data, size, page, out);
}

// A zlib stream of stored (uncompressed) deflate blocks: this backend has no
// compressor, and a profile is small beside the picture.
EncodeResult BackendCompress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out) {
  constexpr std::size_t kBlock = 65535;
  if (size > 0x7FFFFFFFu) return EncodeResult::kFailed;
  out->clear();
  out->reserve(size + size / kBlock * 5 + 11);
  out->push_back(0x78);  // deflate, 32 KiB window
  out->push_back(0x01);  // no dictionary, fastest; header check bits make 0x7801 a multiple of 31
  std::size_t at = 0;
  do {
    const std::size_t n = size - at < kBlock ? size - at : kBlock;
    const bool last = at + n == size;
    out->push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    const auto len = static_cast<std::uint16_t>(n), nlen = static_cast<std::uint16_t>(~n);
    out->push_back(static_cast<std::uint8_t>(len)), out->push_back(static_cast<std::uint8_t>(len >> 8));
    out->push_back(static_cast<std::uint8_t>(nlen)), out->push_back(static_cast<std::uint8_t>(nlen >> 8));
    out->insert(out->end(), data + at, data + at + n);
    at += n;
  } while (at < size);
  // Adler-32 of the data, big-endian.
  std::uint32_t a = 1, b = 0;
  for (std::size_t i = 0; i < size; ++i) a = (a + data[i]) % 65521, b = (b + a) % 65521;
  const std::uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(adler >> shift));
  return EncodeResult::kOk;
}

}  // namespace iu::store::codec
