// The BMP reader on hand-built files of every header, depth and compression
// it takes (each checked pixel by pixel against the picture it was built
// from), the files it must refuse, and the layout the writer produces.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "../file_support.h"
#include "store/codec/codec.h"

namespace iu::store::codec {
namespace {

using test::Bytes;

// Stores a 16-bit value low byte first, as BMP fields are, over bytes the buffer already holds. It
// does not grow the buffer, so `at + 1` must be inside it.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The bytes promote to int, so the fourth is widened to unsigned before its shift; as an int, a
// byte of 0x80 or more would be shifted into the sign bit.
std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// What to build: header size (12 core, 16 ... 64 OS/2 2.x, 40, 52, 56, 108,
// 124), bit count, compression, masks (after a 40-byte header, else inside),
// palette entries, and the pixel data as file rows (bottom row first unless
// top-down) or, for RLE, the compressed stream.
struct FileLayout {
  std::uint32_t headerSize = 40;
  int bits = 24;
  // 0 is uncompressed, 1 RLE8, 2 RLE4, 3 bit fields, and 6 bit fields with an alpha mask.
  std::uint32_t compression = 0;
  bool topDown = false;
  // In the order red, green, blue, alpha; a three-entry list means the file has no alpha mask.
  std::vector<std::uint32_t> masks;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  // Pixels per metre, written for both axes, but dropped when the header is shorter than 32 bytes.
  std::int32_t ppm = 0;
};

// Lays out file header, info header, masks, palette and pixels in that order, with no gaps. It
// checks nothing, so a caller can combine fields that do not belong together; `rows` is positive,
// and `topDown` decides the sign stored.
Bytes Build(const FileLayout& s, std::int32_t width, std::int32_t rows, const Bytes& pixels) {
  const bool core = s.headerSize == 12;
  const std::size_t entry = core ? 3 : 4;
  // Masks lengthen the file only after a 40-byte header. In a larger header they lie within its
  // own size, and counting them again would move the palette and the pixels.
  const std::size_t maskBytes = s.headerSize == 40 ? s.masks.size() * 4 : 0;
  // For example, 16 bits with three masks gives 14 + 40 + 12 = 66, and a core header with 16
  // colours gives 14 + 12 + 16 * 3 = 74.
  const std::size_t offBits = 14 + s.headerSize + maskBytes + s.palette.size() * entry;
  // Zero-filled, so a field that is not written below, such as the image size at 34, reads as 0.
  Bytes f(offBits, 0);
  f[0] = 'B', f[1] = 'M';
  Put32(f, 10, static_cast<std::uint32_t>(offBits));
  Put32(f, 14, s.headerSize);
  // The core header stores width and height as 16-bit fields, so the plane and bit counts sit four
  // bytes earlier than in the other headers.
  if (core) {
    Put16(f, 18, static_cast<std::uint32_t>(width));
    Put16(f, 20, static_cast<std::uint32_t>(rows));
    Put16(f, 22, 1);
    Put16(f, 24, static_cast<std::uint32_t>(s.bits));
  } else {
    Put32(f, 18, static_cast<std::uint32_t>(width));
    // A negative height marks a file whose first row is the top one.
    Put32(f, 22, static_cast<std::uint32_t>(s.topDown ? -rows : rows));
    Put16(f, 26, 1);
    Put16(f, 28, static_cast<std::uint32_t>(s.bits));
    // Each optional field is written only if the header reaches past it. This one takes header
    // bytes 16 to 19, so it needs 20; with a 16-byte header and no palette the buffer ends at 30
    // and the write would fall outside it.
    if (s.headerSize >= 20) Put32(f, 30, s.compression);
    if (s.headerSize >= 32)
      Put32(f, 38, static_cast<std::uint32_t>(s.ppm)), Put32(f, 42, static_cast<std::uint32_t>(s.ppm));
    // The reader gets the palette length from here. A core header has no such field.
    if (s.headerSize >= 36) Put32(f, 46, static_cast<std::uint32_t>(s.palette.size()));
    for (std::size_t i = 0; i < s.masks.size(); ++i)
      Put32(f, 54 + i * 4, s.masks[i]);  // after a 40-byte header, or inside a larger one
  }
  // Entries are stored blue, green, red. With 4-byte entries the last byte stays 0; with the
  // 3-byte entries of a core header the next colour follows at once.
  for (std::size_t i = 0; i < s.palette.size(); ++i) {
    const std::size_t at = 14 + s.headerSize + maskBytes + i * entry;
    f[at] = static_cast<std::uint8_t>(s.palette[i]);
    f[at + 1] = static_cast<std::uint8_t>(s.palette[i] >> 8);
    f[at + 2] = static_cast<std::uint8_t>(s.palette[i] >> 16);
  }
  f.insert(f.end(), pixels.begin(), pixels.end());
  // The total size is known only once the pixels are appended.
  Put32(f, 2, static_cast<std::uint32_t>(f.size()));
  return f;
}

// File rows from a function giving the bytes of picture row y (top first),
// padded to whole 32-bit words, in the layout's row order.
Bytes Rows(const FileLayout& s, std::int32_t width, std::int32_t rows, const std::function<Bytes(int)>& row) {
  // Row bytes rounded up to a multiple of 4: 7 pixels at 24 bits are 168 bits, (168 + 31) / 32 = 6
  // words, so 24 bytes of which 21 hold pixels.
  const std::size_t stride = ((static_cast<std::size_t>(width) * s.bits + 31) / 32) * 4;
  Bytes out;
  for (int i = 0; i < rows; ++i) {
    // With 3 rows stored bottom-up, file row 0 asks for picture row 2. The row functions therefore
    // never need to know the storage order.
    Bytes r = row(s.topDown ? i : rows - 1 - i);
    r.resize(stride, 0);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Packs indices MSB first at `bits` per pixel.
Bytes Packed(const std::vector<int>& indices, int bits) {
  // Rounded up to whole bytes: nine 1-bit indices take two. Rows adds the padding to 32 bits.
  Bytes out((indices.size() * bits + 7) / 8, 0);
  for (std::size_t x = 0; x < indices.size(); ++x) {
    const std::size_t bit = x * bits;
    // At 4 bits, pixel 0 is shifted by 8 - 4 - 0 = 4 into the high nibble and pixel 1 by 8 - 4 - 4
    // = 0 into the low one. An index must fit in `bits`, or it would spill into its neighbour.
    out[bit / 8] |= static_cast<std::uint8_t>(indices[x] << (8 - bits - bit % 8));
  }
  return out;
}

// Drops whatever the top byte of `rgb` held, so a raw 32-bit file value can be passed where the
// picture is expected to be opaque.
std::uint32_t Bgra(std::uint32_t rgb, std::uint32_t alpha = 255) {
  return (rgb & 0xFFFFFF) | (alpha << 24);
}

// `row` produces what the file stores and `expected` what the decoder must return. Both derive
// from the same picture function, so a change to one needs the matching change to the other.
struct Case {
  const char* name;
  FileLayout layout;
  int width, rows;
  std::function<Bytes(int)> row;                    // file bytes of picture row y
  std::function<std::uint32_t(int, int)> expected;  // BGRA of picture (x, y)
};

// The lambdas are called after this function has returned, so they capture palettes and helpers by
// value; a reference capture would dangle.
std::vector<Case> Cases() {
  const std::vector<std::uint32_t> two = {0x1E140A, 0x6496C8};
  std::vector<std::uint32_t> sixteen, all;
  // No channel carries into the next: entry 15 is 0xE1A569. Apart from entry 0 the channels
  // differ, so swapped colours show up.
  for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back(i * 0x0F0B07);
  // Red rises, green falls and blue wraps: entry 100 is red 100, green 155, blue 300 & 255 = 44.
  for (std::uint32_t i = 0; i < 256; ++i) all.push_back((i << 16) | ((255 - i) << 8) | (i * 3 & 255));
  auto indexRow = [](int width, int bits, std::function<int(int, int)> index) {
    return [=](int y) {
      std::vector<int> v;
      for (int x = 0; x < width; ++x) v.push_back(index(x, y));
      return Packed(v, bits);
    };
  };
  // Scales 0..31 to 0..255, rounded to nearest. Repeating the high bits instead would not always
  // agree: 3 gives (765 + 15) / 31 = 25 here, but 24 by repetition.
  auto scale5 = [](std::uint32_t v) { return (v * 255 + 15) / 31; };
  auto scale6 = [](std::uint32_t v) { return (v * 255 + 31) / 63; };
  auto value16 = [](int x, int y) { return static_cast<std::uint32_t>((x * 2897 + y * 7919) & 0xFFFF); };
  // The top byte is nonzero at most positions, 0x01 at (1, 0) and 0x0B at (0, 1), so the same
  // values test both files that use the fourth byte as alpha and files that must ignore it.
  auto value32 = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x01030507u + y * 0x0B0D1113u); };
  // Blue, green and red from the low byte up, with the top byte 0. Blue stays within its byte for
  // x up to 6 and green for y up to 4, which bounds the picture sizes that may use it.
  auto rgb24 = [](int x, int y) {
    return static_cast<std::uint32_t>((x * 40) | ((y * 60) << 8) | ((x * y * 9 & 255) << 16));
  };
  auto row24 = [=](int width) {
    return [=](int y) {
      Bytes r;
      for (int x = 0; x < width; ++x) {
        const std::uint32_t v = rgb24(x, y);
        r.push_back(static_cast<std::uint8_t>(v)), r.push_back(static_cast<std::uint8_t>(v >> 8)),
            r.push_back(static_cast<std::uint8_t>(v >> 16));
      }
      return r;
    };
  };
  auto row16 = [=](int width) {
    return [=](int y) {
      Bytes r;
      for (int x = 0; x < width; ++x)
        r.push_back(static_cast<std::uint8_t>(value16(x, y))),
            r.push_back(static_cast<std::uint8_t>(value16(x, y) >> 8));
      return r;
    };
  };
  auto row32 = [=](int width, std::function<std::uint32_t(int, int)> value) {
    return [=](int y) {
      Bytes r(static_cast<std::size_t>(width) * 4);
      for (int x = 0; x < width; ++x) Put32(r, static_cast<std::size_t>(x) * 4, value(x, y));
      return r;
    };
  };
  std::vector<Case> c;
  // Nine pixels put the last index into the top bit of a second byte.
  c.push_back({"1 bit",
               {40, 1, 0, false, {}, two},
               9,
               3,
               indexRow(9, 1, [](int x, int y) { return (x + y) & 1; }),
               [=](int x, int y) { return Bgra(two[(x + y) & 1]); }});
  // An odd width leaves the last index alone in the high nibble of its byte.
  c.push_back({"4 bits",
               {40, 4, 0, false, {}, sixteen},
               5,
               3,
               indexRow(5, 4, [](int x, int y) { return (x * 3 + y) & 15; }),
               [=](int x, int y) { return Bgra(sixteen[(x * 3 + y) & 15]); }});
  c.push_back({"8 bits",
               {40, 8, 0, false, {}, all},
               3,
               4,
               indexRow(3, 8, [](int x, int y) { return x * 50 + y; }),
               [=](int x, int y) { return Bgra(all[x * 50 + y]); }});
  // Indices beyond a short colour table are black.
  c.push_back({"8 bits, 2 colours",
               {40, 8, 0, false, {}, two},
               4,
               2,
               indexRow(4, 8, [](int x, int) { return x; }),
               [=](int x, int) { return x < 2 ? Bgra(two[x]) : Bgra(0); }});
  // No masks are stored, so the reader must apply the default 5-5-5 layout and return opaque
  // pixels. Pixel (1, 0) is 0x0B51: blue 17, green 26 and red 2 become 140, 214 and 16.
  c.push_back({"16 bits 5-5-5", {40, 16, 0, false}, 5, 3, row16(5), [=](int x, int y) {
                 const std::uint32_t v = value16(x, y);
                 return Bgra(scale5(v & 31) | (scale5((v >> 5) & 31) << 8) | (scale5((v >> 10) & 31) << 16));
               }});
  // The three masks follow the 40-byte header, so the pixels start at 66.
  c.push_back(
      {"16 bits 5-6-5 bit fields", {40, 16, 3, false, {0xF800, 0x07E0, 0x001F}}, 5, 3, row16(5), [=](int x, int y) {
         const std::uint32_t v = value16(x, y);
         return Bgra(scale5(v & 31) | (scale6((v >> 5) & 63) << 8) | (scale5(v >> 11) << 16));
       }});
  c.push_back({"16 bits 4-4-4-4 alpha bit fields",
               {40, 16, 6, false, {0x0F00, 0x00F0, 0x000F, 0xF000}},
               5,
               3,
               row16(5),
               [=](int x, int y) {
                 const std::uint32_t v = value16(x, y);
                 // 17 is exactly 255 / 15, so no rounding is needed: 0x0B51 becomes alpha 0, red
                 // 0xBB, green 0x55, blue 0x11.
                 auto s4 = [](std::uint32_t n) { return (n & 15) * 17; };
                 return Bgra(s4(v) | (s4(v >> 4) << 8) | (s4(v >> 8) << 16), s4(v >> 12));
               }});
  c.push_back({"24 bits", {40, 24}, 7, 3, row24(7), [=](int x, int y) { return Bgra(rgb24(x, y)); }});
  // Same picture as the case before; just the sign of the height and the order of the file rows
  // change.
  c.push_back({"24 bits top-down", {40, 24, 0, true}, 7, 3, row24(7), [=](int x, int y) { return Bgra(rgb24(x, y)); }});
  c.push_back({"24 bits, OS/2 2.x header", {64, 24}, 3, 2, row24(3), [=](int x, int y) { return Bgra(rgb24(x, y)); }});
  // This header ends right after the bit count, so compression, resolution and colour count are
  // absent and the pixels start at 30.
  c.push_back(
      {"24 bits, short OS/2 2.x header", {16, 24}, 3, 2, row24(3), [=](int x, int y) { return Bgra(rgb24(x, y)); }});
  // The core header cannot state a colour count, and this table holds 16 entries rather than the
  // 256 that 8 bits allow. Only the pixel offset, 74, shows where it ends; the indices reach 11.
  c.push_back({"8 bits, OS/2 1.x core header",
               {12, 8, 0, false, {}, sixteen},
               6,
               2,
               indexRow(6, 8, [](int x, int y) { return x + y * 6; }),
               [=](int x, int y) { return Bgra(sixteen[x + y * 6]); }});
  // The fourth byte of BI_RGB 32 is alpha unless it is zero everywhere.
  c.push_back({"32 bits, fourth byte unused",
               {40, 32},
               4,
               3,
               row32(4, [=](int x, int y) { return rgb24(x, y); }),
               [=](int x, int y) { return Bgra(rgb24(x, y)); }});
  // Pixel (0, 0) has alpha 0 but others do not, so the fourth byte counts as alpha for the whole
  // picture, including that pixel.
  c.push_back(
      {"32 bits, fourth byte alpha", {40, 32}, 4, 3, row32(4, value32), [=](int x, int y) { return value32(x, y); }});
  c.push_back({"32 bits V5, alpha mask",
               {124, 32, 3, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
               4,
               3,
               row32(4, value32),
               [=](int x, int y) { return value32(x, y); }});
  // With an alpha mask, alpha 0 everywhere is a transparent picture.
  c.push_back({"32 bits V5, alpha mask, all transparent",
               {124, 32, 3, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
               2,
               2,
               row32(2, [](int x, int y) { return static_cast<std::uint32_t>(x * 70 + y); }),
               [](int x, int y) { return static_cast<std::uint32_t>(x * 70 + y); }});
  // The fourth byte holds nonzero values that no mask covers, so it must be ignored and not
  // guessed to be alpha.
  c.push_back({"32 bits, bit fields after the header, no alpha",
               {40, 32, 3, false, {0xFF0000, 0xFF00, 0xFF}},
               4,
               3,
               row32(4, value32),
               [=](int x, int y) { return Bgra(value32(x, y)); }});
  // An alpha mask of 0 means no alpha. Red and blue trade places: 0x01030507 at (1, 0) must come
  // out as 0xFF070503.
  c.push_back({"32 bits V4, red in the low byte",
               {108, 32, 3, false, {0xFF, 0xFF00, 0xFF0000, 0}},
               4,
               3,
               row32(4, value32),
               [=](int x, int y) {
                 const std::uint32_t v = value32(x, y);
                 return Bgra(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
               }});
  // All four channels are away from their usual bytes: 0x01030507 at (1, 0) must come out as
  // 0x07010305.
  c.push_back({"32 bits V3 (56), masks in the header",
               {56, 32, 3, false, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}},
               3,
               2,
               row32(3, value32),
               [=](int x, int y) {
                 const std::uint32_t v = value32(x, y);
                 return ((v >> 8) & 0xFFFFFF) | ((v & 0xFF) << 24);
               }});
  return c;
}

class BmpReader : public ::testing::TestWithParam<int> {};

// Checks the description first, then decodes to both output depths and compares each pixel. The
// ASSERTs leave just this helper, so a caller's loop goes on to its next case.
void CheckDecodes(const Bytes& file, int width, int rows, int bits,
                  const std::function<std::uint32_t(int, int)>& expected) {
  FileInfo info;
  ASSERT_TRUE(DescribeFileImage(file.data(), file.size(), &info));
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, rows);
  // The depth reported is that of the file, not the depth a caller later asks to decode to.
  EXPECT_EQ(info.bitsPerPixel, bits);
  for (const int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    Bitmap bitmap;
    ASSERT_TRUE(DecodeFileImage(file.data(), file.size(), depth, &bitmap));
    ASSERT_EQ(bitmap.info().bmiHeader.biWidth, width);
    ASSERT_EQ(bitmap.info().bmiHeader.biHeight, rows);  // bottom-up
    for (int y = 0; y < rows; ++y) {
      // The bitmap is bottom-up even when the file was top-down, so picture row y lies at memory
      // row rows - 1 - y.
      const auto* row =
          static_cast<const std::uint8_t*>(bitmap.bits()) + static_cast<std::size_t>(rows - 1 - y) * bitmap.stride();
      for (int x = 0; x < width; ++x) {
        const std::uint32_t want = expected(x, y);
        std::uint32_t got = row[x * depth / 8] | (row[x * depth / 8 + 1] << 8) | (row[x * depth / 8 + 2] << 16);
        // A 24-bit bitmap has no alpha, so the expected alpha is filled in and the comparison then
        // covers just the colours.
        got |= depth == 32 ? static_cast<std::uint32_t>(row[x * 4 + 3]) << 24 : want & 0xFF000000u;
        ASSERT_EQ(got, want) << "pixel " << x << "," << y;
      }
    }
  }
}

TEST(BmpReader, EveryLayoutDecodesToItsPicture) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = Build(c.layout, c.width, c.rows, Rows(c.layout, c.width, c.rows, c.row));
    test::SaveSeed("bmp", std::string(c.name) + ".bmp", file);
    CheckDecodes(file, c.width, c.rows, c.layout.bits, c.expected);
  }
}

TEST(BmpReader, ResolutionInDotsPerInch) {
  // Dots per inch are ppm * 0.0254 to the nearest whole: 11811 gives 299.9994, so 300, and 1 gives
  // 0. Zero and negative values fall back to 96.
  for (const auto& [ppm, dpi] : {std::pair{0, 96}, {-5, 96}, {3780, 96}, {11811, 300}, {2835, 72}, {1, 0}}) {
    FileLayout s;
    s.ppm = ppm;
    const Bytes file = Build(s, 1, 1, Bytes(4, 0));
    FileInfo info;
    ASSERT_TRUE(DescribeFileImage(file.data(), file.size(), &info));
    EXPECT_EQ(info.dpiX, dpi) << ppm;
    EXPECT_EQ(info.dpiY, dpi) << ppm;
  }
}

// RLE8 and RLE4: runs, literal runs (with their padding byte), deltas, line
// ends, runs past the right edge, and the end marker. Pixels a delta skips
// are black.
TEST(BmpReader, RunLengthEncoded) {
  std::vector<std::uint32_t> palette;
  // The final + 1 keeps every entry away from black; entry 0 is 0x000F10. Filling the skipped
  // pixels with index 0 instead of black would therefore fail.
  for (std::uint32_t i = 0; i < 16; ++i) palette.push_back(0x100000 * i + 0x0101 * (15 - i) + 1);
  // 6 x 4, rows from the bottom: row 0 = run of 3 x index 1, literal 2 3 4 (padded), EOL;
  // row 1 = run of 9 x index 5 (clipped to 6), EOL; row 2 = delta (2, 1) to (2, 3);
  // row 3 = literal 6 7 8 (padded) then EOB.
  const Bytes rle8 = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 9, 5, 0, 0, 0, 2, 2, 1, 0, 3, 6, 7, 8, 0, 0, 1};
  const std::vector<std::vector<int>> indices8 = {// picture rows, top first; -1 black
                                                  {-1, -1, 6, 7, 8, -1},
                                                  {-1, -1, -1, -1, -1, -1},
                                                  {5, 5, 5, 5, 5, 5},
                                                  {1, 1, 1, 2, 3, 4}};
  // RLE4: row 0 = run of 5 alternating nibbles 1,2; EOL; row 1 = literal of 3 nibbles 3 4 5
  // (two bytes), EOB before rows 2 and 3.
  const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1};
  // The stream stops with an end marker after two rows, which is valid: the rest stays black. The
  // literal's three nibbles fill two bytes, already an even count, so no padding byte follows.
  const std::vector<std::vector<int>> indices4 = {
      {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {3, 4, 5, -1, -1, -1}, {1, 2, 1, 2, 1, -1}};
  for (const bool four : {false, true}) {
    SCOPED_TRACE(four ? "RLE4" : "RLE8");
    FileLayout s;
    s.bits = four ? 4 : 8;
    s.compression = four ? 2 : 1;
    s.palette = palette;
    // The streams go to Build directly, since compressed rows have no fixed stride for Rows to pad
    // to.
    const Bytes file = Build(s, 6, 4, four ? rle4 : rle8);
    test::SaveSeed("bmp", four ? "rle4.bmp" : "rle8.bmp", file);
    const auto& indices = four ? indices4 : indices8;
    CheckDecodes(file, 6, 4, s.bits, [&](int x, int y) {
      const int i = indices[y][x];
      return i < 0 ? Bgra(0) : Bgra(palette[i]);
    });
  }
}

// Files that must be refused: every offset, size and combination checked.
TEST(BmpReader, RefusesDamagedAndHostileFiles) {
  FileLayout plain;
  // The base for most changes below: 54 header bytes and three rows of 24, 126 bytes in all.
  const Bytes good = Build(plain, 7, 3, Bytes(24 * 3, 0x40));
  struct Bad {
    const char* name;
    Bytes file;
    // If true, DescribeFileImage must still succeed, because the headers are sound, and just the
    // decoding must fail.
    bool describable;  // only the compressed pixels are damaged
  };
  std::vector<Bad> bad;
  // Applies one change to a copy of `good`, or of `base` if one is given, so no damage carries
  // over to the next entry.
  auto with = [&](const char* name, std::function<void(Bytes&)> change, Bytes base = {}, bool describable = false) {
    Bytes f = base.empty() ? good : base;
    change(f);
    bad.push_back({name, f, describable});
  };
  // The headers are untouched, yet describing must fail too: for uncompressed files, missing pixel
  // bytes are already an error at that stage.
  with("pixels cut short", [](Bytes& f) { f.erase(f.end() - 4, f.end()); });
  with("header larger than the file", [](Bytes& f) { Put32(f, 14, 200); });
  with("unknown header size", [](Bytes& f) { Put32(f, 14, 41); });
  with("header size below 12", [](Bytes& f) { Put32(f, 14, 8); });
  with("width 0", [](Bytes& f) { Put32(f, 18, 0); });
  with("negative width", [](Bytes& f) { Put32(f, 18, static_cast<std::uint32_t>(-7)); });
  with("height 0", [](Bytes& f) { Put32(f, 22, 0); });
  with("height INT_MIN", [](Bytes& f) { Put32(f, 22, 0x80000000u); });
  // 65536 * 32768 is exactly 2^31, one more than a signed 32-bit count can hold.
  with("2^31 pixels", [](Bytes& f) { Put32(f, 18, 65536), Put32(f, 22, 32768); });
  with("2^31 pixels top-down", [](Bytes& f) { Put32(f, 18, 32768), Put32(f, 22, static_cast<std::uint32_t>(-65536)); });
  with("width near 2^31", [](Bytes& f) { Put32(f, 18, 0x7FFFFFFF); });
  with("bit count 2", [](Bytes& f) { Put16(f, 28, 2); });
  with("bit count 0", [](Bytes& f) { Put16(f, 28, 0); });
  with("bit count 64", [](Bytes& f) { Put16(f, 28, 64); });
  with("RLE8 at 24 bits", [](Bytes& f) { Put32(f, 30, 1); });
  with("bit fields at 24 bits", [](Bytes& f) { Put32(f, 30, 3); });
  with("JPEG inside", [](Bytes& f) { Put32(f, 30, 4); });
  // Adding the 72 pixel bytes to this offset passes 2^31 - 1, so a bounds check done in signed
  // 32-bit arithmetic would overflow.
  with("pixel offset beyond the file", [](Bytes& f) { Put32(f, 10, 0x7FFFFFF0); });
  with("pixel offset inside the header", [](Bytes& f) { Put32(f, 10, 20); });
  // Three masks need 12 bytes after the header, and the file ends after 8.
  with("bit fields masks cut off", [](Bytes& f) { Put32(f, 30, 3), Put16(f, 28, 32), f.resize(54 + 8); });
  // In a 64-byte OS/2 header, compression 3 means Huffman coding, not bit fields, so the header
  // size has to be considered along with the code. The base is a 1-bit file, the depth that coding
  // is for.
  with(
      "OS/2 2.x Huffman", [](Bytes& f) { Put32(f, 14, 64), Put32(f, 30, 3); },
      Build(FileLayout{64, 1, 0, false, {}, {0, 0xFFFFFF}}, 8, 1, Bytes(4, 0)));
  FileLayout rle;
  rle.bits = 8, rle.compression = 1, rle.palette = {0x112233, 0x445566};
  // The base stream is valid, two rows with a run of two pixels each; the format does not allow
  // compressed files to be top-down.
  with(
      "RLE8 top-down", [](Bytes& f) { Put32(f, 22, static_cast<std::uint32_t>(-2)); },
      Build(rle, 2, 2, {2, 1, 0, 0, 2, 1, 0, 1}));
  // Removing four bytes leaves one row and its line end. Unlike the short RLE4 picture above, no
  // end marker says that the rest is meant to be empty.
  with(
      "RLE8 ending before its rows", [](Bytes& f) { f.erase(f.end() - 4, f.end()); },
      Build(rle, 2, 2, {2, 1, 0, 0, 2, 1, 0, 1}), true);
  // The literal announces 200 pixels and two bytes follow.
  with(
      "RLE8 literal beyond the data", [](Bytes&) {}, Build(rle, 2, 2, {0, 200, 1, 1}), true);
  // A delta takes two bytes, across and up, and just one is there.
  with(
      "RLE8 delta cut off", [](Bytes&) {}, Build(rle, 2, 2, {0, 2, 1}), true);
  // A colour count of 0 at 8 bits stands for a full table of 256, but the pixels start right after
  // the header at 54.
  FileLayout noPalette;
  noPalette.bits = 8;
  with(
      "8 bits without a colour table", [](Bytes&) {}, Build(noPalette, 4, 1, Bytes(4, 0)));
  with("not BM", [](Bytes& f) { f[1] = 'A'; });
  // Long enough for the 14-byte file header, but it ends within the width field.
  with("shorter than a header", [](Bytes& f) { f.resize(20); });
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    FileInfo info;
    Bitmap bitmap;
    EXPECT_EQ(DescribeFileImage(b.file.data(), b.file.size(), &info), b.describable);
    EXPECT_FALSE(DecodeFileImage(b.file.data(), b.file.size(), 32, &bitmap));
    EXPECT_FALSE(DecodeFileImage(b.file.data(), b.file.size(), 24, &bitmap));
    // A refused file must not leave a section behind in the caller's bitmap.
    EXPECT_EQ(bitmap.section(), nullptr);
  }
}

// --- writer ---

struct Dib {
  // BITMAPINFO itself has room for one colour. `more` must stay directly behind it, so that the
  // two together read as one table of 256.
  BITMAPINFO info{};
  RGBQUAD more[255]{};  // the rest of an 8-bit colour table
  std::vector<std::uint8_t> pixels;
};

// A negative `height` makes a top-down DIB. The colour table is left zeroed for the caller to
// fill.
Dib MakeDib(int width, int height, int bits) {
  Dib d;
  BITMAPINFOHEADER& h = d.info.bmiHeader;
  h.biSize = 40, h.biWidth = width, h.biHeight = height, h.biPlanes = 1, h.biBitCount = static_cast<WORD>(bits);
  // The two resolutions differ, so a writer that swapped the axes would be caught.
  h.biXPelsPerMeter = 11811, h.biYPelsPerMeter = 2835;
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  d.pixels.resize(stride * std::abs(height));
  // The pattern also fills the row padding with nonzero bytes, so copying source rows whole can be
  // told from writing zero padding.
  for (std::size_t i = 0; i < d.pixels.size(); ++i) d.pixels[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return d;
}

// Copies the result out, since `block` ends with this function. It uses EXPECT because an ASSERT
// cannot be used in a function that returns a value.
Bytes Encode(const Dib& d, int bits) {
  Picture p;
  EXPECT_TRUE(PictureFromDib(&d.info, d.pixels.data(), &p));
  EncodedBlock block;
  EXPECT_TRUE(EncodeImage(p, kFormatBmp, bits, 2, &block));
  return Bytes(block.data(), block.data() + block.size());
}

TEST(BmpWriter, TwentyFourBitsAsInfoHeaderBottomUp) {
  for (const int height : {3, -3}) {
    const Dib d = MakeDib(5, height, 24);
    const Bytes f = Encode(d, 24);
    // Five pixels are 15 bytes, padded to 16 per row.
    ASSERT_EQ(f.size(), 54u + 16 * 3);
    EXPECT_EQ(Get32(&f[2]), f.size());
    EXPECT_EQ(Get32(&f[10]), 54u);
    EXPECT_EQ(Get32(&f[14]), 40u);
    EXPECT_EQ(Get32(&f[18]), 5u);
    EXPECT_EQ(Get32(&f[22]), 3u);  // written bottom-up whatever the source
    EXPECT_EQ(f[28], 24);
    EXPECT_EQ(Get32(&f[30]), 0u);
    EXPECT_EQ(Get32(&f[34]), 48u);
    EXPECT_EQ(Get32(&f[38]), 11811u);
    EXPECT_EQ(Get32(&f[42]), 2835u);
    for (int i = 0; i < 3; ++i) {
      // File row i is picture row 2 - i: memory row i bottom-up, 2 - i top-down.
      const int memoryRow = height > 0 ? i : 2 - i;
      // Compares the 15 pixel bytes; the 16th is checked below and must be 0, although the source
      // holds a nonzero byte there.
      EXPECT_EQ(std::memcmp(&f[54 + i * 16], &d.pixels[memoryRow * 16], 15), 0) << i;
      EXPECT_EQ(f[54 + i * 16 + 15], 0) << "padding";
    }
  }
}

TEST(BmpWriter, ThirtyTwoBitsAsV5WithAlphaMask) {
  const Dib d = MakeDib(3, -2, 32);
  const Bytes f = Encode(d, 32);
  ASSERT_EQ(f.size(), 14u + 124 + 24);
  // The masks are part of the 124-byte header, so the pixels follow at 14 + 124 = 138 with nothing
  // between.
  EXPECT_EQ(Get32(&f[10]), 138u);
  EXPECT_EQ(Get32(&f[14]), 124u);
  EXPECT_EQ(f[28], 32);
  EXPECT_EQ(Get32(&f[30]), 3u);  // BI_BITFIELDS
  EXPECT_EQ(Get32(&f[54]), 0x00FF0000u);
  EXPECT_EQ(Get32(&f[58]), 0x0000FF00u);
  EXPECT_EQ(Get32(&f[62]), 0x000000FFu);
  EXPECT_EQ(Get32(&f[66]), 0xFF000000u);
  EXPECT_EQ(Get32(&f[70]), 0x73524742u);  // sRGB
  // The source is top-down, so its second row, at byte 12, is the bottom one and comes first in
  // the file. Comparing all 12 bytes shows that alpha is kept too.
  EXPECT_EQ(std::memcmp(&f[138], &d.pixels[12], 12), 0);
  EXPECT_EQ(std::memcmp(&f[150], &d.pixels[0], 12), 0);
}

TEST(BmpWriter, EightBitsWithTheColourTable) {
  Dib d = MakeDib(5, 2, 8);
  for (int i = 0; i < 256; ++i) {
    // Entry 0 is the one inside BITMAPINFO; entry i from 1 on is `more[i - 1]`.
    RGBQUAD& c = i == 0 ? d.info.bmiColors[0] : d.more[i - 1];
    // The reserved byte is set to 255 on purpose: the file must hold 0 there, as the comparison
    // with i * 0x010101 below requires.
    c.rgbBlue = c.rgbGreen = c.rgbRed = static_cast<BYTE>(i), c.rgbReserved = 255;
  }
  d.info.bmiHeader.biClrUsed = 256;
  const Bytes f = Encode(d, 8);
  // 1024 bytes of colour table, then two rows of 5 pixels padded to 8.
  ASSERT_EQ(f.size(), 54u + 1024 + 16);
  EXPECT_EQ(Get32(&f[10]), 54u + 1024);
  EXPECT_EQ(Get32(&f[46]), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Get32(&f[54 + i * 4]), static_cast<std::uint32_t>(i * 0x010101)) << i;
  EXPECT_EQ(std::memcmp(&f[54 + 1024], &d.pixels[0], 5), 0);
  // 8 bits only from an 8-bit picture, and an 8-bit picture only as BMP.
  Picture p;
  ASSERT_TRUE(PictureFromDib(&d.info, d.pixels.data(), &p));
  EncodedBlock block;
  EXPECT_FALSE(EncodeImage(p, kFormatBmp, 24, 2, &block));
  EXPECT_FALSE(EncodeImage(p, kFormatPng, 8, 2, &block));
  const Dib rgb = MakeDib(5, 2, 24);
  // `p` now describes the 24-bit picture, for the opposite mismatch: asking for 8 bits from a
  // picture without a colour table.
  ASSERT_TRUE(PictureFromDib(&rgb.info, rgb.pixels.data(), &p));
  EXPECT_FALSE(EncodeImage(p, kFormatBmp, 8, 2, &block));
}

}  // namespace
}  // namespace iu::store::codec
