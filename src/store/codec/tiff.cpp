// TIFF through libtiff, reading from and writing to memory. The first
// directory is read; libtiff's messages go to handlers of this file only.
//
// Decoding gives the stored grid: the orientation tag is not applied. Grey
// and RGB at 8 or 16 bits per sample, with or without alpha, in strips or
// tiles, contiguous or in separate planes, are read block by block and
// converted exactly (16-bit samples keep their high byte; associated alpha is
// made straight by truncating division). Every other layout goes through
// libtiff's RGBA interface, whose premultiplied alpha is made straight again.
// Encoding: 8-bit RGB or RGBA (unassociated alpha), LZW.
#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <new>

#include "store/codec/libraries.h"

namespace iu::store::codec {
namespace {

// The memory file libtiff reads from (`buffer` null) or writes into.
struct MemoryFile {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  ByteBuffer* buffer = nullptr;
  std::uint64_t position = 0;
  bool failed = false;  // libtiff reported an error

  const std::uint8_t* Bytes() const { return buffer ? buffer->data : data; }
  std::size_t Size() const { return buffer ? buffer->size : size; }
};

MemoryFile* FileOf(thandle_t h) {
  return static_cast<MemoryFile*>(h);
}

tmsize_t ReadProc(thandle_t h, void* out, tmsize_t count) {
  MemoryFile* f = FileOf(h);
  if (count <= 0 || f->position >= f->Size()) return 0;
  const std::uint64_t left = f->Size() - f->position;
  const std::uint64_t n = static_cast<std::uint64_t>(count) < left ? static_cast<std::uint64_t>(count) : left;
  std::memcpy(out, f->Bytes() + f->position, static_cast<std::size_t>(n));
  f->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t h, void* data, tmsize_t count) {
  MemoryFile* f = FileOf(h);
  if (!f->buffer || count < 0 || f->position > SIZE_MAX) return -1;
  if (!f->buffer->WriteAt(static_cast<std::size_t>(f->position), data, static_cast<std::size_t>(count))) return -1;
  f->position += static_cast<std::uint64_t>(count);
  return count;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  MemoryFile* f = FileOf(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = f->position;
  else if (whence == SEEK_END)
    base = f->Size();
  else if (whence != SEEK_SET)
    return static_cast<toff_t>(-1);
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  // Files here are at most a few GiB; anything further is a damaged offset.
  const std::uint64_t target = base + offset;
  if (target > (std::uint64_t{1} << 40)) return static_cast<toff_t>(-1);
  f->position = target;
  return target;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t h) {
  return FileOf(h)->Size();
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char*, va_list) {
  static_cast<MemoryFile*>(user)->failed = true;
  return 1;  // handled: nothing is printed
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

class TiffFile {
 public:
  TiffFile(MemoryFile* file, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, file);
    // libtiff's own buffers (strips, tiles, tables) stay within the picture
    // limit, with room for the small ones of tiny pictures.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(LimitBytes() + (16u << 20)));
    tif_ = TIFFClientOpenExt("memory", mode, file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                             UnmapProc, options);
    TIFFOpenOptionsFree(options);
  }
  ~TiffFile() { Close(); }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  TIFF* get() const { return tif_; }
  void Close() {
    if (tif_) TIFFClose(tif_);
    tif_ = nullptr;
  }

 private:
  TIFF* tif_ = nullptr;
};

struct Layout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, bitsPerSample = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  bool alpha = false, associated = false;
  double dpiX = 0, dpiY = 0;
};

bool ReadLayout(TIFF* tif, Layout* L) {
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &L->width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &L->height))
    return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &L->samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &L->bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &L->planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &L->sampleFormat);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &L->photometric)) L->photometric = 0xFFFF;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
    L->associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    L->alpha = L->associated || extra[0] == EXTRASAMPLE_UNASSALPHA;
  }
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  const double scale = unit == RESUNIT_INCH ? 1.0 : (unit == RESUNIT_CENTIMETER ? 2.54 : 0.0);
  float x = 0, y = 0;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x)) L->dpiX = x * scale;
  if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) L->dpiY = y * scale;
  return L->samples >= 1 && L->bitsPerSample >= 1 && SizeAllowed(L->width, L->height);
}

// Colour samples of the layouts read directly: 1 for grey, 3 for RGB, 0 for
// every other layout (those go through libtiff's RGBA interface).
int DirectColourSamples(const Layout& L) {
  if ((L.bitsPerSample != 8 && L.bitsPerSample != 16) || L.sampleFormat != SAMPLEFORMAT_UINT) return 0;
  const int colour = L.photometric == PHOTOMETRIC_RGB                                                     ? 3
                     : L.photometric == PHOTOMETRIC_MINISBLACK || L.photometric == PHOTOMETRIC_MINISWHITE ? 1
                                                                                                          : 0;
  return colour && L.samples >= colour && (L.planar == PLANARCONFIG_CONTIG || L.planar == PLANARCONFIG_SEPARATE)
             ? colour
             : 0;
}

// Straight colour from an associated (premultiplied) sample: c x 255 / a,
// truncated, at most 255; 0 where alpha is 0.
constexpr std::uint8_t Unassociate(unsigned c, unsigned a) {
  if (a == 0) return 0;
  const unsigned v = c * 255u / a;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// The decoded sample data of one block (a strip or a tile) in each plane
// that is used, and how to find sample `i` of the block's pixel (x, y).
struct Block {
  const std::uint8_t* plane[4] = {};
  bool separate = false;
  int samples = 1;  // per pixel in a contiguous block
  int sampleBytes = 1;
  std::uint32_t width = 0;  // pixels per block row

  unsigned Sample8(std::uint32_t x, std::uint32_t y, int i) const {
    const std::size_t pixel = static_cast<std::size_t>(y) * width + x;
    const std::uint8_t* p = separate ? plane[i] + pixel * sampleBytes : plane[0] + (pixel * samples + i) * sampleBytes;
    if (sampleBytes == 1) return *p;
    // 16-bit samples (in the host's byte order once libtiff has read them)
    // keep their high byte.
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v >> 8;
  }
};

// Converts the rows [top, top + rows) and columns [left, left + columns) of
// the picture that one block holds.
// The common layout, contiguous 8-bit RGB with `samples` samples a pixel,
// the fourth one straight alpha when `alpha`: a plain swizzle per row, with
// the same bytes as the general conversion below.
template <int kPixelBytes, bool kAlpha>
void SwizzleRgb8(const Block& b, std::uint32_t left, std::uint32_t top, std::uint32_t columns, std::uint32_t rows,
                 DibTarget* target) {
  const std::size_t samples = static_cast<std::size_t>(b.samples);
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* s = b.plane[0] + static_cast<std::size_t>(y) * b.width * samples;
    std::uint8_t* q = target->Row(static_cast<LONG>(top + y)) + static_cast<std::size_t>(left) * kPixelBytes;
    for (std::uint32_t x = 0; x < columns; ++x, s += samples, q += kPixelBytes) {
      q[0] = s[2], q[1] = s[1], q[2] = s[0];
      if constexpr (kPixelBytes == 4) q[3] = kAlpha ? s[3] : 255;
    }
  }
}

void ConvertBlock(const Layout& L, int colour, const Block& b, std::uint32_t left, std::uint32_t top,
                  std::uint32_t columns, std::uint32_t rows, DibTarget* target) {
  const int pixelBytes = target->BitCount() / 8;
  const bool invert = L.photometric == PHOTOMETRIC_MINISWHITE;
  const bool alpha = L.alpha && L.samples > colour;
  if (colour == 3 && !b.separate && b.sampleBytes == 1 && !(alpha && L.associated)) {
    if (pixelBytes == 3)
      SwizzleRgb8<3, false>(b, left, top, columns, rows, target);
    else if (alpha)
      SwizzleRgb8<4, true>(b, left, top, columns, rows, target);
    else
      SwizzleRgb8<4, false>(b, left, top, columns, rows, target);
    return;
  }
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::uint8_t* q = target->Row(static_cast<LONG>(top + y)) + static_cast<std::size_t>(left) * pixelBytes;
    for (std::uint32_t x = 0; x < columns; ++x, q += pixelBytes) {
      unsigned c[3];
      for (int i = 0; i < colour; ++i) c[i] = b.Sample8(x, y, i);
      if (invert) c[0] = 255 - c[0];
      if (colour == 1) c[1] = c[2] = c[0];
      const unsigned a = alpha ? b.Sample8(x, y, colour) : 255;
      if (alpha && L.associated)
        for (unsigned& v : c) v = Unassociate(v, a);
      q[0] = static_cast<std::uint8_t>(c[2]), q[1] = static_cast<std::uint8_t>(c[1]),
      q[2] = static_cast<std::uint8_t>(c[0]);
      if (pixelBytes == 4) q[3] = static_cast<std::uint8_t>(a);
    }
  }
}

// Reads grey and RGB pictures of 8 or 16 bits per sample, with or without
// alpha, in strips or tiles, contiguous or in separate planes: each block is
// decoded whole and converted exactly, rows in the order the file stores
// them.
bool ReadBlocks(TIFF* tif, const Layout& L, int colour, DibTarget* target) {
  const bool tiled = TIFFIsTiled(tif) != 0;
  const bool separate = L.planar == PLANARCONFIG_SEPARATE;
  const int used = colour + (L.alpha && L.samples > colour ? 1 : 0);
  std::uint32_t blockWidth = L.width, blockRows = 0;
  if (tiled) {
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockRows))
      return false;
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockRows);
    if (blockRows > L.height) blockRows = L.height;
  }
  if (blockWidth == 0 || blockRows == 0) return false;
  Block b;
  b.separate = separate;
  b.samples = separate ? 1 : L.samples;
  b.sampleBytes = L.bitsPerSample / 8;
  b.width = blockWidth;
  const int planes = separate ? used : 1;
  // The blocks of all planes stay within what the largest picture at 16-bit
  // RGBA needs (rows of at most 2^32 pixels of 65535 16-bit samples: no
  // overflow below).
  const std::uint64_t cap = (2 * LimitBytes() + (16u << 20)) / static_cast<unsigned>(planes);
  const std::uint64_t rowBytes = std::uint64_t{blockWidth} * b.samples * b.sampleBytes;
  if (rowBytes > cap || blockRows > cap / rowBytes) return false;
  const std::uint64_t blockBytes = rowBytes * blockRows;
  if (tiled ? TIFFTileSize64(tif) != blockBytes : TIFFStripSize64(tif) != blockBytes) return false;
  auto* buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(blockBytes) * planes];
  if (!buffer) return false;
  for (int i = 0; i < planes; ++i) b.plane[i] = buffer + static_cast<std::size_t>(blockBytes) * i;
  bool ok = true;
  for (std::uint32_t top = 0; top < L.height && ok; top += blockRows) {
    const std::uint32_t rows = L.height - top < blockRows ? L.height - top : blockRows;
    for (std::uint32_t left = 0; left < L.width && ok; left += blockWidth) {
      const std::uint32_t columns = L.width - left < blockWidth ? L.width - left : blockWidth;
      for (int i = 0; i < planes && ok; ++i) {
        auto* into = const_cast<std::uint8_t*>(b.plane[i]);
        const auto sample = static_cast<std::uint16_t>(i);
        if (tiled) {
          const std::uint32_t tile = TIFFComputeTile(tif, left, top, 0, sample);
          ok = TIFFReadEncodedTile(tif, tile, into, static_cast<tmsize_t>(blockBytes)) ==
               static_cast<tmsize_t>(blockBytes);
        } else {
          // The last strip holds only the rows that are left.
          const std::uint32_t strip = TIFFComputeStrip(tif, top, sample);
          const auto bytes = static_cast<tmsize_t>(rowBytes * rows);
          ok = TIFFReadEncodedStrip(tif, strip, into, bytes) == bytes;
        }
      }
      if (ok) ConvertBlock(L, colour, b, left, top, columns, rows, target);
    }
  }
  delete[] buffer;
  return ok;
}

// Straight alpha from libtiff's premultiplied RGBA: each colour byte of a
// BGRA row scaled back by 255 / alpha, rounded, at most 255.
void Unpremultiply(std::uint8_t* bgra, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint8_t* q = bgra + x * 4;
    const unsigned a = q[3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const unsigned v = a ? (q[c] * 255u + a / 2) / a : 0;
      q[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
  }
}

// Every other layout (palette, bilevel and 2/4-bit grey, YCbCr, CMYK, ...)
// through libtiff's RGBA interface, told that the stored rows are the
// picture's top first so that no orientation tag is applied.
bool ReadRgba(TIFF* tif, const Layout& L, DibTarget* target) {
  char message[1024];
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 1, message)) return false;
  image.orientation = ORIENTATION_TOPLEFT;
  image.req_orientation = ORIENTATION_BOTLEFT;
  const bool direct = target->BitCount() == 32;
  // A 32-bit bottom-up DIB has exactly the raster's layout (rows of width
  // pixels, bottom row first), so libtiff fills it in place.
  std::uint32_t* raster = direct ? reinterpret_cast<std::uint32_t*>(target->Base())
                                 : new (std::nothrow) std::uint32_t[std::size_t{L.width} * L.height];
  bool ok = raster && TIFFRGBAImageGet(&image, raster, L.width, L.height) != 0;
  TIFFRGBAImageEnd(&image);
  if (ok) {
    for (std::uint32_t y = 0; y < L.height; ++y) {
      // Raster row 0 is the picture's bottom row; bytes R, G, B, A.
      const auto* s = reinterpret_cast<const std::uint8_t*>(raster + std::size_t{L.height - 1 - y} * L.width);
      std::uint8_t* q = target->Row(static_cast<LONG>(y));
      if (direct) {
        for (std::uint32_t x = 0; x < L.width; ++x) {
          const std::uint8_t r = q[x * 4];
          q[x * 4] = q[x * 4 + 2];
          q[x * 4 + 2] = r;
        }
        if (L.alpha) Unpremultiply(q, L.width);
      } else {
        for (std::uint32_t x = 0; x < L.width; ++x)
          q[x * 3] = s[x * 4 + 2], q[x * 3 + 1] = s[x * 4 + 1], q[x * 3 + 2] = s[x * 4];
      }
    }
  }
  if (!direct) delete[] raster;
  return ok;
}

// BGR(A) pixels of kFrom bytes to RGB(A) of kTo (alpha added as 255, or
// dropped), in one pass; `from` may be `to` when the sizes are equal.
template <int kFrom, int kTo>
void SwapRedBlue(const std::uint8_t* from, std::uint8_t* to, LONG width) {
  for (LONG x = 0; x < width; ++x, from += kFrom, to += kTo) {
    const std::uint8_t b = from[0], g = from[1], r = from[2];
    const std::uint8_t a = kFrom == 4 ? from[3] : 255;
    to[0] = r, to[1] = g, to[2] = b;
    if constexpr (kTo == 4) to[3] = a;
  }
}

void SwapRedBlue(const std::uint8_t* from, int fromBytes, std::uint8_t* to, int toBytes, LONG width) {
  if (fromBytes == 4)
    toBytes == 4 ? SwapRedBlue<4, 4>(from, to, width) : SwapRedBlue<4, 3>(from, to, width);
  else
    toBytes == 4 ? SwapRedBlue<3, 4>(from, to, width) : SwapRedBlue<3, 3>(from, to, width);
}

}  // namespace

bool TiffDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info, int page, bool details) {
  MemoryFile file;
  file.data = data, file.size = size;
  TiffFile tif(&file, "rm");
  Layout L;
  if (!tif.get() || page < 0 || (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))) ||
      !ReadLayout(tif.get(), &L))
    return false;
  info->width = static_cast<LONG>(L.width);
  info->height = static_cast<LONG>(L.height);
  const std::int64_t bits = std::int64_t{L.samples} * L.bitsPerSample;
  info->bitsPerPixel = static_cast<int>(bits > 0xFFFF ? 0xFFFF : bits);
  info->dpiX = RecordDpi(L.dpiX);
  info->dpiY = RecordDpi(L.dpiY);
  if (details) info->frameCount = static_cast<int>(TIFFNumberOfDirectories(tif.get()));
  return true;
}

bool TiffDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  MemoryFile file;
  file.data = data, file.size = size;
  TiffFile tif(&file, "rm");
  Layout L;
  const int page = target->Frame();
  if (!tif.get() || page < 0 || (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page))) ||
      !ReadLayout(tif.get(), &L))
    return false;
  if (!target->Allocate(static_cast<LONG>(L.width), static_cast<LONG>(L.height), L.dpiX, L.dpiY)) return false;
  if (L.alpha) target->MarkTransparent();
  const int colour = DirectColourSamples(L);
  const bool ok = colour ? ReadBlocks(tif.get(), L, colour, target) : ReadRgba(tif.get(), L, target);
  return ok && !file.failed;
}

bool TiffProfile(const std::uint8_t* data, std::size_t size, int page, std::vector<std::uint8_t>* out) {
  MemoryFile file;
  file.data = data, file.size = size;
  TiffFile tif(&file, "rm");
  if (!tif.get() || page < 0 || (page > 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)))) return false;
  std::uint32_t count = 0;
  const void* profile = nullptr;
  out->clear();
  if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &count, &profile) && profile && count > 0) {
    const auto* p = static_cast<const std::uint8_t*>(profile);
    out->assign(p, p + count);
  }
  return !file.failed;
}

bool TiffEncode(const Picture& p, const EncodeSettings& s, EncodedBlock* out) {
  ByteBuffer buffer;
  MemoryFile file;
  file.buffer = &buffer;
  const int samples = s.bitsPerPixel == 32 ? 4 : 3;
  auto* line = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(p.width) * 4];
  if (!line) return false;
  bool ok = false;
  {
    TiffFile tif(&file, "w");
    TIFF* t = tif.get();
    if (t) {
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.width));
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.rows));
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
      if (samples == 4) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
      }
      if (s.iccSize > 0 && s.iccSize <= 0xFFFFFFFFu)
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(s.iccSize), s.icc);
      if (StatesResolution(p)) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(p.xPelsPerMeter / 100.0));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(p.yPelsPerMeter / 100.0));
      }
      ok = true;
      for (LONG y = 0; y < p.rows && ok; ++y) {
        const std::uint8_t* row = p.top + static_cast<std::ptrdiff_t>(y) * p.step;
        if (p.bitCount == 8) {
          ConvertRow(p, row, line, s.bitsPerPixel);
          row = line;
        }
        SwapRedBlue(row, p.bitCount == 8 ? samples : p.bitCount / 8, line, samples, p.width);
        ok = TIFFWriteScanline(t, line, static_cast<std::uint32_t>(y), 0) >= 0;
      }
      tif.Close();  // writes the directory
    }
  }
  delete[] line;
  if (!ok || file.failed || buffer.size == 0) return false;
  buffer.MoveTo(out);
  return true;
}

}  // namespace iu::store::codec
