// BMP, read and written by the component itself on every platform.
//
// Reader: BITMAPCOREHEADER (OS/2 1.x), OS/2 2.x headers of 16 to 64 bytes,
// BITMAPINFOHEADER and its V2/V3 variants, V4 and V5; BI_RGB at 1, 4, 8, 16,
// 24 and 32 bits, BI_BITFIELDS and BI_ALPHABITFIELDS at 16 and 32, RLE8 and
// RLE4; bottom-up and (uncompressed) top-down rows. Every offset and length
// is checked against the file's size before it is used.
//
// Writer: 24 bits as BI_RGB with a 40-byte header; 32 bits as BI_BITFIELDS
// with a BITMAPV5HEADER whose alpha mask is 0xFF000000 (so that readers keep
// the alpha); 8 bits (alpha masks) as BI_RGB with a 256-entry colour table.
// Rows are written bottom-up.
#include <cstring>

#include "dib/layout.h"
#include "store/codec/codec_p.h"

namespace iu::store::codec {
namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Header sizes in bytes. The file header comes first; the size field of the
// header after it tells its kind.
constexpr std::uint32_t kFileHeaderBytes = 14;  // BITMAPFILEHEADER
constexpr std::uint32_t kCoreHeaderBytes = 12;  // BITMAPCOREHEADER (OS/2 1.x)
constexpr std::uint32_t kInfoHeaderBytes = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kV2HeaderBytes = 52;    // + red, green and blue masks
constexpr std::uint32_t kV3HeaderBytes = 56;    // + alpha mask
constexpr std::uint32_t kV4HeaderBytes = 108;   // BITMAPV4HEADER: + colour space
constexpr std::uint32_t kV5HeaderBytes = 124;   // BITMAPV5HEADER: + intent, profile
// OS/2 2.x headers: any size in this range other than the Windows ones,
// holding a prefix of the info header's fields.
constexpr std::uint32_t kOs2MinHeaderBytes = 16, kOs2MaxHeaderBytes = 64;

// Field offsets in the info header (and the OS/2 2.x headers that reach them).
constexpr std::uint32_t kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12, kBitCountAt = 14, kCompressionAt = 16,
                        kImageBytesAt = 20, kXPelsAt = 24, kYPelsAt = 28, kColorsUsedAt = 32;
// In the core header, with 16-bit width and height.
constexpr std::uint32_t kCoreWidthAt = 4, kCoreHeightAt = 6, kCoreBitCountAt = 10;
// Masks follow the info header's fields, in it (V2 and later) or after it.
constexpr std::uint32_t kMasksAt = kInfoHeaderBytes;
// In the V4 and V5 headers: the colour space, and (V5) the rendering intent.
constexpr std::uint32_t kColorSpaceAt = 56, kIntentAt = kV4HeaderBytes;
// In the file header.
constexpr std::uint32_t kFileSizeAt = 2, kPixelOffsetAt = 10;

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One colour channel of a bit-field layout, scaled to 8 bits with rounding.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down: the channel's largest value

  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1u)) ++shift;
    max = m >> shift;
  }
  std::uint8_t Extract(std::uint32_t v) const {
    if (!max) return 0;
    const std::uint64_t x = (v & mask) >> shift;
    return static_cast<std::uint8_t>((x * 255 + max / 2) / max);
  }
};

struct Layout {
  std::int64_t width = 0;
  std::int64_t rows = 0;
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kBiRgb;
  Channel red, green, blue, alpha;
  // BI_RGB at 32 bits: the fourth byte is alpha unless it is zero everywhere.
  bool alphaUnlessAllZero = false;
  const std::uint8_t* palette = nullptr;
  int paletteCount = 0;
  int entrySize = 4;
  std::size_t pixelOffset = 0;
  std::int64_t stride = 0;
  std::int32_t ppmX = 0;
  std::int32_t ppmY = 0;
  // As the headers state them.
  std::uint32_t headerSize = 0;
  std::uint32_t offBits = 0;
  bool core = false;  // OS/2 1.x: 16-bit dimensions, 3-byte colour entries
  bool os2 = false;   // OS/2 2.x
  std::size_t paletteBytes = 0;
};

// Reads the file header and the fields of the header after it that every
// kind shares: dimensions, bit count, compression, resolution, colours used.
bool ReadHeaders(const std::uint8_t* d, std::size_t n, Layout* L, std::uint32_t* colorsUsed) {
  if (n < kFileHeaderBytes + kCoreHeaderBytes || d[0] != 'B' || d[1] != 'M') return false;
  L->offBits = U32(d + kPixelOffsetAt);
  const std::uint32_t headerSize = U32(d + kFileHeaderBytes);
  if (headerSize < kCoreHeaderBytes || headerSize > n - kFileHeaderBytes) return false;
  const bool windows = headerSize == kInfoHeaderBytes || headerSize == kV2HeaderBytes || headerSize == kV3HeaderBytes ||
                       headerSize == kV4HeaderBytes || headerSize >= kV5HeaderBytes;
  L->core = headerSize == kCoreHeaderBytes;
  L->os2 = !windows && headerSize >= kOs2MinHeaderBytes && headerSize <= kOs2MaxHeaderBytes;
  if (!L->core && !L->os2 && !windows) return false;
  L->headerSize = headerSize;

  const std::uint8_t* h = d + kFileHeaderBytes;
  std::int64_t height = 0;
  *colorsUsed = 0;
  if (L->core) {
    L->width = U16(h + kCoreWidthAt);
    height = U16(h + kCoreHeightAt);
    L->bitCount = U16(h + kCoreBitCountAt);
  } else {
    // OS/2 2.x headers may end after any field.
    L->width = static_cast<std::int32_t>(U32(h + kWidthAt));
    height = static_cast<std::int32_t>(U32(h + kHeightAt));
    L->bitCount = U16(h + kBitCountAt);
    if (headerSize >= kCompressionAt + 4) L->compression = U32(h + kCompressionAt);
    if (headerSize >= kXPelsAt + 4) L->ppmX = static_cast<std::int32_t>(U32(h + kXPelsAt));
    if (headerSize >= kYPelsAt + 4) L->ppmY = static_cast<std::int32_t>(U32(h + kYPelsAt));
    if (headerSize >= kColorsUsedAt + 4) *colorsUsed = U32(h + kColorsUsedAt);
  }
  L->topDown = height < 0;
  L->rows = height < 0 ? -height : height;
  return SizeAllowed(L->width, L->rows);
}

// The compressions each bit count may use; RLE pictures are bottom-up only.
bool CompressionAllowed(const Layout& L) {
  // OS/2 2.x numbers Huffman 1D and RLE24 where Windows has bit fields.
  if (L.os2 && L.compression > kBiRle4) return false;
  const int bits = L.bitCount;
  switch (L.compression) {
    case kBiRgb:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kBiRle8:
      return bits == 8 && !L.topDown;
    case kBiRle4:
      return bits == 4 && !L.topDown;
    case kBiBitfields:
    case kBiAlphaBitfields:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

// The channel masks: stated after or inside the header for bit fields, the
// fixed layouts of BI_RGB at 16 and 32 bits otherwise. *after moves past
// masks that follow a plain info header.
bool ReadMasks(const std::uint8_t* d, std::size_t n, Layout* L, std::size_t* after) {
  const bool fields = L->compression == kBiBitfields || L->compression == kBiAlphaBitfields;
  if (fields && L->headerSize == kInfoHeaderBytes) {
    const std::size_t count = L->compression == kBiAlphaBitfields ? 4 : 3;
    if (n - *after < count * 4) return false;
    const std::uint8_t* m = d + *after;
    L->red = Channel(U32(m)), L->green = Channel(U32(m + 4)), L->blue = Channel(U32(m + 8));
    if (count == 4) L->alpha = Channel(U32(m + 12));
    *after += count * 4;
  } else if (fields) {
    // Only the Windows headers of 52 bytes or more reach here with bit fields.
    const std::uint8_t* m = d + kFileHeaderBytes + kMasksAt;
    L->red = Channel(U32(m)), L->green = Channel(U32(m + 4)), L->blue = Channel(U32(m + 8));
    if (L->headerSize >= kV3HeaderBytes) L->alpha = Channel(U32(m + 12));
  } else if (L->bitCount == 16) {
    L->red = Channel(0x7C00), L->green = Channel(0x03E0), L->blue = Channel(0x001F);
  } else if (L->bitCount == 32) {
    L->red = Channel(0x00FF0000), L->green = Channel(0x0000FF00), L->blue = Channel(0x000000FF);
    L->alpha = Channel(0xFF000000);
    L->alphaUnlessAllZero = true;
  }
  return true;
}

// The colour table of 1, 4 and 8 bits: as many entries as stated (all the
// bit count allows when none are), cut to what lies before the pixels.
// Returns the bytes the stated table takes, or -1 when no entry is present.
std::int64_t ReadPalette(const std::uint8_t* d, std::size_t n, std::size_t after, std::uint32_t colorsUsed, Layout* L) {
  if (L->bitCount > 8) return 0;
  const std::uint64_t most = std::uint64_t{1} << L->bitCount;
  const std::uint64_t entries = colorsUsed && colorsUsed < most ? colorsUsed : most;
  L->entrySize = L->core ? 3 : 4;
  const std::size_t end = L->offBits >= after && L->offBits <= n ? L->offBits : n;
  const std::uint64_t available = after <= end ? (end - after) / L->entrySize : 0;
  L->paletteCount = static_cast<int>(entries < available ? entries : available);
  if (L->paletteCount < 1) return -1;
  L->palette = d + after;
  return static_cast<std::int64_t>(entries) * L->entrySize;
}

// Where the pixels start (right after the colour table when the file says
// 0; never inside the headers or masks, which end at `after`), and for
// uncompressed pixels whether every row is there.
bool LocatePixels(std::size_t n, std::size_t after, Layout* L) {
  if (L->offBits == 0) {
    L->pixelOffset = after + L->paletteBytes;
  } else {
    if (L->offBits < after) return false;
    L->pixelOffset = L->offBits;
  }
  if (L->pixelOffset > n) return false;
  L->stride = RowBytes(L->width, L->bitCount);
  if (L->compression == kBiRle8 || L->compression == kBiRle4) return true;
  // The last row's padding may be missing; its pixels may not.
  const std::int64_t need = L->stride * (L->rows - 1) + (L->width * L->bitCount + 7) / 8;
  return static_cast<std::uint64_t>(need) <= n - L->pixelOffset;
}

// Reads and checks everything about a file but its pixels. Every offset and
// length is checked against the file's size here, and uncompressed rows must
// all be present, so the decoder needs no further checks for them.
bool Parse(const std::uint8_t* d, std::size_t n, Layout* L) {
  std::uint32_t colorsUsed = 0;
  if (!ReadHeaders(d, n, L, &colorsUsed) || !CompressionAllowed(*L)) return false;
  std::size_t after = kFileHeaderBytes + std::size_t{L->headerSize};
  if (!ReadMasks(d, n, L, &after)) return false;
  const std::int64_t paletteBytes = ReadPalette(d, n, after, colorsUsed, L);
  if (paletteBytes < 0) return false;
  L->paletteBytes = static_cast<std::size_t>(paletteBytes);
  return LocatePixels(n, after, L);
}

double DpiOf(std::int32_t ppm) {
  return ppm > 0 ? ppm * kMetresPerInch : 0.0;
}

// Writes palette entry `index` (black beyond the table) as BGR(A).
void PutIndex(const Layout& L, unsigned index, std::uint8_t* q, int pixelBytes) {
  if (index < static_cast<unsigned>(L.paletteCount)) {
    const std::uint8_t* e = L.palette + index * L.entrySize;
    q[0] = e[0], q[1] = e[1], q[2] = e[2];
  } else {
    q[0] = q[1] = q[2] = 0;
  }
  if (pixelBytes == 4) q[3] = 255;
}

// Converts one uncompressed file row; returns the OR of the alpha bytes read.
std::uint8_t ConvertFileRow(const Layout& L, const std::uint8_t* s, std::uint8_t* q, int pixelBytes) {
  const std::int64_t w = L.width;
  std::uint8_t alphaSeen = 0;
  switch (L.bitCount) {
    case 1:
    case 4:
    case 8: {
      const int bits = L.bitCount;
      const unsigned mask = (1u << bits) - 1;
      for (std::int64_t x = 0; x < w; ++x) {
        const std::int64_t bit = x * bits;
        const unsigned index = (s[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
        PutIndex(L, index, q + x * pixelBytes, pixelBytes);
      }
      break;
    }
    case 24:
      for (std::int64_t x = 0; x < w; ++x) {
        std::uint8_t* p = q + x * pixelBytes;
        p[0] = s[x * 3], p[1] = s[x * 3 + 1], p[2] = s[x * 3 + 2];
        if (pixelBytes == 4) p[3] = 255;
      }
      break;
    default: {
      const bool wide = L.bitCount == 32;
      const bool alpha = L.alpha.max != 0;
      for (std::int64_t x = 0; x < w; ++x) {
        const std::uint32_t v = wide ? U32(s + x * 4) : U16(s + x * 2);
        std::uint8_t* p = q + x * pixelBytes;
        p[0] = L.blue.Extract(v), p[1] = L.green.Extract(v), p[2] = L.red.Extract(v);
        const std::uint8_t a = alpha ? L.alpha.Extract(v) : 255;
        alphaSeen |= a;
        if (pixelBytes == 4) p[3] = a;
      }
      break;
    }
  }
  return alphaSeen;
}

// Walks an RLE8 or RLE4 stream, calling put(x, y, index) for every pixel it
// sets inside the picture (y counts rows from the bottom). Runs and literals
// past the right edge are dropped; deltas and line ends past the last row end
// the picture. Running out of data before the end marker is a truncated file
// (false) unless every row has been reached. The walk takes at most 255 steps
// per two bytes of data.
template <class Put>
bool WalkRle(const Layout& L, const std::uint8_t* d, std::size_t n, Put&& put) {
  const bool four = L.compression == kBiRle4;
  const std::uint8_t* p = d + L.pixelOffset;
  const std::uint8_t* end = d + n;
  std::int64_t x = 0, y = 0;
  while (y < L.rows) {
    if (end - p < 2) return y == L.rows - 1 && x >= L.width;
    const unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count && x < L.width; ++i, ++x)
        put(x, y, four ? ((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0, ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2:  // delta
        if (end - p < 2) return false;
        x += p[0], y += p[1];
        p += 2;
        break;
      default: {  // literal run, padded to a 16-bit boundary
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        const std::size_t padded = (bytes + 1) & ~std::size_t{1};
        if (static_cast<std::size_t>(end - p) < bytes) return false;
        for (unsigned i = 0; i < value && x < L.width; ++i, ++x)
          put(x, y, four ? ((i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
        p += static_cast<std::size_t>(end - p) < padded ? bytes : padded;
        break;
      }
    }
  }
  return true;
}

// Whether an RLE stream runs to its end (or its last row) within the file.
bool RleStreamCompletes(const Layout& L, const std::uint8_t* d, std::size_t n) {
  return WalkRle(L, d, n, [](std::int64_t, std::int64_t, unsigned) {});
}

// Decodes RLE8 or RLE4 into a target cleared to black.
bool DecodeRle(const Layout& L, const std::uint8_t* d, std::size_t n, DibTarget* target) {
  const int pixelBytes = target->BitCount() / 8;
  return WalkRle(L, d, n, [&](std::int64_t x, std::int64_t y, unsigned index) {
    PutIndex(L, index, target->Row(static_cast<LONG>(L.rows - 1 - y)) + x * pixelBytes, pixelBytes);
  });
}

}  // namespace

bool BmpDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info) {
  Layout L;
  if (!Parse(data, size, &L)) return false;
  info->width = static_cast<LONG>(L.width);
  info->height = static_cast<LONG>(L.rows);
  info->bitsPerPixel = L.bitCount;
  info->dpiX = RecordDpi(DpiOf(L.ppmX));
  info->dpiY = RecordDpi(DpiOf(L.ppmY));
  return true;
}

bool BmpDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  Layout L;
  if (!Parse(data, size, &L)) return false;
  const bool rle = L.compression == kBiRle8 || L.compression == kBiRle4;
  // A short RLE stream is refused before the picture is allocated, so that
  // a small file costs what it holds, not what its header claims.
  if (rle && !RleStreamCompletes(L, data, size)) return false;
  if (!target->Allocate(static_cast<LONG>(L.width), static_cast<LONG>(L.rows), DpiOf(L.ppmX), DpiOf(L.ppmY)))
    return false;
  const int pixelBytes = target->BitCount() / 8;
  if (rle) {
    target->Clear(255);
    return DecodeRle(L, data, size, target);
  }
  std::uint8_t alphaSeen = 0;
  for (std::int64_t y = 0; y < L.rows; ++y) {
    const std::int64_t fileRow = L.topDown ? y : L.rows - 1 - y;
    const std::uint8_t* s = data + L.pixelOffset + fileRow * L.stride;
    alphaSeen |= ConvertFileRow(L, s, target->Row(static_cast<LONG>(y)), pixelBytes);
  }
  if (L.alphaUnlessAllZero && alphaSeen == 0) {
    // An unused fourth byte, not a transparent picture.
    if (pixelBytes == 4) {
      for (LONG y = 0; y < target->Rows(); ++y) {
        std::uint8_t* row = target->Row(y);
        for (LONG x = 0; x < target->Width(); ++x) row[x * 4 + 3] = 255;
      }
    }
  } else if (L.alpha.max != 0) {
    target->MarkTransparent();  // an alpha mask, at 16 bits as at 32
  }
  return true;
}

bool BmpEncode(const Picture& p, int bitsPerPixel, EncodedBlock* out) {
  const bool palette = bitsPerPixel == 8;
  if (palette != (p.bitCount == 8) || (!palette && bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  const std::uint32_t headerSize = bitsPerPixel == 32 ? kV5HeaderBytes : kInfoHeaderBytes;
  const std::uint32_t paletteBytes = palette ? 256 * 4 : 0;
  const std::int64_t stride = RowBytes(p.width, bitsPerPixel);
  const std::int64_t imageBytes = stride * p.rows;
  const std::int64_t total = kFileHeaderBytes + headerSize + paletteBytes + imageBytes;
  if (total > 0xFFFFFFFFll || static_cast<std::uint64_t>(total) > SIZE_MAX) return false;

  ByteBuffer buffer;
  if (!buffer.Reserve(static_cast<std::size_t>(total))) return false;
  std::uint8_t* f = buffer.data;
  buffer.size = static_cast<std::size_t>(total);
  const std::uint32_t offBits = kFileHeaderBytes + headerSize + paletteBytes;
  std::memset(f, 0, offBits);
  f[0] = 'B', f[1] = 'M';
  Put32(f + kFileSizeAt, static_cast<std::uint32_t>(total));
  Put32(f + kPixelOffsetAt, offBits);
  std::uint8_t* h = f + kFileHeaderBytes;
  Put32(h, headerSize);
  Put32(h + kWidthAt, static_cast<std::uint32_t>(p.width));
  Put32(h + kHeightAt, static_cast<std::uint32_t>(p.rows));
  Put16(h + kPlanesAt, 1);
  Put16(h + kBitCountAt, static_cast<std::uint32_t>(bitsPerPixel));
  Put32(h + kCompressionAt, bitsPerPixel == 32 ? kBiBitfields : kBiRgb);
  Put32(h + kImageBytesAt, static_cast<std::uint32_t>(imageBytes));
  Put32(h + kXPelsAt, static_cast<std::uint32_t>(p.xPelsPerMeter > 0 ? p.xPelsPerMeter : 0));
  Put32(h + kYPelsAt, static_cast<std::uint32_t>(p.yPelsPerMeter > 0 ? p.yPelsPerMeter : 0));
  if (palette) {
    Put32(h + kColorsUsedAt, 256);
    std::uint8_t* table = h + headerSize;
    for (int i = 0; i < 256 && i < p.colorCount; ++i) {
      table[i * 4] = p.colors[i].rgbBlue, table[i * 4 + 1] = p.colors[i].rgbGreen;
      table[i * 4 + 2] = p.colors[i].rgbRed;
    }
  }
  if (bitsPerPixel == 32) {
    Put32(h + kMasksAt, 0x00FF0000u);
    Put32(h + kMasksAt + 4, 0x0000FF00u);
    Put32(h + kMasksAt + 8, 0x000000FFu);
    Put32(h + kMasksAt + 12, 0xFF000000u);
    Put32(h + kColorSpaceAt, 0x73524742u);  // LCS_sRGB
    Put32(h + kIntentAt, 4);                // LCS_GM_IMAGES
  }
  const std::size_t rowBytes = static_cast<std::size_t>(p.width) * (bitsPerPixel / 8);
  for (std::int64_t i = 0; i < p.rows; ++i) {
    std::uint8_t* row = f + offBits + i * stride;
    const std::uint8_t* from = p.top + static_cast<std::ptrdiff_t>(p.rows - 1 - i) * p.step;
    if (palette)
      std::memcpy(row, from, rowBytes);
    else
      ConvertRow(p, from, row, bitsPerPixel);
    std::memset(row + rowBytes, 0, static_cast<std::size_t>(stride) - rowBytes);
  }
  buffer.MoveTo(out);
  return true;
}

}  // namespace iu::store::codec
