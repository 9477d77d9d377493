// The Linux backend: each file kind goes to its portable codec library.
#include <zlib.h>

#include "store/codec/libraries.h"

namespace iu::store::codec {
namespace {

// The largest ICC profile a PNG may inflate to (libpng's own chunk limit).
constexpr std::size_t kMaxProfile = 8u << 20;

}  // namespace

// PNG, JPEG and WebP are treated as single pictures, so a nonzero frame fails here before the
// library is called. GIF and TIFF receive the frame number and the details flag and decide for
// themselves.
bool BackendDescribe(FileKind kind, const std::uint8_t* data, std::size_t size, FileInfo* info, int frame,
                     bool details) {
  switch (kind) {
    case FileKind::kPng:
      return frame == 0 && PngDescribe(data, size, info);
    case FileKind::kJpeg:
      return frame == 0 && JpegDescribe(data, size, info);
    case FileKind::kGif:
      return GifDescribe(data, size, info, frame, details);
    case FileKind::kTiff:
      return TiffDescribe(data, size, info, frame, details);
    case FileKind::kWebp:
      return frame == 0 && WebpDescribe(data, size, info);
    default:
      return false;
  }
}

// The wanted frame travels inside the target, so GifDecode and TiffDecode take no separate
// argument for it. For the other kinds a target asking for a frame other than 0 is refused before
// decoding.
bool BackendDecode(FileKind kind, const std::uint8_t* data, std::size_t size, DibTarget* target) {
  const bool first = target->Frame() == 0;
  switch (kind) {
    case FileKind::kPng:
      return first && PngDecode(data, size, target);
    case FileKind::kJpeg:
      return first && JpegDecode(data, size, target);
    case FileKind::kGif:
      return GifDecode(data, size, target);
    case FileKind::kTiff:
      return TiffDecode(data, size, target);
    case FileKind::kWebp:
      return first && WebpDecode(data, size, target);
    default:
      return false;
  }
}

// kUnsupported means this backend has no way to write what the settings ask for; kFailed means an
// encoder ran and gave up.
EncodeResult BackendEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out) {
  bool ok = false;
  switch (settings.encoder) {
    case Encoder::kPng:
      ok = PngEncode(picture, settings, out);
      break;
    case Encoder::kJpeg:
      ok = JpegEncode(picture, settings, out);
      break;
    case Encoder::kTiff:
      // Checked ahead of TiffEncode, so the caller learns that the EXIF body cannot be stored
      // instead of getting a file without it.
      if (settings.exifSize) return EncodeResult::kUnsupported;  // no EXIF directory writer
      ok = TiffEncode(picture, settings, out);
      break;
    case Encoder::kWebp:
      ok = WebpEncode(picture, settings, out);
      break;
    default:
      return EncodeResult::kUnsupported;
  }
  return ok ? EncodeResult::kOk : EncodeResult::kFailed;
}

// Inflates the zlib stream of an iCCP chunk, whose inflated size is not recorded in the chunk,
// into a vector that grows as needed. out is assigned only after the stream has ended properly.
MetadataResult BackendPngProfile(const std::uint8_t*, std::size_t, const std::uint8_t* compressed, std::size_t size,
                                 std::vector<std::uint8_t>* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return MetadataResult::kCorrupt;
  // The first guess is four times the compressed size, kept between 16384 bytes and kMaxProfile:
  // 1000 bytes start at 16384, 5000 at 20000, and 3 MiB at the limit of 8 MiB.
  std::vector<std::uint8_t> profile(size < 4096 ? 16384 : size * 4 > kMaxProfile ? kMaxProfile : size * 4);
  z.next_in = const_cast<Bytef*>(compressed);
  z.avail_in = static_cast<uInt>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
  int status = Z_OK;
  while (status == Z_OK) {
    // inflate needs output room to make progress, so a full vector is doubled first. At
    // kMaxProfile the loop ends with status still Z_OK, which is reported as corrupt below.
    if (z.total_out == profile.size()) {
      if (profile.size() >= kMaxProfile) break;
      profile.resize(profile.size() * 2 > kMaxProfile ? kMaxProfile : profile.size() * 2);
    }
    // Worked out again each round because resize may have moved the storage.
    z.next_out = profile.data() + z.total_out;
    z.avail_out = static_cast<uInt>(profile.size() - z.total_out);
    status = inflate(&z, Z_NO_FLUSH);
  }
  const std::size_t produced = z.total_out;
  inflateEnd(&z);
  // A stream that stops early leaves Z_BUF_ERROR and a damaged one an error code; neither passes
  // as a shorter profile.
  if (status != Z_STREAM_END) return MetadataResult::kCorrupt;
  profile.resize(produced);
  *out = static_cast<std::vector<std::uint8_t>&&>(profile);
  return MetadataResult::kOk;
}

// A page without a profile still gives kOk, with out empty; kCorrupt is for a file or page that
// cannot be read.
MetadataResult BackendTiffProfile(const std::uint8_t* data, std::size_t size, int page,
                                  std::vector<std::uint8_t>* out) {
  return TiffProfile(data, size, page, out) ? MetadataResult::kOk : MetadataResult::kCorrupt;
}

EncodeResult BackendCompress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out) {
  if (size > 0x7FFFFFFFu) return EncodeResult::kFailed;
  // bound is the worst-case size going into compress2 and the actual size coming out, hence the
  // second resize.
  uLongf bound = compressBound(static_cast<uLong>(size));
  out->resize(bound);
  if (compress2(out->data(), &bound, data, static_cast<uLong>(size), Z_BEST_COMPRESSION) != Z_OK)
    return EncodeResult::kFailed;
  out->resize(bound);
  return EncodeResult::kOk;
}

}  // namespace iu::store::codec
