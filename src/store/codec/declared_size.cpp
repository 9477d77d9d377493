// Picture sizes read straight from file headers, so that a system decoder
// that allocates for the declared size as soon as it opens a file (as the
// imaging component under wine does for JPEG) never sees a size beyond the
// limit. Only the few header fields that give the size are read, each after
// a bounds check; anything unexpected leaves the judgement to the decoder.
#include "dib/bytes.h"
#include "store/codec/codec_p.h"

namespace iu::store::codec {
namespace {

bool PngWithin(const ByteReader& r) {
  if (!r.Has(16, 8)) return true;
  return SizeAllowed(r.U32(16), r.U32(20));
}

bool JpegWithin(const ByteReader& r) {
  std::size_t at = 2;
  while (r.Has(at, 4)) {
    if (r.U8(at) != 0xFF) return true;
    const std::uint32_t marker = r.U8(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return true;  // no frame header before the scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    const std::uint32_t length = r.U16(at + 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 8 || !r.Has(at + 4, 5)) return true;
      const std::uint32_t height = r.U16(at + 5), width = r.U16(at + 7);
      return height == 0 || SizeAllowed(width, height);  // 0: the height comes later
    }
    at += 2 + length;
  }
  return true;
}

// At least one bit of entropy-coded data per 8 x 8 block of each component:
// every block's DC difference has a Huffman code of one bit or more, in
// sequential and progressive files alike. Frames of other codings (and
// unreadable headers) pass.
bool JpegDataCanFill(const ByteReader& r, std::size_t size) {
  std::size_t at = 2;
  while (r.Has(at, 4)) {
    if (r.U8(at) != 0xFF) return true;
    const std::uint32_t marker = r.U8(at + 1);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    const std::uint32_t length = r.U16(at + 2);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (marker > 0xC2 || length < 8 || !r.Has(at + 4, 6)) return true;
      const std::uint64_t height = r.U16(at + 5), width = r.U16(at + 7);
      const std::uint32_t components = r.U8(at + 9);
      if (height == 0 || components == 0 || !r.Has(at + 10, std::size_t{components} * 3)) return true;
      std::uint32_t hMax = 1, vMax = 1;
      for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint32_t factors = r.U8(at + 11 + c * 3);
        hMax = (factors >> 4) > hMax ? factors >> 4 : hMax;
        vMax = (factors & 15) > vMax ? factors & 15 : vMax;
      }
      std::uint64_t fewest = UINT64_MAX;
      for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint32_t factors = r.U8(at + 11 + c * 3), h = factors >> 4, v = factors & 15;
        if (h == 0 || v == 0) return true;
        const std::uint64_t columns = (width * h + hMax - 1) / hMax, rows = (height * v + vMax - 1) / vMax;
        const std::uint64_t blocks = ((columns + 7) / 8) * ((rows + 7) / 8);
        fewest = blocks < fewest ? blocks : fewest;
      }
      return fewest / 8 <= size;
    }
    at += 2 + length;
  }
  return true;
}

bool GifWithin(const ByteReader& r) {
  if (!r.Has(6, 7)) return true;
  const std::uint32_t screenWidth = r.U16(6), screenHeight = r.U16(8);
  if (screenWidth && screenHeight && !SizeAllowed(screenWidth, screenHeight)) return false;
  std::size_t at = 13;
  if (r.U8(10) & 0x80) at += 3u << ((r.U8(10) & 7) + 1);
  while (r.Has(at, 1)) {
    const std::uint32_t block = r.U8(at);
    if (block == 0x2C) {
      if (!r.Has(at, 10)) return true;
      return SizeAllowed(r.U16(at + 5), r.U16(at + 7));
    }
    if (block != 0x21 || !r.Has(at, 2)) return true;
    at += 2;  // introducer and label, then sub-blocks up to an empty one
    while (r.Has(at, 1) && r.U8(at) != 0) at += 1 + r.U8(at);
    ++at;
  }
  return true;
}

bool TiffWithin(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return true;
  const ByteReader r(data, size, data[0] == 'M' ? Endian::kBig : Endian::kLittle);
  if (r.U16(2) != 42) return true;  // BigTIFF and others: the decoder judges
  const std::size_t ifd = r.U32(4);
  if (!r.Has(ifd, 2)) return true;
  const std::uint32_t count = r.U16(ifd);
  std::uint32_t width = 0, height = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + std::size_t{i} * 12;
    if (!r.Has(e, 12)) break;
    const std::uint32_t tag = r.U16(e), type = r.U16(e + 2);
    const std::uint32_t value = type == 3 ? r.U16(e + 8) : (type == 4 ? r.U32(e + 8) : 0);
    if (tag == 256) width = value;
    if (tag == 257) height = value;
  }
  return width == 0 || height == 0 || SizeAllowed(width, height);
}

bool WebpWithin(const ByteReader& r) {
  // An extended file's canvas: 24-bit width and height, each less one.
  if (!r.Has(12, 18) || r.U8(12) != 'V' || r.U8(13) != 'P' || r.U8(14) != '8' || r.U8(15) != 'X') return true;
  return SizeAllowed(std::int64_t{r.U24(24)} + 1, std::int64_t{r.U24(27)} + 1);
}

}  // namespace

int PngDeclaredBits(const std::uint8_t* data, std::size_t size) {
  const ByteReader r(data, size, Endian::kBig);
  if (!r.Has(24, 2)) return 0;
  const std::uint32_t depth = r.U8(24), type = r.U8(25);
  const int channels = type == 0 || type == 3 ? 1 : type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 0;
  return depth >= 1 && depth <= 16 ? channels * static_cast<int>(depth) : 0;
}

int TiffDeclaredBits(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || (data[0] != 'I' && data[0] != 'M')) return 0;
  const ByteReader r(data, size, data[0] == 'M' ? Endian::kBig : Endian::kLittle);
  if (r.U16(2) != 42) return 0;
  const std::size_t ifd = r.U32(4);
  if (!r.Has(ifd, 2)) return 0;
  const std::uint32_t count = r.U16(ifd);
  std::uint32_t samples = 1, bits = 1;  // the defaults when the tags are missing
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + std::size_t{i} * 12;
    if (!r.Has(e, 12)) return 0;
    const std::uint32_t tag = r.U16(e), type = r.U16(e + 2), values = r.U32(e + 4);
    if (type != 3 || values == 0) continue;  // both tags are SHORT
    if (tag == 277) samples = r.U16(e + 8);
    if (tag == 258) {
      // One value per sample, all alike in the files we read: the first. More
      // than two do not fit the entry and lie at its offset.
      const std::size_t at = values <= 2 ? e + 8 : r.U32(e + 8);
      if (!r.Has(at, 2)) return 0;
      bits = r.U16(at);
    }
  }
  const std::uint32_t total = samples * bits;
  return total >= 1 && total <= 0xFFFF ? static_cast<int>(total) : 0;
}

bool JpegDataCanFillFrame(const std::uint8_t* data, std::size_t size) {
  return JpegDataCanFill(ByteReader(data, size, Endian::kBig), size);
}

bool DeclaredSizeWithinLimit(FileKind kind, const std::uint8_t* data, std::size_t size) {
  // PNG and JPEG fields are big-endian, GIF and WebP ones little-endian; a
  // TIFF file names its own order.
  const ByteReader big(data, size, Endian::kBig), little(data, size, Endian::kLittle);
  switch (kind) {
    case FileKind::kPng:
      return PngWithin(big);
    case FileKind::kJpeg:
      return JpegWithin(big);
    case FileKind::kGif:
      return GifWithin(little);
    case FileKind::kTiff:
      return TiffWithin(data, size);
    case FileKind::kWebp:
      return WebpWithin(little);
    default:
      return true;
  }
}

}  // namespace iu::store::codec
