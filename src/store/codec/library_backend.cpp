// The Linux backend: each file kind goes to its portable codec library.
#include "store/codec/libraries.h"

namespace iu::store::codec {

bool BackendDescribe(FileKind kind, const std::uint8_t* data, std::size_t size, FileInfo* info) {
  switch (kind) {
    case FileKind::kPng:
      return PngDescribe(data, size, info);
    case FileKind::kJpeg:
      return JpegDescribe(data, size, info);
    case FileKind::kGif:
      return GifDescribe(data, size, info);
    case FileKind::kTiff:
      return TiffDescribe(data, size, info);
    case FileKind::kWebp:
      return WebpDescribe(data, size, info);
    default:
      return false;
  }
}

bool BackendDecode(FileKind kind, const std::uint8_t* data, std::size_t size, DibTarget* target) {
  switch (kind) {
    case FileKind::kPng:
      return PngDecode(data, size, target);
    case FileKind::kJpeg:
      return JpegDecode(data, size, target);
    case FileKind::kGif:
      return GifDecode(data, size, target);
    case FileKind::kTiff:
      return TiffDecode(data, size, target);
    case FileKind::kWebp:
      return WebpDecode(data, size, target);
    default:
      return false;
  }
}

bool BackendEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out) {
  switch (settings.encoder) {
    case Encoder::kPng:
      return PngEncode(picture, settings, out);
    case Encoder::kJpeg:
      return JpegEncode(picture, settings, out);
    case Encoder::kTiff:
      return TiffEncode(picture, settings, out);
    case Encoder::kWebp:
      return WebpEncode(picture, settings, out);
    default:
      return false;
  }
}

}  // namespace iu::store::codec
