// ICC profiles, EXIF bodies and orientation, read from and written into file
// images byte by byte where the container is simple (JPEG segments, PNG
// chunks, RIFF chunks, TIFF directories), so both backends share them. PNG
// profiles are zlib streams and TIFF profiles sit in a page's directory:
// those go to the backend.
#include <algorithm>
#include <cstring>

#include "dib/bytes.h"
#include "store/codec/codec_p.h"

namespace iu::store::codec {
namespace {

// JPEG requires this prefix in front of the TIFF structure; the EXIF bodies handed around here go
// without it.
constexpr std::uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kIccPrefix[] = "ICC_PROFILE";    // with its terminating zero: 12 bytes
constexpr std::size_t kIccHeader = 14;          // prefix, chunk number, chunk count
constexpr std::size_t kMaxSegment = 65535 - 2;  // payload of a JPEG segment
constexpr int kMaxDirectories = 65536;          // bounds a walk along TIFF directory links

// An EXIF body, with the "Exif\0\0" that some writers keep in PNG and WebP removed.
void TakeExif(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>* out) {
  if (n >= 6 && std::memcmp(p, kExifPrefix, 6) == 0) p += 6, n -= 6;
  out->assign(p, p + n);
}

// Walks the marker segments from behind the two-byte start of image up to the scan data. ICC
// chunks are only noted as pointers into data on the way and joined at the end, since they may
// arrive out of order.
MetadataResult ReadJpeg(const std::uint8_t* data, std::size_t size, Metadata* out) {
  // ICC chunks by number (1-based); a profile is at most 255 chunks.
  const std::uint8_t* chunk[256] = {};
  std::size_t chunkSize[256] = {};
  int count = 0;
  bool exifSeen = false;
  std::size_t pos = 2;
  for (;;) {
    while (pos < size && data[pos] == 0xFF && pos + 1 < size && data[pos + 1] == 0xFF) ++pos;  // fill bytes
    // After the fill bytes pos must stand on a 0xFF with its marker code behind it. Data that ends
    // before a scan or end marker therefore counts as corrupt.
    if (pos + 2 > size || data[pos] != 0xFF) return MetadataResult::kCorrupt;
    const std::uint8_t marker = data[pos + 1];
    pos += 2;
    if (marker == 0xDA || marker == 0xD9) break;  // start of scan, end of image
    // TEM and the restart markers stand alone: reading a length after them would misplace the next
    // segment.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (pos + 2 > size) return MetadataResult::kCorrupt;
    const std::size_t length = LoadBE16(data + pos);
    // The stored length counts its own two bytes, so less than 2 is impossible and the payload is
    // length - 2.
    if (length < 2 || length > size - pos) return MetadataResult::kCorrupt;
    const std::uint8_t* p = data + pos + 2;
    const std::size_t n = length - 2;
    // The first EXIF segment wins. Other APP1 data, such as XMP, fails the prefix test and is
    // stepped over.
    if (marker == 0xE1 && !exifSeen && n >= 6 && std::memcmp(p, kExifPrefix, 6) == 0) {
      out->exif.assign(p + 6, p + n);
      exifSeen = true;
    } else if (marker == 0xE2 && n >= kIccHeader && std::memcmp(p, kIccPrefix, 12) == 0) {
      // Both are single bytes, so number is at most 255 and stays inside chunk[256]. Chunks must
      // agree on the total, and a repeated number is corrupt.
      const int number = p[12], total = p[13];
      if (number < 1 || total < 1 || number > total || (count && total != count) || chunk[number])
        return MetadataResult::kCorrupt;
      count = total;
      chunk[number] = p + kIccHeader;
      chunkSize[number] = n - kIccHeader;
    }
    pos += length;
  }
  if (count) {
    std::size_t bytes = 0;
    for (int i = 1; i <= count; ++i) {
      // A gap in the numbering fails the whole read, as the joined profile would miss its middle
      // or end.
      if (!chunk[i]) return MetadataResult::kCorrupt;
      bytes += chunkSize[i];
    }
    out->icc.reserve(bytes);
    for (int i = 1; i <= count; ++i) out->icc.insert(out->icc.end(), chunk[i], chunk[i] + chunkSize[i]);
  }
  return MetadataResult::kOk;
}

// Steps through the chunks behind the 8-byte signature; each takes 12 bytes besides its data:
// length, type and CRC.
MetadataResult ReadPng(const std::uint8_t* data, std::size_t size, Metadata* out) {
  std::size_t pos = 8;
  bool beforeData = true;
  while (pos + 12 <= size) {
    const std::size_t length = LoadBE32(data + pos);
    const std::uint8_t* type = data + pos + 4;
    // A chunk running past the end is corrupt until an IDAT chunk has been passed whole. After
    // that the walk just stops, and what was found so far is returned.
    if (length > size - pos - 12) return beforeData ? MetadataResult::kCorrupt : MetadataResult::kOk;
    const std::uint8_t* p = data + pos + 8;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "IDAT", 4) == 0) beforeData = false;
    // The profile must precede the image data, so an iCCP chunk after IDAT is ignored, as is
    // another one once a profile was read.
    if (std::memcmp(type, "iCCP", 4) == 0 && beforeData && out->icc.empty()) {
      // Profile name (1-79 bytes), its zero, compression method 0, zlib stream.
      std::size_t name = 0;
      while (name < length && name < 80 && p[name] != 0) ++name;
      // The name's zero and the method byte must both lie within the chunk. For the name "ICC",
      // p[3] is the zero, p[4] the method, and the zlib stream starts at p + 5.
      if (name < 1 || name >= 80 || name + 2 > length || p[name + 1] != 0) return MetadataResult::kCorrupt;
      const MetadataResult r = BackendPngProfile(data, size, p + name + 2, length - name - 2, &out->icc);
      if (r != MetadataResult::kOk) return r;
    } else if (std::memcmp(type, "eXIf", 4) == 0 && out->exif.empty()) {
      TakeExif(p, length, &out->exif);
    }
    pos += length + 12;
  }
  return MetadataResult::kOk;
}

MetadataResult ReadWebp(const std::uint8_t* data, std::size_t size, Metadata* out) {
  if (size < 12) return MetadataResult::kCorrupt;
  // The RIFF size counts from byte 8; chunks are padded to even sizes.
  const std::size_t end = std::min<std::size_t>(size, std::size_t{LoadLE32(data + 4)} + 8);
  std::size_t pos = 12;
  while (pos + 8 <= end) {
    // The length leaves out the 8-byte chunk header and the padding byte: a chunk of 5 bytes moves
    // pos by 8 + 5 + 1 = 14.
    const std::size_t length = LoadLE32(data + pos + 4);
    if (length > end - pos - 8) return MetadataResult::kCorrupt;
    const std::uint8_t* p = data + pos + 8;
    if (std::memcmp(data + pos, "ICCP", 4) == 0 && out->icc.empty())
      out->icc.assign(p, p + length);
    else if (std::memcmp(data + pos, "EXIF", 4) == 0 && out->exif.empty())
      TakeExif(p, length, &out->exif);
    pos += 8 + length + (length & 1);
  }
  return MetadataResult::kOk;
}

// The TIFF structure's byte order and the offset of directory `index`; 0 when unreadable.
struct TiffReader {
  const std::uint8_t* data;
  std::size_t size;
  // Directory sets this from the file's first two bytes, so it has to run before U16, U32 or
  // OrientationValue is used from outside. U16 and U32 check no bounds; their callers do.
  bool little = true;

  std::uint32_t U16(std::size_t at) const { return little ? LoadLE16(data + at) : LoadBE16(data + at); }
  std::uint32_t U32(std::size_t at) const { return little ? LoadLE32(data + at) : LoadBE32(data + at); }

  // Follows the chain of directory links from the header, index 0 being the first. A link of 0
  // ends the chain and gives 0, as does an offset inside the 8-byte header.
  std::size_t Directory(int index) {
    if (size < 8) return 0;
    if (data[0] == 'I' && data[1] == 'I')
      little = true;
    else if (data[0] == 'M' && data[1] == 'M')
      little = false;
    else
      return 0;
    if (U16(2) != 42) return 0;
    std::size_t at = U32(4);
    // The step limit ends the walk when links form a loop.
    for (int i = 0; i < kMaxDirectories; ++i) {
      if (at < 8 || at > size - 2) return 0;
      const std::size_t entries = U16(at);
      // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link, so one entry needs 18
      // bytes. Passing this test lets OrientationValue read the entries without further bounds
      // checks.
      if (entries * 12 + 6 > size - at) return 0;
      if (i == index) return at;
      at = U32(at + 2 + entries * 12);
    }
    return 0;
  }

  // Offset of the value of the SHORT orientation entry of the directory at `dir`; 0 when absent.
  std::size_t OrientationValue(std::size_t dir) const {
    const std::size_t entries = U16(dir);
    for (std::size_t e = 0; e < entries; ++e) {
      const std::size_t at = dir + 2 + e * 12;
      // Tag 0x0112, type 3 (SHORT), count 1. One SHORT fits the entry's 4-byte value field, so the
      // value sits at at + 8 itself and not behind an offset.
      if (U16(at) == 0x0112 && U16(at + 2) == 3 && U32(at + 4) == 1) return at + 8;
    }
    return 0;
  }
};

// The CRC of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320).
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// Writes one chunk whose data is head followed by body, sparing the caller from joining them. The
// CRC covers the type and the data but not the length field.
bool AppendChunk(ByteBuffer* b, const char* type, const std::uint8_t* head, std::size_t headSize,
                 const std::uint8_t* body, std::size_t bodySize) {
  if (headSize + bodySize > 0x7FFFFFFFu) return false;
  std::uint8_t length[4], crc[4];
  StoreBE32(length, static_cast<std::uint32_t>(headSize + bodySize));
  std::uint32_t c = Crc32(reinterpret_cast<const std::uint8_t*>(type), 4);
  c = Crc32(head, headSize, c);
  c = Crc32(body, bodySize, c);
  StoreBE32(crc, c ^ 0xFFFFFFFFu);
  return b->Append(length, 4) && b->Append(type, 4) && b->Append(head, headSize) && b->Append(body, bodySize) &&
         b->Append(crc, 4);
}

// Builds a new file from the header, the added chunks and the rest of the old one. The block is
// replaced only at the end, so d stays valid while copying and a failure leaves the block as it
// was.
EncodeResult EmbedPng(const EncodeSettings& s, EncodedBlock* block) {
  const std::uint8_t* d = block->data();
  constexpr std::size_t kAfterHeader = 8 + 8 + 13 + 4;  // signature, IHDR
  if (block->size() < kAfterHeader) return EncodeResult::kFailed;
  ByteBuffer b;
  if (!b.Append(d, kAfterHeader)) return EncodeResult::kFailed;
  if (s.iccSize) {
    std::vector<std::uint8_t> compressed;
    const EncodeResult r = BackendCompress(s.icc, s.iccSize, &compressed);
    if (r != EncodeResult::kOk) return r;
    static constexpr std::uint8_t kName[] = {'I', 'C', 'C', 0, 0};  // name, its zero, method 0
    if (!AppendChunk(&b, "iCCP", kName, sizeof(kName), compressed.data(), compressed.size()))
      return EncodeResult::kFailed;
  }
  if (s.exifSize && !AppendChunk(&b, "eXIf", nullptr, 0, s.exif, s.exifSize)) return EncodeResult::kFailed;
  // The new chunks thus stand directly behind IHDR, which keeps iCCP ahead of PLTE and IDAT as PNG
  // demands.
  if (!b.Append(d + kAfterHeader, block->size() - kAfterHeader)) return EncodeResult::kFailed;
  b.MoveTo(block);
  return EncodeResult::kOk;
}

// The length field counts itself but not the marker. headSize + bodySize must not exceed
// kMaxSegment, or the two length bytes would lose the upper bits; EmbedJpeg checks this.
bool AppendSegment(ByteBuffer* b, std::uint8_t marker, const std::uint8_t* head, std::size_t headSize,
                   const std::uint8_t* body, std::size_t bodySize) {
  const std::size_t length = 2 + headSize + bodySize;
  const std::uint8_t start[4] = {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length)};
  return b->Append(start, 4) && b->Append(head, headSize) && b->Append(body, bodySize);
}

EncodeResult EmbedJpeg(const EncodeSettings& s, EncodedBlock* block) {
  const std::uint8_t* d = block->data();
  const std::size_t size = block->size();
  if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return EncodeResult::kFailed;
  // After the start of image and the JFIF segment, if any.
  std::size_t at = 2;
  // The APP0 length at offset 4 counts from there: a length of 16 puts the insertion point at 4 +
  // 16 = 20. JFIF wants its segment directly after the start of image, so the new ones go behind
  // it.
  if (size >= 6 && d[2] == 0xFF && d[3] == 0xE0) at = 4 + LoadBE16(d + 4);
  if (at > size) return EncodeResult::kFailed;
  const std::size_t iccChunk = kMaxSegment - kIccHeader;
  // Rounds up, with 65519 profile bytes per segment: 100000 bytes make 2 chunks, of 65519 and
  // 34481 bytes. An empty profile makes none.
  const std::size_t chunks = (s.iccSize + iccChunk - 1) / iccChunk;
  // The EXIF body fits one segment; a profile at most 255.
  if (s.exifSize > kMaxSegment - 6 || chunks > 255) return EncodeResult::kFailed;
  ByteBuffer b;
  if (!b.Append(d, at)) return EncodeResult::kFailed;
  if (s.exifSize && !AppendSegment(&b, 0xE1, kExifPrefix, 6, s.exif, s.exifSize)) return EncodeResult::kFailed;
  for (std::size_t i = 0; i < chunks; ++i) {
    std::uint8_t head[kIccHeader];
    std::memcpy(head, kIccPrefix, 12);
    // Chunk numbers start at 1, as ReadJpeg expects, and the limit of 255 lets number and count
    // fit a byte each.
    head[12] = static_cast<std::uint8_t>(i + 1);
    head[13] = static_cast<std::uint8_t>(chunks);
    const std::size_t offset = i * iccChunk;
    const std::size_t n = s.iccSize - offset < iccChunk ? s.iccSize - offset : iccChunk;
    if (!AppendSegment(&b, 0xE2, head, kIccHeader, s.icc + offset, n)) return EncodeResult::kFailed;
  }
  if (!b.Append(d + at, size - at)) return EncodeResult::kFailed;
  b.MoveTo(block);
  return EncodeResult::kOk;
}

}  // namespace

// Reads into a local result, so out is untouched on failure. Kinds without a reader give kOk with
// empty metadata. frame matters only for TIFF, where it picks the page and only the profile is
// read.
MetadataResult ReadMetadata(const std::uint8_t* data, std::size_t size, int frame, Metadata* out, FileKind kind) {
  if (!data || !out || size == 0) return MetadataResult::kCorrupt;
  if (kind == FileKind::kSniff) kind = SniffKind(data, size);
  Metadata result;
  MetadataResult r = MetadataResult::kOk;
  switch (kind) {
    case FileKind::kJpeg:
      r = ReadJpeg(data, size, &result);
      break;
    case FileKind::kPng:
      r = ReadPng(data, size, &result);
      break;
    case FileKind::kWebp:
      r = ReadWebp(data, size, &result);
      break;
    case FileKind::kTiff:
      r = BackendTiffProfile(data, size, frame, &result.icc);
      break;
    default:
      break;  // BMP and GIF hold neither
  }
  if (r == MetadataResult::kOk) *out = static_cast<Metadata&&>(result);
  return r;
}

// Falls back to 1, the upright orientation, when the data is null or unreadable, the entry is
// absent, or its value lies outside 1 to 8.
int OrientationOfTiffStructure(const std::uint8_t* data, std::size_t size, int directory) {
  if (!data) return 1;
  TiffReader t{data, size};
  const std::size_t dir = t.Directory(directory);
  const std::size_t value = dir ? t.OrientationValue(dir) : 0;
  const std::uint32_t v = value ? t.U16(value) : 1;
  return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
}

// Overwrites the orientation of the first directory with 1 in place, in the structure's own byte
// order, so no offset or size changes. Returns false, with the bytes unchanged, when there is no
// such entry.
bool ResetOrientation(std::vector<std::uint8_t>* exif) {
  TiffReader t{exif->data(), exif->size()};
  const std::size_t dir = t.Directory(0);
  const std::size_t value = dir ? t.OrientationValue(dir) : 0;
  if (!value) return false;
  (*exif)[value] = t.little ? 1 : 0;
  (*exif)[value + 1] = t.little ? 0 : 1;
  return true;
}

// Works on a block that is already encoded. Formats other than JPEG and PNG give kUnsupported and
// leave the block alone.
EncodeResult EmbedMetadata(const EncodeSettings& settings, EncodedBlock* block) {
  if (settings.encoder == Encoder::kJpeg) return EmbedJpeg(settings, block);
  if (settings.encoder == Encoder::kPng) return EmbedPng(settings, block);
  return EncodeResult::kUnsupported;
}

}  // namespace iu::store::codec
