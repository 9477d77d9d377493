// PNG through libpng's classic interface, reading from and writing to memory.
//
// Decoding puts rows straight into the DIB section: palettes, low depths and
// transparency chunks are expanded, 16-bit samples scaled to 8, grey spread
// to BGR. Samples are taken as stored (no gamma correction).
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "store/codec/libraries.h"

namespace iu::store::codec {
namespace {

// Chunks that libpng decompresses or caches (text, profiles) stay below this.
constexpr png_alloc_size_t kChunkLimit = 8u << 20;

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

// Callbacks: plain functions, since png_error leaves them by longjmp.
void ReadFromMemory(png_structp png, png_bytep out, std::size_t count) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > r->size - r->position) png_error(png, "truncated");
  std::memcpy(out, r->data + r->position, count);
  r->position += count;
}

void WriteToBuffer(png_structp png, png_bytep data, std::size_t count) {
  if (!static_cast<ByteBuffer*>(png_get_io_ptr(png))->Append(data, count)) png_error(png, "no memory");
}

void FlushNothing(png_structp) {}

void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// --- setjmp regions: no object with a destructor lives in these frames ---

bool ReadHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

bool SetUpDecoding(png_structp png, png_infop info, int bitCount, std::size_t* rowBytes, bool* alpha) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int colorType = png_get_color_type(png, info);
  *alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);
  png_set_scale_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (bitCount == 32 && !*alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (bitCount == 24 && *alpha) png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool WriteImage(png_structp png, png_infop info, const Picture* p, const EncodeSettings* s, std::uint8_t* scratch) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool alpha = s->bitsPerPixel == 32;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p->width), static_cast<png_uint_32>(p->rows), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (StatesResolution(*p))
    png_set_pHYs(png, info, static_cast<png_uint_32>(p->xPelsPerMeter), static_cast<png_uint_32>(p->yPelsPerMeter),
                 PNG_RESOLUTION_METER);
  png_set_compression_level(png, s->zlibLevel);
  png_write_info(png, info);
  png_set_bgr(png);
  // BGRA rows written as RGB: libpng drops the fourth byte itself.
  const bool dropAlpha = p->bitCount == 32 && !alpha;
  if (dropAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const bool convert = !dropAlpha && p->bitCount != s->bitsPerPixel;
  for (LONG y = 0; y < p->rows; ++y) {
    const std::uint8_t* row = p->top + static_cast<std::ptrdiff_t>(y) * p->step;
    if (convert) {
      ConvertRow(*p, row, scratch, s->bitsPerPixel);
      row = scratch;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// --- owners ---

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : memory_{data, size, 0} {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (!info_) return;
    png_set_read_fn(png_, &memory_, ReadFromMemory);
    // Our own size limit governs; libpng's default caps would refuse wide pictures.
    png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(png_, kChunkLimit);
    // Chunks no decode reads are skipped unread: libpng allocates some of
    // them (sPLT) at the size the chunk claims, whatever the file holds.
    static constexpr png_byte kUnused[] = "sPLT\0tEXt\0zTXt\0iTXt\0tIME\0hIST\0pCAL\0sCAL\0oFFs\0sTER";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kUnused, static_cast<int>(sizeof kUnused / 5));
  }
  ~Reader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads the chunks before the image data and checks the size.
  bool Start() {
    if (!info_ || !ReadHeader(png_, info_)) return false;
    width_ = png_get_image_width(png_, info_);
    height_ = png_get_image_height(png_, info_);
    bits_ = png_get_channels(png_, info_) * png_get_bit_depth(png_, info_);
    // libpng's own row buffers hold a row as stored, up to 8 bytes a pixel.
    return SizeAllowed(width_, height_) && std::uint64_t{width_} * ((bits_ + 7) / 8) <= LimitBytes();
  }
  double Dpi(bool vertical) const {
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (!png_get_pHYs(png_, info_, &x, &y, &unit) || unit != PNG_RESOLUTION_METER) return 0;
    return (vertical ? y : x) * kMetresPerInch;
  }

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  png_uint_32 width() const { return width_; }
  png_uint_32 height() const { return height_; }
  int bits() const { return bits_; }

 private:
  MemoryReader memory_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_uint_32 width_ = 0, height_ = 0;
  int bits_ = 0;
};

}  // namespace

bool PngDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info) {
  Reader reader(data, size);
  if (!reader.Start()) return false;
  info->width = static_cast<LONG>(reader.width());
  info->height = static_cast<LONG>(reader.height());
  info->bitsPerPixel = reader.bits();
  info->dpiX = RecordDpi(reader.Dpi(false));
  info->dpiY = RecordDpi(reader.Dpi(true));
  return true;
}

bool PngDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  Reader reader(data, size);
  if (!reader.Start()) return false;
  std::size_t rowBytes = 0;
  bool alpha = false;
  if (!SetUpDecoding(reader.png(), reader.info(), target->BitCount(), &rowBytes, &alpha)) return false;
  if (rowBytes != std::size_t{reader.width()} * (target->BitCount() / 8)) return false;
  if (!target->Allocate(static_cast<LONG>(reader.width()), static_cast<LONG>(reader.height()), reader.Dpi(false),
                        reader.Dpi(true)))
    return false;
  if (alpha) target->MarkTransparent();
  auto* rows = new (std::nothrow) png_bytep[reader.height()];
  if (!rows) return false;
  for (png_uint_32 y = 0; y < reader.height(); ++y) rows[y] = target->Row(static_cast<LONG>(y));
  const bool ok = ReadRows(reader.png(), rows);
  delete[] rows;
  // Without alpha in the file, the filler gave every pixel alpha 255.
  if (ok && !alpha) target->MarkOpaque();
  return ok;
}

bool PngEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  ByteBuffer buffer;
  auto* scratch = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(picture.width) * 4];
  bool ok = info && scratch;
  if (ok) {
    png_set_write_fn(png, &buffer, WriteToBuffer, FlushNothing);
    ok = WriteImage(png, info, &picture, &settings, scratch);
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  delete[] scratch;
  if (!ok) return false;
  buffer.MoveTo(out);
  return true;
}

}  // namespace iu::store::codec
