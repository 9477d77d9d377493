// The codec layer's entry points: sniffing, limits, the decode target, DIB
// descriptions and the format-code table.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dib/layout.h"
#include "platform/bitmap.h"
#include "store/codec/codec_p.h"

namespace iu::store::codec {
namespace {

// Four bytes per pixel is the largest depth decoded, so a 32-bit picture at this limit still fits
// in kMaxSectionBytes.
constexpr std::uint64_t kDefaultPixelLimit = kMaxSectionBytes / 4;
// Atomic because SetPixelLimitForTesting can change it while SizeAllowed and LimitBytes read it.
std::atomic<std::uint64_t> g_pixelLimit{kDefaultPixelLimit};

// The length is passed separately because some signatures hold zero bytes, which strlen would stop
// at. Size is compared first, so a short input is never read past its end.
bool StartsWith(const std::uint8_t* data, std::size_t size, const char* magic, std::size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

// Pixels per metre of a DIB header from dots per inch; 0 when none.
LONG PelsPerMeterOf(double dpi) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(dpi > 0) || !std::isfinite(dpi)) return 0;
  // Rounds to the nearest whole number: 96 dpi is 3779.53 pixels per metre and gives 3780.
  const double ppm = std::floor(dpi / kMetresPerInch + 0.5);
  // Clamped before the cast, since converting an out-of-range double to an integer is undefined
  // behaviour.
  return ppm >= 2147483647.0 ? 2147483647 : static_cast<LONG>(ppm);
}

// The encoder table: format code to encoder and its options.
bool SettingsOf(int formatCode, int bitsPerPixel, int qualityFactor, EncodeSettings* s) {
  // Depth, quality and compression level are set for every format, and the switch then picks the
  // encoder. On a false return the settings are partly filled and must not be used.
  s->bitsPerPixel = bitsPerPixel;
  s->quality = LossyQualityOf(qualityFactor);
  s->zlibLevel = ZlibLevelOf(qualityFactor);
  switch (formatCode) {
    case kFormatBmp:
      s->encoder = Encoder::kBmp;
      return true;
    case kFormatJpeg:
      s->encoder = Encoder::kJpeg;
      // Both JPEG codes accept 24 bits only, because JPEG carries no alpha channel.
      return bitsPerPixel == 24;
    case kFormatJpegProgressive:
      s->encoder = Encoder::kJpeg;
      s->progressive = s->fullChroma = true;
      return bitsPerPixel == 24;
    case kFormatPng:
      s->encoder = Encoder::kPng;
      return true;
    case kFormatTiffLzw:
      s->encoder = Encoder::kTiff;
      return true;
    case kFormatWebp:
      s->encoder = Encoder::kWebp;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Looks only at the leading bytes, so a match says nothing about whether the rest of the file is
// valid. Null, short or unknown data gives kOther.
FileKind SniffKind(const std::uint8_t* data, std::size_t size) {
  if (!data) return FileKind::kOther;
  if (StartsWith(data, size, "BM", 2)) return FileKind::kBmp;
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return FileKind::kPng;
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return FileKind::kJpeg;
  if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return FileKind::kGif;
  if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4)) return FileKind::kTiff;
  // RIFF is a container that other formats such as WAV share, so the form type at bytes 8 to 11
  // must match too. Bytes 4 to 7 hold a length and are skipped.
  if (size >= 12 && StartsWith(data, size, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0) return FileKind::kWebp;
  return FileKind::kOther;
}

void SetPixelLimitForTesting(std::uint64_t pixels) {
  // The limit can only be lowered: zero or anything above the default puts the default back.
  g_pixelLimit.store(pixels == 0 || pixels > kDefaultPixelLimit ? kDefaultPixelLimit : pixels);
}

bool SizeAllowed(std::int64_t width, std::int64_t rows) {
  // With both sides capped at 2^31 - 1, the product below stays under 2^62 and cannot overflow,
  // and callers can store either side in a LONG.
  if (width < 1 || rows < 1 || width > 0x7FFFFFFF || rows > 0x7FFFFFFF) return false;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows) <= g_pixelLimit.load();
}

std::uint64_t LimitBytes() {
  return g_pixelLimit.load() * 4;
}

LONG RecordDpi(double dpi) {
  // Unlike PelsPerMeterOf, which reports a missing resolution as 0, this falls back to 96.
  if (!(dpi > 0) || !std::isfinite(dpi)) return 96;
  const double rounded = std::floor(dpi + 0.5);
  return rounded >= 2147483647.0 ? 2147483647 : static_cast<LONG>(rounded);
}

// --- Bitmap and its decode target ---------------------------------------------

Bitmap::~Bitmap() {
  Reset();
}

void Bitmap::Reset() {
  // The bitmap handle owns the pixel memory, so bits_ is only forgotten below and never freed by
  // itself.
  if (section_) platform::DeleteBitmap(section_);
  info_ = BITMAPINFO{};
  section_ = nullptr;
  bits_ = nullptr;
  stride_ = 0;
  transparent_ = false;
  opaque_ = false;
}

// Exchanges ownership without deleting either bitmap. OrientBitmap relies on this to hand its old
// pixels to a local that then destroys them.
void Bitmap::Swap(Bitmap* other) {
  const BITMAPINFO info = info_;
  HBITMAP section = section_;
  void* bits = bits_;
  const DWORD stride = stride_;
  const bool transparent = transparent_, opaque = opaque_;
  info_ = other->info_, section_ = other->section_, bits_ = other->bits_, stride_ = other->stride_;
  transparent_ = other->transparent_, opaque_ = other->opaque_;
  other->info_ = info, other->section_ = section, other->bits_ = bits, other->stride_ = stride;
  other->transparent_ = transparent, other->opaque_ = opaque;
}

// The caller now owns the handle and must delete it. Clearing section_ keeps the destructor from
// deleting it as well; the header, stride and flags stay as they were.
HBITMAP Bitmap::Release() {
  HBITMAP section = section_;
  section_ = nullptr;
  bits_ = nullptr;
  return section;
}

bool DibTarget::Allocate(LONG width, LONG height, double dpiX, double dpiY) {
  // A target can be allocated once per Bitmap: an existing section is refused rather than
  // replaced, which would leak it. SizeAllowed also guarantees a positive height, so the rows are
  // stored bottom-up.
  if (out_->section_ || (bitCount_ != 24 && bitCount_ != 32) || !SizeAllowed(width, height)) return false;
  const std::int64_t stride = RowBytes(width, bitCount_);
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount_);
  h.biCompression = 0;
  h.biSizeImage = static_cast<DWORD>(stride * height);
  h.biXPelsPerMeter = PelsPerMeterOf(dpiX);
  h.biYPelsPerMeter = PelsPerMeterOf(dpiY);
  void* bits = nullptr;
  HBITMAP section = platform::CreateDibSection(&info, &bits);
  if (!section) return false;
  // The Bitmap is changed only after the section exists, so a failed allocation leaves it empty.
  out_->info_ = info;
  out_->section_ = section;
  out_->bits_ = bits;
  out_->stride_ = static_cast<DWORD>(stride);
  width_ = width;
  rows_ = height;
  // 24-bit rows are padded to a multiple of four bytes. A width of 5 uses 15 bytes of a 16-byte
  // row, and the last byte is zeroed here because it belongs to no pixel.
  const std::int64_t used = std::int64_t{width} * 3;
  if (bitCount_ == 24 && stride > used) {
    for (LONG y = 0; y < height; ++y) std::memset(Row(y) + used, 0, static_cast<std::size_t>(stride - used));
  }
  return true;
}

// Sets every pixel to black with the given alpha, which is ignored at 24 bits. Allocate must have
// succeeded first.
void DibTarget::Clear(std::uint8_t alpha) {
  // The rows are contiguous: one pass over the whole buffer, padding
  // included (it is zero), rather than a loop per row or per pixel.
  auto* base = Base();
  const std::size_t total = Stride() * static_cast<std::size_t>(rows_);
  // These cases need only zero bytes. The test for an empty buffer also keeps the four-byte seed
  // below from being written past its end.
  if (bitCount_ != 32 || !alpha || total == 0) {
    std::memset(base, 0, total);
    return;
  }
  const std::uint8_t pixel[4] = {0, 0, 0, alpha};
  std::memcpy(base, pixel, 4);
  // Copy the filled part forward, doubling it each time.
  for (std::size_t filled = 4; filled < total;) {
    // The step is never larger than the filled part, so source and destination do not overlap. For
    // 20 bytes, filled goes 4, 8, 16 and then 20, the last step being cut to 4.
    const std::size_t step = filled < total - filled ? filled : total - filled;
    std::memcpy(base + filled, base, step);
    filled += step;
  }
}

// --- Encoded bytes ----------------------------------------------------------

void EncodedBlock::Adopt(const std::uint8_t* data, std::size_t size, void* owner, void (*release)(void*)) {
  // Releases what the block held before, so the new owner must not be the one it already holds.
  // Owner and data are separate pointers, which lets data point inside a larger object.
  Reset();
  data_ = data;
  size_ = size;
  owner_ = owner;
  release_ = release;
}

EncodedBlock& EncodedBlock::operator=(EncodedBlock&& other) noexcept {
  // Without this test, a self-assignment would release the bytes and then lose them.
  if (this != &other) {
    Reset();
    data_ = other.data_, size_ = other.size_, owner_ = other.owner_, release_ = other.release_;
    // The source is emptied so that the release function runs once, from the new holder.
    other.data_ = nullptr, other.size_ = 0, other.owner_ = nullptr, other.release_ = nullptr;
  }
  return *this;
}

void EncodedBlock::Reset() {
  if (release_) release_(owner_);
  data_ = nullptr;
  size_ = 0;
  owner_ = nullptr;
  release_ = nullptr;
}

ByteBuffer::~ByteBuffer() {
  std::free(data);
}

// Capacity starts at 4096 and doubles, which keeps many small writes cheap: asking an empty buffer
// for 10000 bytes gives 16384.
bool ByteBuffer::Reserve(std::size_t bytes) noexcept {
  if (bytes <= capacity) return true;
  std::size_t grown = capacity < 4096 ? 4096 : capacity;
  while (grown < bytes) {
    // Another doubling would overflow size_t, so the exact size is requested instead.
    if (grown > SIZE_MAX / 2) {
      grown = bytes;
      break;
    }
    grown *= 2;
  }
  // On failure realloc leaves the old block valid, so data is replaced only once the result is
  // known to be good.
  void* p = std::realloc(data, grown);
  if (!p) return false;
  data = static_cast<std::uint8_t*>(p);
  capacity = grown;
  return true;
}

bool ByteBuffer::WriteAt(std::size_t offset, const void* bytes, std::size_t count) noexcept {
  // Checked by subtraction because offset + count could wrap round to a small number and pass as a
  // valid end.
  if (offset > SIZE_MAX - count) return false;
  const std::size_t end = offset + count;
  if (!Reserve(end)) return false;
  // Writing past the end leaves a gap that realloc does not initialise. With size 10 and offset
  // 16, bytes 10 to 15 become zero.
  if (offset > size) std::memset(data + size, 0, offset - size);
  // An empty write may come with null pointers, which memcpy does not allow even for zero bytes.
  if (count) std::memcpy(data + offset, bytes, count);
  // Overwriting earlier bytes, as when a header is patched, must not shorten the buffer.
  if (end > size) size = end;
  return true;
}

void ByteBuffer::MoveTo(EncodedBlock* block) noexcept {
  // The memory came from realloc, so the block is given std::free to release it. The fields are
  // then cleared so that this buffer's destructor does not free it a second time.
  block->Adopt(data, size, data, [](void* p) { std::free(p); });
  data = nullptr;
  size = capacity = 0;
}

// --- Pictures -----------------------------------------------------------------

bool PictureFromDib(const BITMAPINFO* info, const void* bits, Picture* out) {
  if (!info || !bits || !out) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bitCount = h.biBitCount;
  if (h.biCompression != 0 || (bitCount != 8 && bitCount != 24 && bitCount != 32)) return false;
  // The height is widened before its sign is dropped, since the most negative LONG has no positive
  // counterpart in 32 bits.
  const std::int64_t width = h.biWidth, rows = Abs64(h.biHeight);
  if (width < 1 || rows < 1) return false;
  const std::int64_t stride = RowBytes(width, bitCount);
  // The stride is tested first, which bounds the product in the second test and keeps it from
  // overflowing.
  if (stride > kMaxSectionBytes || stride * rows > kMaxSectionBytes) return false;
  Picture p;
  p.width = static_cast<LONG>(width);
  p.rows = static_cast<LONG>(rows);
  p.bitCount = bitCount;
  const auto* base = static_cast<const std::uint8_t*>(bits);
  // A negative height means the first row in memory is the top one. The Picture only borrows the
  // pixels and palette, so both must outlive it.
  if (h.biHeight < 0) {
    p.top = base;
    p.step = static_cast<std::ptrdiff_t>(stride);
  } else {
    // Bottom-up: the top row is last in memory and the step is negative. Three rows of 12 bytes
    // start at offset 24 and step by -12.
    p.top = base + static_cast<std::ptrdiff_t>((rows - 1) * stride);
    p.step = -static_cast<std::ptrdiff_t>(stride);
  }
  if (bitCount == 8) {
    p.colors = info->bmiColors;
    // A count of zero means a full palette in a DIB header, and larger counts are cut to the 256
    // entries an 8-bit index can reach.
    p.colorCount = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : static_cast<int>(h.biClrUsed);
  }
  p.xPelsPerMeter = h.biXPelsPerMeter;
  p.yPelsPerMeter = h.biYPelsPerMeter;
  *out = p;
  return true;
}

// Converts one row to 24 or 32 bits; toBits must be one of these. Row padding is not written, so
// the caller handles it.
void ConvertRow(const Picture& picture, const std::uint8_t* from, std::uint8_t* to, int toBits) {
  const LONG width = picture.width;
  if (picture.bitCount == 8) {
    for (LONG x = 0; x < width; ++x) {
      const int index = from[x];
      // An index beyond the palette becomes black instead of reading past the colour table.
      const RGBQUAD c = index < picture.colorCount ? picture.colors[index] : RGBQUAD{0, 0, 0, 0};
      std::uint8_t* q = to + x * (toBits / 8);
      q[0] = c.rgbBlue, q[1] = c.rgbGreen, q[2] = c.rgbRed;
      if (toBits == 32) q[3] = 255;
    }
  } else if (picture.bitCount == toBits) {
    std::memcpy(to, from, static_cast<std::size_t>(width) * (toBits / 8));
  } else if (toBits == 24) {
    // Alpha is dropped, not blended: the colour bytes are copied as they are.
    for (LONG x = 0; x < width; ++x)
      to[x * 3] = from[x * 4], to[x * 3 + 1] = from[x * 4 + 1], to[x * 3 + 2] = from[x * 4 + 2];
  } else {
    for (LONG x = 0; x < width; ++x)
      to[x * 4] = from[x * 3], to[x * 4 + 1] = from[x * 3 + 1], to[x * 4 + 2] = from[x * 3 + 2], to[x * 4 + 3] = 255;
  }
}

// --- The four operations ------------------------------------------------------

bool DescribeFileImage(const std::uint8_t* data, std::size_t size, FileInfo* info, FileKind kind) {
  if (!data || !info || size == 0) return false;
  // A kind named by the caller is used as given; only kSniff leads to a look at the data.
  if (kind == FileKind::kSniff) kind = SniffKind(data, size);
  if (kind == FileKind::kJpeg && !JpegDataCanFillFrame(data, size)) return false;
  // Filled locally and copied out at the end, so the caller's info is unchanged on failure.
  FileInfo result;
  const bool ok =
      kind == FileKind::kBmp ? BmpDescribe(data, size, &result) : BackendDescribe(kind, data, size, &result);
  if (!ok || !SizeAllowed(result.width, result.height) || result.bitsPerPixel < 1) return false;
  *info = result;
  return true;
}

bool DescribeFileFrame(const std::uint8_t* data, std::size_t size, int frame, FileInfo* info, FileKind kind) {
  if (!data || !info || size == 0 || frame < 0) return false;
  if (kind == FileKind::kSniff) kind = SniffKind(data, size);
  FileInfo result;
  bool ok;
  // A BMP holds a single picture, so any frame but 0 fails.
  if (kind == FileKind::kBmp)
    ok = frame == 0 && BmpDescribe(data, size, &result);
  else
    ok = BackendDescribe(kind, data, size, &result, frame, true);
  if (!ok || !SizeAllowed(result.width, result.height) || result.bitsPerPixel < 1 || frame >= result.frameCount)
    return false;
  // The stored orientation: TIFF's own tag, or the EXIF body's.
  if (kind == FileKind::kTiff) {
    // An EXIF body is itself a TIFF structure, so one reader serves both branches. A TIFF file can
    // hold a different orientation per frame, hence the frame number here.
    result.orientation = OrientationOfTiffStructure(data, size, frame);
  } else {
    Metadata metadata;
    if (ReadMetadata(data, size, frame, &metadata, kind) == MetadataResult::kOk && !metadata.exif.empty())
      result.orientation = OrientationOfTiffStructure(metadata.exif.data(), metadata.exif.size());
  }
  *info = result;
  return true;
}

bool DecodeFileImage(const std::uint8_t* data, std::size_t size, int bitsPerPixel, Bitmap* out, FileKind kind) {
  return DecodeFileFrame(data, size, bitsPerPixel, DecodeRequest(), out, kind);
}

bool DecodeFileFrame(const std::uint8_t* data, std::size_t size, int bitsPerPixel, const DecodeRequest& request,
                     Bitmap* out, FileKind kind) {
  if (!data || !out || size == 0 || (bitsPerPixel != 24 && bitsPerPixel != 32) || request.frame < 0) return false;
  if (kind == FileKind::kSniff) kind = SniffKind(data, size);
  if (kind == FileKind::kJpeg && !JpegDataCanFillFrame(data, size)) return false;
  // From here on the old picture is gone, and a failure returns an empty Bitmap. The argument and
  // JPEG checks above fail without touching it.
  out->Reset();
  DibTarget target(bitsPerPixel, out, request);
  const bool ok = kind == FileKind::kBmp ? request.frame == 0 && BmpDecode(data, size, &target)
                                         : BackendDecode(kind, data, size, &target);
  // Success also needs a section: a decoder that reports success without allocating one counts as
  // failed.
  if (ok && out->section()) return true;
  out->Reset();
  return false;
}

// Turns the stored pixels upright by the EXIF orientation number. Value 1 and numbers outside the
// range need no work and return true; a failed allocation leaves the bitmap unchanged.
bool OrientBitmap(Bitmap* bitmap, int orientation) {
  if (orientation < 2 || orientation > 8) return true;
  const BITMAPINFOHEADER& h = bitmap->info().bmiHeader;
  const LONG width = h.biWidth, rows = h.biHeight;  // bottom-up, rows positive
  const int bytes = h.biBitCount / 8;
  // Orientations 5 to 8 include a quarter turn, so width and height change places, and the two
  // resolutions with them.
  const bool swap = orientation >= 5;
  Bitmap turned;
  DibTarget target(h.biBitCount, &turned);
  if (!target.Allocate(swap ? rows : width, swap ? width : rows, 0, 0)) return false;
  // The resolutions are copied as pixels per metre instead of going through Allocate, which takes
  // dpi and would round them again.
  BITMAPINFO info = turned.info();
  info.bmiHeader.biXPelsPerMeter = swap ? h.biYPelsPerMeter : h.biXPelsPerMeter;
  info.bmiHeader.biYPelsPerMeter = swap ? h.biXPelsPerMeter : h.biYPelsPerMeter;
  const auto* base = static_cast<const std::uint8_t*>(bitmap->bits());
  const std::ptrdiff_t stride = bitmap->stride();
  // Stored pixel (x, y), y from the top.
  auto at = [&](LONG x, LONG y) { return base + static_cast<std::ptrdiff_t>(rows - 1 - y) * stride + x * bytes; };
  const LONG outWidth = target.Width(), outRows = target.Rows();
  // Walks the output and looks up the source of each pixel, so every output pixel is written
  // exactly once.
  for (LONG v = 0; v < outRows; ++v) {
    std::uint8_t* q = target.Row(v);
    for (LONG u = 0; u < outWidth; ++u, q += bytes) {
      // Upright pixel (u, v) comes from stored pixel (x, y).
      LONG x, y;
      switch (orientation) {
        case 2:
          x = width - 1 - u, y = v;
          break;
        case 3:
          x = width - 1 - u, y = rows - 1 - v;
          break;
        case 4:
          x = u, y = rows - 1 - v;
          break;
        case 5:
          x = v, y = u;
          break;
        case 6:
          // A clockwise quarter turn. For a stored 3 by 2 picture the output is 2 by 3: its top
          // left (0, 0) comes from stored (0, 1), the bottom left, and its bottom right (1, 2)
          // from stored (2, 0).
          x = v, y = rows - 1 - u;
          break;
        case 7:
          x = width - 1 - v, y = rows - 1 - u;
          break;
        default:
          // The opposite turn: output (0, 0) comes from the stored top right.
          x = width - 1 - v, y = u;
          break;  // 8
      }
      std::memcpy(q, at(x, y), static_cast<std::size_t>(bytes));
    }
  }
  turned.SetInfo(info);
  if (bitmap->transparent()) target.MarkTransparent();
  if (bitmap->opaque()) target.MarkOpaque();
  // Afterwards turned holds the old pixels and deletes them on return. The header reference and
  // base pointer taken above must not be used past this point.
  bitmap->Swap(&turned);
  return true;
}

EncodeResult EncodeImageWith(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out) {
  if (!out || !picture.top || picture.width < 1 || picture.rows < 1) return EncodeResult::kFailed;
  if (picture.bitCount == 8) {
    // Palette pictures (alpha masks) go to BMP only, at 8 bits.
    if (settings.encoder != Encoder::kBmp || settings.bitsPerPixel != 8 || !picture.colors || picture.colorCount < 1)
      return EncodeResult::kFailed;
  } else if ((picture.bitCount != 24 && picture.bitCount != 32) ||
             (settings.bitsPerPixel != 24 && settings.bitsPerPixel != 32)) {
    return EncodeResult::kFailed;
  }
  const bool metadata = settings.iccSize > 0 || settings.exifSize > 0;
  // The result is built here and moved to the caller only at the end, so a failure leaves the
  // caller's block as it was.
  EncodedBlock block;
  EncodeResult result;
  if (settings.encoder == Encoder::kBmp)
    result = metadata ? EncodeResult::kUnsupported
                      : (BmpEncode(picture, settings.bitsPerPixel, &block) ? EncodeResult::kOk : EncodeResult::kFailed);
  else
    result = BackendEncode(picture, settings, &block);
  if (result != EncodeResult::kOk) return result;
  // An encoder that reports success but gives no bytes counts as failed.
  if (!block.data()) return EncodeResult::kFailed;
  // JPEG and PNG take their metadata as segments or chunks added to the encoded file.
  if (metadata && (settings.encoder == Encoder::kJpeg || settings.encoder == Encoder::kPng)) {
    result = EmbedMetadata(settings, &block);
    if (result != EncodeResult::kOk) return result;
  }
  *out = static_cast<EncodedBlock&&>(block);
  return EncodeResult::kOk;
}

bool EncodeImage(const Picture& picture, int formatCode, int bitsPerPixel, int qualityFactor, EncodedBlock* out) {
  EncodeSettings settings;
  // False covers both unknown format codes and a depth that the format refuses. The detailed
  // result of EncodeImageWith is reduced to success or failure.
  if (!SettingsOf(formatCode, bitsPerPixel, qualityFactor, &settings)) return false;
  return EncodeImageWith(picture, settings, out) == EncodeResult::kOk;
}

}  // namespace iu::store::codec
