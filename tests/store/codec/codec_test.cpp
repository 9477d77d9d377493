// The codec layer's table and limits: quality factor mappings on every
// input, sniffing, the picture limit, DIB descriptions and encoder refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../file_support.h"
#include "store/codec/codec.h"
#include "store/codec/codec_p.h"

namespace iu::store::codec {
namespace {

TEST(QualityFactor, MappingsOnEveryInput) {
  EXPECT_EQ(LossyQualityOf(2), 100);
  EXPECT_EQ(LossyQualityOf(128), 51);
  EXPECT_EQ(LossyQualityOf(255), 1);
  EXPECT_EQ(ZlibLevelOf(2), 1);
  EXPECT_EQ(ZlibLevelOf(128), 4);
  EXPECT_EQ(ZlibLevelOf(255), 9);
  for (int f = -1000; f <= 1000; ++f) {
    const int clamped = f < 2 ? 2 : (f > 255 ? 255 : f);
    EXPECT_EQ(LossyQualityOf(f), std::max(1, 100 - ((clamped - 2) * 99) / 253)) << f;
    EXPECT_EQ(ZlibLevelOf(f), 1 + ((clamped - 2) * 8) / 253) << f;
    if (f > -1000) {
      EXPECT_LE(LossyQualityOf(f), LossyQualityOf(f - 1));
      EXPECT_GE(ZlibLevelOf(f), ZlibLevelOf(f - 1));
    }
  }
}

TEST(Sniff, KindsFromFirstBytes) {
  struct {
    const char* bytes;
    std::size_t size;
    FileKind kind;
  } cases[] = {
      {"BM", 2, FileKind::kBmp},
      {"\x89PNG\r\n\x1a\n", 8, FileKind::kPng},
      {"\x89PNG\r\n\x1a", 7, FileKind::kOther},
      {"\xFF\xD8\xFF\xE0", 4, FileKind::kJpeg},
      {"GIF89a", 6, FileKind::kGif},
      {"GIF88a", 6, FileKind::kOther},
      {"II*\0", 4, FileKind::kTiff},
      {"MM\0*", 4, FileKind::kTiff},
      {"RIFF\0\0\0\0WEBP", 12, FileKind::kWebp},
      {"RIFF\0\0\0\0WAVE", 12, FileKind::kOther},
      {"", 0, FileKind::kOther},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SniffKind(reinterpret_cast<const std::uint8_t*>(c.bytes), c.size), c.kind) << c.bytes;
}

// The picture limit is enforced by describing and decoding alike, for every
// decoder; the test lowers it around a 7 x 5 picture.
TEST(PixelLimit, RefusesPicturesBeyondIt) {
  for (const char* name :
       {"rgb24.png", "dpi300.jpg", "rgba_lzw.tif", "rgb.gif", "rgba.webp", "rgb24_v3.bmp", "rle8.bmp"}) {
    SCOPED_TRACE(name);
    test::Bytes file;
    ASSERT_TRUE(test::ReadAll(test::DataPath(std::string("files/") + name), &file));
    FileInfo info;
    Bitmap bitmap;
    const bool system = test::kWindows && std::string(name).find(".webp") != std::string::npos;
    if (system && !DescribeFileImage(file.data(), file.size(), &info)) continue;
    SetPixelLimitForTesting(34);
    EXPECT_FALSE(DescribeFileImage(file.data(), file.size(), &info));
    EXPECT_FALSE(DecodeFileImage(file.data(), file.size(), 32, &bitmap));
    SetPixelLimitForTesting(35);
    EXPECT_TRUE(DescribeFileImage(file.data(), file.size(), &info));
    EXPECT_TRUE(DecodeFileImage(file.data(), file.size(), 32, &bitmap));
    SetPixelLimitForTesting(0);
  }
}

// The declared-size check that guards system decoders: every committed
// picture passes, every must-fail file claiming a huge size is stopped.
TEST(DeclaredSize, StopsHugeHeadersOnly) {
  for (const std::string& name : test::DataFolderNames("files")) {
    test::Bytes file;
    ASSERT_TRUE(test::ReadAll(test::DataPath("files/" + name), &file));
    EXPECT_TRUE(DeclaredSizeWithinLimit(SniffKind(file.data(), file.size()), file.data(), file.size())) << name;
  }
  for (const char* name : {"png-huge-dimensions.png", "jpeg-huge-dimensions.jpg", "jpeg-too-many-pixels.jpg",
                           "gif-huge-image.gif", "tiff-huge-dimensions.tif"}) {
    test::Bytes file;
    ASSERT_TRUE(test::ReadAll(test::DataPath(std::string("crashers/") + name), &file));
    EXPECT_FALSE(DeclaredSizeWithinLimit(SniffKind(file.data(), file.size()), file.data(), file.size())) << name;
  }
  // A WebP canvas of 2^24 x 2^24 pixels (VP8X).
  test::Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E',  'B',  'P',  'V',  'P',  '8',
                      'X', 10,  0,   0,   0, 0, 0, 0, 0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(DeclaredSizeWithinLimit(FileKind::kWebp, webp.data(), webp.size()));
  webp[24] = webp[25] = webp[26] = webp[27] = webp[28] = webp[29] = 0;
  EXPECT_TRUE(DeclaredSizeWithinLimit(FileKind::kWebp, webp.data(), webp.size()));
}

// The data-length bound for JPEG frames: every whole JPEG passes; a header
// claiming 23000 x 23000 pixels over 2.7 KB of data does not.
TEST(DeclaredSize, JpegDataMustCoverItsFrame) {
  for (const char* folder : {"files", "corpus"}) {
    for (const std::string& name : test::DataFolderNames(folder)) {
      test::Bytes file;
      ASSERT_TRUE(test::ReadAll(test::DataPath(std::string(folder) + "/" + name), &file));
      if (SniffKind(file.data(), file.size()) != FileKind::kJpeg || name.find("23000") != std::string::npos) continue;
      EXPECT_TRUE(JpegDataCanFillFrame(file.data(), file.size())) << name;
    }
  }
  test::Bytes file;
  ASSERT_TRUE(test::ReadAll(test::DataPath("corpus/bad-claims-23000-squared.jpg"), &file));
  EXPECT_FALSE(JpegDataCanFillFrame(file.data(), file.size()));
  // The same data under a header of 400 x 400 pixels (2500 blocks a
  // component, 313 bytes) passes.
  const std::size_t frame = std::string(file.begin(), file.end()).find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  file[frame + 5] = file[frame + 7] = 400 >> 8;
  file[frame + 6] = file[frame + 8] = 400 & 255;
  EXPECT_TRUE(JpegDataCanFillFrame(file.data(), file.size()));
}

TEST(DeclaredSize, PngAndTiffBitsAsStored) {
  const struct {
    const char* name;
    int bits;
  } cases[] = {{"files/mono_33x2.png", 1},          {"files/palette4.png", 4},   {"files/rgb48.png", 48},
               {"corpus/grey_alpha8.png", 16},      {"corpus/rgb_trns.png", 24}, {"files/rgba32.png", 32},
               {"corpus/palette2_full_trns.png", 2}};
  for (const auto& c : cases) {
    test::Bytes file;
    ASSERT_TRUE(test::ReadAll(test::DataPath(c.name), &file));
    EXPECT_EQ(PngDeclaredBits(file.data(), file.size()), c.bits) << c.name;
    EXPECT_EQ(PngDeclaredBits(file.data(), 25), 0) << c.name;
  }
  // TIFF: every committed file gives what libtiff reads (on Windows the
  // describing itself takes it from the header).
  if (test::kWindows) return;
  for (const char* folder : {"files", "corpus"}) {
    for (const std::string& name : test::DataFolderNames(folder)) {
      test::Bytes file;
      ASSERT_TRUE(test::ReadAll(test::DataPath(std::string(folder) + "/" + name), &file));
      FileInfo info;
      if (SniffKind(file.data(), file.size()) != FileKind::kTiff) continue;
      ASSERT_TRUE(DescribeFileImage(file.data(), file.size(), &info)) << name;
      EXPECT_EQ(TiffDeclaredBits(file.data(), file.size()), info.bitsPerPixel) << name;
      EXPECT_EQ(TiffDeclaredBits(file.data(), 8), 0) << name;
    }
  }
}

TEST(PictureFromDib, RefusesWhatIsNotAPlainDib) {
  std::uint8_t pixels[64] = {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biBitCount = 32;
  Picture p;
  ASSERT_TRUE(PictureFromDib(&info, pixels, &p));
  EXPECT_EQ(p.top, pixels + 8);  // bottom-up: the picture's top row is memory row 1
  EXPECT_EQ(p.step, -8);
  EXPECT_FALSE(PictureFromDib(nullptr, pixels, &p));
  EXPECT_FALSE(PictureFromDib(&info, nullptr, &p));
  auto refused = [&](auto change) {
    BITMAPINFO i = info;
    change(i.bmiHeader);
    return !PictureFromDib(&i, pixels, &p);
  };
  EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biCompression = 3; }));
  EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biBitCount = 16; }));
  EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biWidth = 0; }));
  EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biWidth = -2; }));
  EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biHeight = 0; }));
  EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biHeight = INT32_MIN, h.biWidth = 0x7FFFFFFF; }));
  EXPECT_TRUE(refused([](BITMAPINFOHEADER& h) { h.biWidth = 0x20000000, h.biHeight = 1; }));
}

TEST(Encode, RefusesUnknownCodesAndDepths) {
  std::uint8_t pixels[16 * 4] = {};
  BITMAPINFO info{};
  info.bmiHeader = {40, 4, 4, 1, 32, 0, 0, 0, 0, 0, 0};
  Picture p;
  ASSERT_TRUE(PictureFromDib(&info, pixels, &p));
  EncodedBlock block;
  for (const int code : {0, 1, 7, 11, 76, 152, -6}) EXPECT_FALSE(EncodeImage(p, code, 32, 2, &block)) << code;
  EXPECT_FALSE(EncodeImage(p, kFormatJpeg, 32, 2, &block));
  EXPECT_FALSE(EncodeImage(p, kFormatJpegProgressive, 8, 2, &block));
  for (const int bits : {0, 8, 16, 48}) EXPECT_FALSE(EncodeImage(p, kFormatPng, bits, 2, &block)) << bits;
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_TRUE(EncodeImage(p, kFormatPng, 24, 2, &block));
  EXPECT_NE(block.data(), nullptr);
}

TEST(Decode, RefusesOtherDepthsAndEmptyInput) {
  test::Bytes file;
  ASSERT_TRUE(test::ReadAll(test::DataPath("files/rgb24.png"), &file));
  Bitmap bitmap;
  for (const int bits : {0, 8, 16, 48}) EXPECT_FALSE(DecodeFileImage(file.data(), file.size(), bits, &bitmap));
  EXPECT_FALSE(DecodeFileImage(file.data(), 0, 32, &bitmap));
  EXPECT_FALSE(DecodeFileImage(nullptr, file.size(), 32, &bitmap));
  FileInfo info;
  EXPECT_FALSE(DescribeFileImage(file.data(), 0, &info));
  EXPECT_TRUE(DecodeFileImage(file.data(), file.size(), 24, &bitmap));
  EXPECT_EQ(bitmap.info().bmiHeader.biBitCount, 24);
}

// Small files whose headers claim a picture of a gigabyte that their data
// cannot fill: an RLE8 BMP whose stream ends after two line ends, and a GIF
// whose frame has six bytes of LZW data. Decoding refuses them before the
// picture is allocated, so the peak memory hardly moves. (GIF is ours on
// Linux only; Windows hands it to the imaging component.)
TEST(Decode, ShortFilesAreRefusedBeforeTheirPictureIsAllocated) {
  constexpr std::uint32_t kSide = 16384;
  auto le16 = [](test::Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v)), b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto le32 = [&](test::Bytes& b, std::uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); };
  test::Bytes bmp = {'B', 'M'};
  le32(bmp, 0), le32(bmp, 0), le32(bmp, 14 + 40 + 8);
  for (const std::uint32_t v : {40u, kSide, kSide}) le32(bmp, v);
  le16(bmp, 1), le16(bmp, 8), le32(bmp, 1);  // planes, bits, RLE8
  for (int i = 0; i < 4; ++i) le32(bmp, 0);
  le32(bmp, 2), le32(bmp, 0);                       // colours used
  le32(bmp, 0x000000), le32(bmp, 0xFFFFFF);         // palette
  bmp.insert(bmp.end(), {4, 1, 0, 0, 4, 1, 0, 0});  // two rows, then nothing
  test::Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  le16(gif, kSide), le16(gif, kSide);
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, ','});
  le16(gif, 0), le16(gif, 0), le16(gif, kSide), le16(gif, kSide);
  gif.insert(gif.end(), {0, 2, 2, 0x44, 0x01, 0, ';'});
  const std::pair<const char*, const test::Bytes*> files[] = {{"bmp", &bmp}, {"gif", &gif}};
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    if (test::kWindows && std::string(name) == "gif") continue;
    const std::uint64_t before = test::PeakMemory(true);
    Bitmap bitmap;
    EXPECT_FALSE(DecodeFileImage(file->data(), file->size(), 32, &bitmap));
    const std::uint64_t after = test::PeakMemory(false);
    if (before && after) {
      EXPECT_LT(after - std::min(before, after), std::uint64_t{64} << 20);
    }
  }
}

// A GIF of one frame on a `screenWidth` x `screenHeight` screen with a
// 4-entry colour map (red, green, blue, white), an optional transparent
// index, and LZW data of literal codes only (a clear code every 200 codes
// keeps them 9 bits wide).
struct GifFrame {
  int left, top, width, height;
  int transparent;  // -1: none
};

test::Bytes MakeGif(int screenWidth, int screenHeight, const GifFrame& f, const std::vector<std::uint8_t>& indices) {
  test::Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  auto le16 = [&](int v) {
    gif.push_back(static_cast<std::uint8_t>(v)), gif.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le16(screenWidth), le16(screenHeight);
  gif.insert(gif.end(), {0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  if (f.transparent >= 0) gif.insert(gif.end(), {'!', 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(f.transparent), 0});
  gif.push_back(',');
  le16(f.left), le16(f.top), le16(f.width), le16(f.height);
  gif.insert(gif.end(), {0, 8});
  std::vector<std::uint8_t> data;
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](unsigned code) {
    bits |= code << count, count += 9;
    for (; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<std::uint8_t>(bits));
  };
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % 200 == 0) put(256);
    put(indices[i]);
  }
  put(257);
  if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
  for (std::size_t i = 0; i < data.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - i);
    gif.push_back(static_cast<std::uint8_t>(n));
    gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  gif.insert(gif.end(), {0, ';'});
  return gif;
}

// The canvas rules at both depths: the frame's pixels through the colour map
// (indices beyond it black), the transparent index its colour with alpha 0
// at 32 bits and black at 24, uncovered pixels and columns cut off at the
// screen's right edge transparent black. (GIF is ours on Linux only.)
TEST(Decode, GifFramesOnTheirCanvas) {
  if (test::kWindows) GTEST_SKIP() << "the imaging component decodes GIF on Windows";
  // Large enough (over 64 KiB) that a later decode takes the pixel block an
  // earlier one left behind, so a pixel the decoder fails to write shows.
  constexpr int kWidth = 160, kHeight = 150;
  const struct {
    const char* name;
    GifFrame frame;
  } cases[] = {
      {"covering", {0, 0, kWidth, kHeight, -1}},
      {"covering, transparent index", {0, 0, kWidth, kHeight, 1}},
      {"inside", {20, 30, 70, 40, -1}},
      {"past the right edge", {120, 10, 60, 50, 2}},
  };
  static constexpr std::uint8_t kMap[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (const auto& c : cases) {
    const GifFrame& f = c.frame;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(f.width) * f.height);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 7 == 6 ? 200 : i % 4);
    const test::Bytes gif = MakeGif(kWidth, kHeight, f, indices);
    for (const int bits : {32, 24}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bits));
      Bitmap bitmap;
      ASSERT_TRUE(DecodeFileImage(gif.data(), gif.size(), bits, &bitmap));
      ASSERT_EQ(bitmap.info().bmiHeader.biWidth, kWidth);
      ASSERT_EQ(bitmap.info().bmiHeader.biHeight, kHeight);
      int mismatches = 0;
      for (int y = 0; y < kHeight; ++y) {
        const auto* row =
            static_cast<const std::uint8_t*>(bitmap.bits()) + std::size_t(kHeight - 1 - y) * bitmap.stride();
        for (int x = 0; x < kWidth; ++x) {
          std::uint8_t expected[4] = {0, 0, 0, 0};
          if (x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height) {
            const int index = indices[static_cast<std::size_t>(y - f.top) * f.width + (x - f.left)];
            const bool transparent = index == f.transparent;
            if (index < 4 && !(transparent && bits == 24))
              expected[0] = kMap[index][2], expected[1] = kMap[index][1], expected[2] = kMap[index][0];
            expected[3] = transparent ? 0 : 255;
          }
          if (std::memcmp(row + x * (bits / 8), expected, static_cast<std::size_t>(bits / 8)) != 0 && mismatches++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

}  // namespace
}  // namespace iu::store::codec
