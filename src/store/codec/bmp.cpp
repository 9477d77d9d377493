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
};

bool Parse(const std::uint8_t* d, std::size_t n, Layout* L) {
  if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') return false;
  const std::uint32_t offBits = U32(d + 10);
  const std::uint32_t headerSize = U32(d + 14);
  if (headerSize < 12 || headerSize > n - 14) return false;
  const std::uint8_t* h = d + 14;
  const bool core = headerSize == 12;
  const bool os2 = headerSize >= 16 && headerSize <= 64 && headerSize != 40 && headerSize != 52 && headerSize != 56;
  if (!core && !os2 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize < 124)
    return false;

  std::int64_t height = 0;
  std::uint32_t colorsUsed = 0;
  if (core) {
    L->width = U16(h + 4);
    height = U16(h + 6);
    L->bitCount = U16(h + 10);
  } else {
    L->width = static_cast<std::int32_t>(U32(h + 4));
    height = static_cast<std::int32_t>(U32(h + 8));
    L->bitCount = U16(h + 14);
    if (headerSize >= 20) L->compression = U32(h + 16);
    if (headerSize >= 28) L->ppmX = static_cast<std::int32_t>(U32(h + 24));
    if (headerSize >= 32) L->ppmY = static_cast<std::int32_t>(U32(h + 28));
    if (headerSize >= 36) colorsUsed = U32(h + 32);
  }
  // OS/2 2.x numbers Huffman 1D and RLE24 where Windows has bit fields.
  if (os2 && L->compression > kBiRle4) return false;
  L->topDown = height < 0;
  L->rows = height < 0 ? -height : height;
  if (!SizeAllowed(L->width, L->rows)) return false;

  const int bits = L->bitCount;
  switch (L->compression) {
    case kBiRgb:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
      break;
    case kBiRle8:
      if (bits != 8 || L->topDown) return false;
      break;
    case kBiRle4:
      if (bits != 4 || L->topDown) return false;
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bits != 16 && bits != 32) return false;
      break;
    default:
      return false;
  }

  std::size_t after = 14 + static_cast<std::size_t>(headerSize);
  if (L->compression == kBiBitfields || L->compression == kBiAlphaBitfields) {
    if (headerSize == 40) {
      // The masks follow a plain info header.
      const std::size_t count = L->compression == kBiAlphaBitfields ? 4 : 3;
      if (n - after < count * 4) return false;
      L->red = Channel(U32(d + after)), L->green = Channel(U32(d + after + 4)), L->blue = Channel(U32(d + after + 8));
      if (count == 4) L->alpha = Channel(U32(d + after + 12));
      after += count * 4;
    } else {
      L->red = Channel(U32(h + 40)), L->green = Channel(U32(h + 44)), L->blue = Channel(U32(h + 48));
      if (headerSize >= 56) L->alpha = Channel(U32(h + 52));
    }
  } else if (bits == 16) {
    L->red = Channel(0x7C00), L->green = Channel(0x03E0), L->blue = Channel(0x001F);
  } else if (bits == 32) {
    L->red = Channel(0x00FF0000), L->green = Channel(0x0000FF00), L->blue = Channel(0x000000FF);
    L->alpha = Channel(0xFF000000);
    L->alphaUnlessAllZero = true;
  }

  std::size_t paletteBytes = 0;
  if (bits <= 8) {
    std::uint64_t entries = colorsUsed ? colorsUsed : (1u << bits);
    if (entries > (1u << bits)) entries = 1u << bits;
    L->entrySize = core ? 3 : 4;
    const std::size_t end = offBits >= after && offBits <= n ? offBits : n;
    const std::uint64_t available = after <= end ? (end - after) / L->entrySize : 0;
    L->paletteCount = static_cast<int>(entries < available ? entries : available);
    if (L->paletteCount < 1) return false;
    L->palette = d + after;
    paletteBytes = static_cast<std::size_t>(entries) * L->entrySize;
  }

  if (offBits == 0) {
    L->pixelOffset = after + paletteBytes;
  } else {
    if (offBits < after) return false;
    L->pixelOffset = offBits;
  }
  if (L->pixelOffset > n) return false;

  L->stride = RowBytes(L->width, bits);
  if (L->compression == kBiRgb || L->compression == kBiBitfields || L->compression == kBiAlphaBitfields) {
    // The last row's padding may be missing; its pixels may not.
    const std::int64_t need = L->stride * (L->rows - 1) + (L->width * bits + 7) / 8;
    if (static_cast<std::uint64_t>(need) > n - L->pixelOffset) return false;
  }
  return true;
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

// Decodes RLE8 or RLE4 into a target cleared to black. Runs and literals
// past the right edge are dropped; deltas and line ends past the last row end
// the picture. Running out of data before the end marker is a truncated file
// unless every row has been reached.
bool DecodeRle(const Layout& L, const std::uint8_t* d, std::size_t n, DibTarget* target) {
  const bool four = L.compression == kBiRle4;
  const int pixelBytes = target->BitCount() / 8;
  const std::uint8_t* p = d + L.pixelOffset;
  const std::uint8_t* end = d + n;
  std::int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](unsigned index) {
    if (x < L.width && y < L.rows)
      PutIndex(L, index, target->Row(static_cast<LONG>(L.rows - 1 - y)) + x * pixelBytes, pixelBytes);
    ++x;
  };
  while (y < L.rows) {
    if (end - p < 2) return y == L.rows - 1 && x >= L.width;
    const unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count && x < L.width; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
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
        for (unsigned i = 0; i < value && x < L.width; ++i)
          put(four ? ((i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
        p += static_cast<std::size_t>(end - p) < padded ? bytes : padded;
        break;
      }
    }
  }
  return true;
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
  if (!target->Allocate(static_cast<LONG>(L.width), static_cast<LONG>(L.rows), DpiOf(L.ppmX), DpiOf(L.ppmY)))
    return false;
  const int pixelBytes = target->BitCount() / 8;
  if (L.compression == kBiRle8 || L.compression == kBiRle4) {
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
  const std::uint32_t headerSize = bitsPerPixel == 32 ? 124 : 40;
  const std::uint32_t paletteBytes = palette ? 256 * 4 : 0;
  const std::int64_t stride = RowBytes(p.width, bitsPerPixel);
  const std::int64_t imageBytes = stride * p.rows;
  const std::int64_t total = 14 + headerSize + paletteBytes + imageBytes;
  if (total > 0xFFFFFFFFll || static_cast<std::uint64_t>(total) > SIZE_MAX) return false;

  ByteBuffer buffer;
  if (!buffer.Reserve(static_cast<std::size_t>(total))) return false;
  std::uint8_t* f = buffer.data;
  buffer.size = static_cast<std::size_t>(total);
  const std::uint32_t offBits = 14 + headerSize + paletteBytes;
  std::memset(f, 0, offBits);
  f[0] = 'B', f[1] = 'M';
  Put32(f + 2, static_cast<std::uint32_t>(total));
  Put32(f + 10, offBits);
  std::uint8_t* h = f + 14;
  Put32(h, headerSize);
  Put32(h + 4, static_cast<std::uint32_t>(p.width));
  Put32(h + 8, static_cast<std::uint32_t>(p.rows));
  Put16(h + 12, 1);
  Put16(h + 14, static_cast<std::uint32_t>(bitsPerPixel));
  Put32(h + 16, bitsPerPixel == 32 ? kBiBitfields : kBiRgb);
  Put32(h + 20, static_cast<std::uint32_t>(imageBytes));
  Put32(h + 24, static_cast<std::uint32_t>(p.xPelsPerMeter > 0 ? p.xPelsPerMeter : 0));
  Put32(h + 28, static_cast<std::uint32_t>(p.yPelsPerMeter > 0 ? p.yPelsPerMeter : 0));
  if (palette) {
    Put32(h + 32, 256);
    std::uint8_t* table = h + headerSize;
    for (int i = 0; i < 256 && i < p.colorCount; ++i) {
      table[i * 4] = p.colors[i].rgbBlue, table[i * 4 + 1] = p.colors[i].rgbGreen;
      table[i * 4 + 2] = p.colors[i].rgbRed;
    }
  }
  if (bitsPerPixel == 32) {
    Put32(h + 40, 0x00FF0000u);
    Put32(h + 44, 0x0000FF00u);
    Put32(h + 48, 0x000000FFu);
    Put32(h + 52, 0xFF000000u);
    Put32(h + 56, 0x73524742u);  // LCS_sRGB
    Put32(h + 108, 4);           // LCS_GM_IMAGES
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
