// SaveImageFile and SaveAlphaMaskFile: round trips through every selector,
// the quality selector, the raw mask file, argument refusals, and saves that
// fail part-way (through the write-failure seam) or at the rename, which must
// leave a previous file byte-identical and no temporary file behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "component.h"
#include "file_support.h"
#include "platform/files.h"
#include "platform/image_codec.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define IU_ASAN 1
#endif

namespace iu::test {
namespace {

// Makes every write through the platform's file layer fail after `bytes`
// more bytes, for the life of the object.
class WriteFailure {
 public:
  explicit WriteFailure(std::int64_t bytes) { platform::SetWriteFailureForTesting(bytes); }
  ~WriteFailure() { platform::SetWriteFailureForTesting(-1); }
};

struct SelectorCase {
  LONG selector;
  const char* kind;  // seed folder and file name suffix
  bool keepsBits;    // false: always 24 bits
  bool lossless;
  int tolerance;  // largest colour difference (lossy formats)
};

// JPEG 4:2:0 moves colours more than 4:4:4; the imaging component under
// wine writes 4:2:0 for both.
constexpr SelectorCase kSelectors[] = {
    {IU_FILE_FORMAT_BMP, "bmp", true, true, 0},
    {IU_FILE_FORMAT_JPEG, "jpeg", false, false, 24},
    {IU_FILE_FORMAT_PNG, "png", true, true, 0},
    {IU_FILE_FORMAT_TIFF, "tiff", true, true, 0},
    {IU_FILE_FORMAT_WEBP, "webp", true, false, 32},
    {IU_FILE_FORMAT_JPEG_PROGRESSIVE, "jpeg", false, false, kWindows ? 24 : 6},
};

class FileSave : public ComponentTest {};

// Largest colour difference and whether alpha matched, over the picture.
void Compare(const DibImage* original, const DibImage* loaded, bool alphaKept, int* worstColour, bool* alphaOk) {
  const LONG width = original->info.bmiHeader.biWidth;
  const LONG rows = std::abs(original->info.bmiHeader.biHeight);
  *worstColour = 0;
  *alphaOk = true;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t a = PicturePixel(original, x, y), b = PicturePixel(loaded, x, y);
      const int alpha = static_cast<int>(a >> 24);
      // Lossy encoders may change the colour of fully transparent pixels.
      if (!alphaKept || alpha > 0)
        for (int i = 0; i < 3; ++i)
          *worstColour = std::max(
              *worstColour, std::abs(static_cast<int>((a >> (8 * i)) & 255) - static_cast<int>((b >> (8 * i)) & 255)));
      const int expectedAlpha = alphaKept ? alpha : 255;
      if (static_cast<int>(b >> 24) != expectedAlpha) *alphaOk = false;
    }
  }
}

TEST_F(FileSave, RoundTripThroughEverySelector) {
  TestFolder folder("roundtrip");
  for (const SelectorCase& c : kSelectors) {
    for (const int bits : {24, 32}) {
      for (const LONG height : {7, -7}) {
        const std::string name =
            "s" + std::to_string(c.selector) + "-" + std::to_string(bits) + (height < 0 ? "-td." : "-bu.") + c.kind;
        SCOPED_TRACE(name);
        DibImage* image = PatternImage(utility, 13, height, bits);
        ASSERT_NE(image, nullptr);
        const WidePath path = folder.Path(name);
        const HRESULT saved = utility->SaveImageFile(P(path), image, c.selector, IU_QUALITY_BEST);
        if (kWindows && c.selector == IU_FILE_FORMAT_WEBP) {
          // No WebP encoder in the imaging component: refused, nothing written.
          EXPECT_EQ(saved, E_FAIL);
          EXPECT_TRUE(folder.Names().empty() || !std::filesystem::exists(std::filesystem::path(path)));
          utility->DestroyImage(image);
          continue;
        }
        ASSERT_EQ(saved, S_OK);
        Bytes bytes;
        ASSERT_TRUE(ReadAll(path, &bytes));
        SaveSeed(c.kind, name, bytes);

        const int fileBits = c.keepsBits ? bits : 24;
        BITMAPINFO info{};
        ASSERT_EQ(utility->GetImageFileInfo(P(path), &info), S_OK);
        EXPECT_EQ(info.bmiHeader.biWidth, 13);
        EXPECT_EQ(info.bmiHeader.biHeight, 7);
        EXPECT_EQ(info.bmiHeader.biBitCount, fileBits);

        DibImage* loaded = utility->LoadImageFile(P(path), bits);
        ASSERT_NE(loaded, nullptr);
        int worst = 0;
        bool alphaOk = true;
        Compare(image, loaded, bits == 32 && fileBits == 32, &worst, &alphaOk);
        EXPECT_LE(worst, c.lossless ? 0 : c.tolerance);
        EXPECT_TRUE(alphaOk);
        utility->DestroyImage(loaded);
        utility->DestroyImage(image);
      }
    }
  }
}

// The independent tool reads what the component writes, top row first and
// alpha included (BMP with alpha is a V5 header with bit fields).
TEST_F(FileSave, WrittenFilesReadByIndependentTool) {
  if (kWindows) GTEST_SKIP() << "the independent tool runs on Linux";
  if (std::system("test -x /usr/bin/convert") != 0) {
    // CI must run every leg; a developer without ImageMagick gets a skip.
    const char* ci = std::getenv("CI");
    if (ci && *ci && std::string(ci) != "false") FAIL() << "needs /usr/bin/convert (scripts/deps.sh installs it)";
    GTEST_SKIP() << "needs /usr/bin/convert";
  }
  TestFolder folder("independent");
  for (const LONG selector : {IU_FILE_FORMAT_BMP, IU_FILE_FORMAT_PNG, IU_FILE_FORMAT_TIFF, IU_FILE_FORMAT_WEBP}) {
    for (const LONG height : {6, -6}) {
      SCOPED_TRACE(std::to_string(selector) + " " + std::to_string(height));
      DibImage* image = PatternImage(utility, 9, height, 32);
      const WidePath path = folder.Path("file" + std::to_string(selector));
      ASSERT_EQ(utility->SaveImageFile(P(path), image, selector, IU_QUALITY_BEST), S_OK);
      const std::string file = std::filesystem::path(path).string(), raw = file + ".rgba";
      ASSERT_EQ(std::system(("/usr/bin/convert '" + file + "' -depth 8 'RGBA:" + raw + "'").c_str()), 0);
      Bytes rgba;
      ASSERT_TRUE(ReadAll(std::filesystem::path(raw).u16string(), &rgba));
      ASSERT_EQ(rgba.size(), 9u * 6 * 4);
      int worst = 0, worstAlpha = 0;
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
          const std::uint32_t p = PicturePixel(image, x, y);
          const std::uint8_t* q = &rgba[(y * 9 + x) * 4];
          worstAlpha = std::max(worstAlpha, std::abs(static_cast<int>(p >> 24) - q[3]));
          if ((p >> 24) == 0) continue;
          const int expected[3] = {q[2], q[1], q[0]};
          for (int i = 0; i < 3; ++i)
            worst = std::max(worst, std::abs(static_cast<int>((p >> (8 * i)) & 255) - expected[i]));
        }
      }
      EXPECT_LE(worst, selector == IU_FILE_FORMAT_WEBP ? 32 : 0);
      EXPECT_EQ(worstAlpha, 0);
      utility->DestroyImage(image);
    }
  }
}

TEST_F(FileSave, ThirtyTwoBitBmpAlphaReadBackByImagingComponent) {
  if (!kWindows) GTEST_SKIP() << "the imaging component is Windows only";
  TestFolder folder("wic-bmp");
  DibImage* image = PatternImage(utility, 9, 6, 32);
  const WidePath path = folder.Path("alpha.bmp");
  ASSERT_EQ(utility->SaveImageFile(P(path), image, IU_FILE_FORMAT_BMP, IU_QUALITY_BEST), S_OK);
  Bytes bytes;
  ASSERT_TRUE(ReadAll(path, &bytes));
  struct Target final : platform::DecodeTarget {
    std::vector<std::uint8_t> pixels;
    LONG width = 0;
    int BitCount() const override { return 32; }
    bool Allocate(LONG w, LONG h, double, double) override {
      width = w;
      pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
      return true;
    }
    std::uint8_t* Row(LONG y) override { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
    void MarkTransparent() override {}
  } target;
  ASSERT_TRUE(platform::SystemDecodeImage(bytes.data(), bytes.size(), &target));
  ASSERT_EQ(target.width, 9);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      std::uint32_t v;
      std::memcpy(&v, &target.pixels[(y * 9 + x) * 4], 4);
      ASSERT_EQ(v, PicturePixel(image, x, y)) << x << "," << y;
    }
  utility->DestroyImage(image);
}

TEST_F(FileSave, JpegSelectorsWrite24BitsFromThirtyTwo) {
  TestFolder folder("jpeg24");
  DibImage* image = PatternImage(utility, 8, 8, 32);
  for (const LONG selector : {IU_FILE_FORMAT_JPEG, IU_FILE_FORMAT_JPEG_PROGRESSIVE}) {
    const WidePath path = folder.Path("j" + std::to_string(selector) + ".jpg");
    ASSERT_EQ(utility->SaveImageFile(P(path), image, selector, IU_QUALITY_MEDIUM), S_OK);
    BITMAPINFO info{};
    ASSERT_EQ(utility->GetImageFileInfo(P(path), &info), S_OK);
    EXPECT_EQ(info.bmiHeader.biBitCount, 24);
  }
  utility->DestroyImage(image);
}

// Whether a PNG, JPEG or TIFF file states a resolution: a pHYs chunk, a JFIF
// density unit other than 0, a TIFF XResolution or YResolution tag.
bool FileStatesResolution(const Bytes& f) {
  auto be32 = [&](std::size_t i) { return std::uint32_t{f[i]} << 24 | f[i + 1] << 16 | f[i + 2] << 8 | f[i + 3]; };
  if (f.size() > 8 && f[0] == 0x89 && f[1] == 'P') {
    for (std::size_t i = 8; i + 8 <= f.size(); i += 12 + be32(i))
      if (std::memcmp(&f[i + 4], "pHYs", 4) == 0) return true;
    return false;
  }
  if (f.size() > 4 && f[0] == 0xFF && f[1] == 0xD8) {
    // APP0 "JFIF\0", version, unit; EXIF resolutions are not written.
    for (std::size_t i = 2; i + 18 <= f.size(); ++i)
      if (f[i] == 0xFF && f[i + 1] == 0xE0 && std::memcmp(&f[i + 4], "JFIF", 5) == 0) {
        EXPECT_EQ(f[i + 11] == 0 ? (f[i + 12] << 8 | f[i + 13]) - (f[i + 14] << 8 | f[i + 15]) : 0, 0)
            << "unit 0 with an aspect other than 1:1";
        return f[i + 11] != 0;
      }
    return false;
  }
  const bool little = f.size() > 8 && f[0] == 'I';
  auto u16 = [&](std::size_t i) { return little ? f[i] | f[i + 1] << 8 : f[i] << 8 | f[i + 1]; };
  auto u32 = [&](std::size_t i) { return little ? std::uint32_t(u16(i)) | std::uint32_t(u16(i + 2)) << 16 : be32(i); };
  const std::size_t ifd = u32(4);
  if (ifd + 2 > f.size()) return false;
  for (std::size_t n = 0, count = u16(ifd); n < count && ifd + 14 + n * 12 <= f.size(); ++n) {
    const int tag = u16(ifd + 2 + n * 12);
    if (tag == 282 || tag == 283) return true;
  }
  return false;
}

// Resolution as ImageMagick reports it, in dots per inch, and its unit.
struct Identified {
  double x = -1, y = -1;
  std::string unit;
};
Identified Identify(const WidePath& path) {
  const std::string file = std::filesystem::path(path).string(), out = file + ".identify";
  EXPECT_EQ(std::system(("/usr/bin/identify -format '%x %y %U' '" + file + "' > '" + out + "'").c_str()), 0);
  Identified r;
  char unit[32] = {};
  if (std::FILE* in = std::fopen(out.c_str(), "r")) {
    if (std::fscanf(in, "%lf %lf %31s", &r.x, &r.y, unit) == 3) r.unit = unit;
    std::fclose(in);
  }
  std::remove(out.c_str());
  if (r.unit == "PixelsPerCentimeter") r.x *= 2.54, r.y *= 2.54;
  return r;
}

// Images made in memory carry 100 pixels per metre: their files state no
// resolution (readers use their default, 96 here); any other value is kept.
TEST_F(FileSave, MadeImagesStateNoResolutionOthersKeepTheirs) {
  const bool identify = !kWindows && std::system("test -x /usr/bin/identify") == 0;
  TestFolder folder("resolution");
  DibImage* made = PatternImage(utility, 9, 6, 32);
  DibImage* loaded = utility->LoadImageFile(P(DataPath("files/dpi300.png")), 32);
  ASSERT_NE(loaded, nullptr);
  DibImage* mixed = PatternImage(utility, 9, 6, 32);
  mixed->info.bmiHeader.biYPelsPerMeter = 11811;  // only one axis at 100
  struct Case {
    const char* what;
    DibImage* image;
    LONG dpiX, dpiY;  // 0: none stated
  };
  const Case cases[] = {{"made", made, 0, 0}, {"300 dpi load", loaded, 300, 300}, {"mixed", mixed, 3, 300}};
  for (const Case& c : cases) {
    for (const LONG selector :
         {IU_FILE_FORMAT_JPEG, IU_FILE_FORMAT_PNG, IU_FILE_FORMAT_TIFF, IU_FILE_FORMAT_JPEG_PROGRESSIVE}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(selector));
      const WidePath path = folder.Path(c.what + std::to_string(selector));
      ASSERT_EQ(utility->SaveImageFile(P(path), c.image, selector, IU_QUALITY_BEST), S_OK);
      Bytes bytes;
      ASSERT_TRUE(ReadAll(path, &bytes));
      EXPECT_EQ(FileStatesResolution(bytes), c.dpiX != 0);
      BITMAPINFO info{};
      ASSERT_EQ(utility->GetImageFileInfo(P(path), &info), S_OK);
      EXPECT_EQ(info.bmiHeader.biXPelsPerMeter, c.dpiX ? c.dpiX : 96);
      EXPECT_EQ(info.bmiHeader.biYPelsPerMeter, c.dpiY ? c.dpiY : 96);
      if (identify) {
        const Identified r = Identify(path);
        if (c.dpiX) {
          EXPECT_NE(r.unit, "Undefined");
          EXPECT_NEAR(r.x, c.dpiX, 0.5);
          EXPECT_NEAR(r.y, c.dpiY, 0.5);
        } else {
          // A TIFF file's unit defaults to inches: ImageMagick's default of 72.
          EXPECT_EQ(r.unit, selector == IU_FILE_FORMAT_TIFF ? "PixelsPerInch" : "Undefined");
          if (selector == IU_FILE_FORMAT_TIFF) {
            EXPECT_EQ(r.x, 72);
            EXPECT_EQ(r.y, 72);
          }
        }
      }
    }
  }
  // BMP stores the header's fields as they are.
  const WidePath bmp = folder.Path("made.bmp");
  ASSERT_EQ(utility->SaveImageFile(P(bmp), made, IU_FILE_FORMAT_BMP, IU_QUALITY_BEST), S_OK);
  Bytes bytes;
  ASSERT_TRUE(ReadAll(bmp, &bytes));
  ASSERT_GE(bytes.size(), 46u);
  std::int32_t ppm[2];
  std::memcpy(ppm, &bytes[38], sizeof(ppm));  // biXPelsPerMeter, biYPelsPerMeter
  EXPECT_EQ(ppm[0], 100);
  EXPECT_EQ(ppm[1], 100);
  for (DibImage* image : {made, loaded, mixed}) utility->DestroyImage(image);
}

// The luminance quantisation table of a JPEG file (natural order is not
// needed: it is compared with the same order below), empty if none.
std::vector<int> LuminanceTable(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 4 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB && (jpeg[i + 4] & 0x0F) == 0 && (jpeg[i + 4] >> 4) == 0 &&
        i + 5 + 64 <= jpeg.size())
      return std::vector<int>(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 5),
                              jpeg.begin() + static_cast<std::ptrdiff_t>(i + 69));
  }
  return {};
}

// The IJG luminance table (zig-zag order, as files store it) scaled for
// `quality` as the IJG library does, limited to baseline values.
std::vector<int> ScaledLuminance(int quality) {
  static const int kZigZag[64] = {16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
                                  26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
                                  56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
                                  95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  std::vector<int> out(64);
  for (int i = 0; i < 64; ++i) out[i] = std::clamp((kZigZag[i] * scale + 50) / 100, 1, 255);
  return out;
}

TEST_F(FileSave, QualitySelector) {
  TestFolder folder("quality");
  DibImage* image = PatternImage(utility, 32, 24, 24);
  auto save = [&](LONG selector, LONG quality) {
    const WidePath path = folder.Path("q" + std::to_string(selector) + "_" + std::to_string(quality));
    Bytes bytes;
    EXPECT_EQ(utility->SaveImageFile(P(path), image, selector, quality), S_OK);
    EXPECT_TRUE(ReadAll(path, &bytes));
    return bytes;
  };
  for (const SelectorCase& c : kSelectors) {
    const LONG selector = c.selector;
    if (kWindows && selector == IU_FILE_FORMAT_WEBP) continue;
    SCOPED_TRACE(selector);
    const Bytes best = save(selector, IU_QUALITY_BEST);
    // Any other value gives the same factor as 1.
    for (const LONG other : {0, 4, -7, INT_MIN}) EXPECT_EQ(save(selector, other), best);
    // BMP and TIFF ignore the quality selector.
    if (selector == IU_FILE_FORMAT_BMP || selector == IU_FILE_FORMAT_TIFF) {
      EXPECT_EQ(save(selector, IU_QUALITY_SMALLEST), best);
    }
  }
  if (!kWindows) {
    // Factors 2, 128 and 255 give JPEG qualities 100, 51 and 1...
    EXPECT_EQ(LuminanceTable(save(IU_FILE_FORMAT_JPEG, IU_QUALITY_BEST)), ScaledLuminance(100));
    EXPECT_EQ(LuminanceTable(save(IU_FILE_FORMAT_JPEG, IU_QUALITY_MEDIUM)), ScaledLuminance(51));
    EXPECT_EQ(LuminanceTable(save(IU_FILE_FORMAT_JPEG_PROGRESSIVE, IU_QUALITY_SMALLEST)), ScaledLuminance(1));
    // ... and zlib levels 1, 4 and 9 (the stream header's level field: 0 for
    // level 1, 1 for 2 ... 5, 3 for 7 ... 9).
    auto zlibLevelField = [](const Bytes& png) {
      for (std::size_t i = 8; i + 10 < png.size(); ++i)
        if (std::memcmp(&png[i], "IDAT", 4) == 0) return png[i + 5] >> 6;
      return -1;
    };
    EXPECT_EQ(zlibLevelField(save(IU_FILE_FORMAT_PNG, IU_QUALITY_BEST)), 0);
    EXPECT_EQ(zlibLevelField(save(IU_FILE_FORMAT_PNG, IU_QUALITY_MEDIUM)), 1);
    EXPECT_EQ(zlibLevelField(save(IU_FILE_FORMAT_PNG, IU_QUALITY_SMALLEST)), 3);
  }
  utility->DestroyImage(image);
}

TEST_F(FileSave, RefusesBadArgumentsWithoutTouchingFiles) {
  TestFolder folder("arguments");
  DibImage* image = PatternImage(utility, 4, 4, 32);
  const WidePath path = folder.Path("never.png");
  for (const LONG selector : {6, -1, INT_MIN, INT_MAX})
    EXPECT_EQ(utility->SaveImageFile(P(path), image, selector, IU_QUALITY_BEST), E_INVALIDARG);
  EXPECT_EQ(utility->SaveImageFile(nullptr, image, IU_FILE_FORMAT_BMP, IU_QUALITY_BEST), E_INVALIDARG);
  EXPECT_EQ(utility->SaveImageFile(P(path), nullptr, IU_FILE_FORMAT_BMP, IU_QUALITY_BEST), E_INVALIDARG);
  for (const LONG selector : {1, 2, 4, 5, -1, 6})
    EXPECT_EQ(utility->SaveAlphaMaskFile(P(path), image, selector, 0), E_INVALIDARG);
  EXPECT_EQ(utility->SaveAlphaMaskFile(nullptr, image, IU_MASK_FORMAT_RAW, 0), E_INVALIDARG);
  EXPECT_EQ(utility->SaveAlphaMaskFile(P(path), nullptr, IU_MASK_FORMAT_RAW, 0), E_INVALIDARG);
  EXPECT_TRUE(folder.Names().empty());
  utility->DestroyImage(image);
}

// A record holds one colour entry. A host's record whose header says 8 bits
// (or any depth but 24 and 32) must be refused before anything reads a colour
// table past it: the bytes after this record stand for the host's own memory,
// fenced under AddressSanitizer and marked in every build.
TEST_F(FileSave, RecordsOfOtherDepthsAreRefusedBeforeAnythingIsRead) {
  TestFolder folder("depths");
  constexpr std::size_t kHostBytes = 1024;
  struct HostMemory {
    DibImage record;
    std::uint8_t secret[kHostBytes];
  };
  auto host = std::make_unique<HostMemory>();
  std::memset(host->secret, 0x5A, sizeof(host->secret));
#if defined(IU_ASAN)
  ASAN_POISON_MEMORY_REGION(host->secret, sizeof(host->secret));
#endif
  std::uint8_t pixels[64] = {};
  BITMAPINFOHEADER& h = host->record.info.bmiHeader;
  h.biSize = 40, h.biWidth = 4, h.biHeight = 2, h.biPlanes = 1, h.biSizeImage = 8;
  host->record.bits = pixels;
  host->record.stride = 4;
  const WidePath path = folder.Path("never.bmp");
  for (const WORD bits : {8, 1, 4, 16, 0, 48, 31}) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    h.biBitCount = bits;
    h.biClrUsed = 0;  // 256 colours, as a host's 8-bit header says
    for (LONG selector = IU_FILE_FORMAT_BMP; selector <= IU_FILE_FORMAT_JPEG_PROGRESSIVE; ++selector)
      EXPECT_EQ(utility->SaveImageFile(P(path), &host->record, selector, IU_QUALITY_BEST), E_INVALIDARG) << selector;
    for (const LONG selector : {IU_MASK_FORMAT_BMP, IU_MASK_FORMAT_RAW})
      EXPECT_EQ(utility->SaveAlphaMaskFile(P(path), &host->record, selector, 0), E_INVALIDARG);
  }
  EXPECT_TRUE(folder.Names().empty());
#if defined(IU_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(host->secret, sizeof(host->secret));
#endif
}

// Saves that fail at any byte, or at the rename, keep the previous file.
TEST_F(FileSave, FailedSavesKeepPreviousFile) {
  TestFolder folder("failing");
  const WidePath path = folder.Path("picture.dat");
  Bytes previous;
  for (int i = 0; i < 5000; ++i) previous.push_back(static_cast<std::uint8_t>(i * 7));
  ASSERT_TRUE(WriteAll(path, previous));
  DibImage* image = PatternImage(utility, 31, 17, 32);

  struct Save {
    const char* what;
    std::function<HRESULT()> run;
  };
  const Save saves[] = {
      {"png", [&] { return utility->SaveImageFile(P(path), image, IU_FILE_FORMAT_PNG, IU_QUALITY_BEST); }},
      {"bmp", [&] { return utility->SaveImageFile(P(path), image, IU_FILE_FORMAT_BMP, IU_QUALITY_BEST); }},
      {"raw mask", [&] { return utility->SaveAlphaMaskFile(P(path), image, IU_MASK_FORMAT_RAW, 0); }},
      {"bmp mask", [&] { return utility->SaveAlphaMaskFile(P(path), image, IU_MASK_FORMAT_BMP, 0); }},
  };
  for (const Save& s : saves) {
    SCOPED_TRACE(s.what);
    // The size of this save's output, from a save that succeeds.
    Bytes out;
    ASSERT_EQ(s.run(), S_OK);
    ASSERT_TRUE(ReadAll(path, &out));
    const auto full = static_cast<std::int64_t>(out.size());
    ASSERT_TRUE(WriteAll(path, previous));
    for (const std::int64_t budget :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{8}, std::int64_t{9}, full / 2, full - 1}) {
      SCOPED_TRACE(budget);
      {
        WriteFailure failure(budget);
        EXPECT_EQ(s.run(), E_FAIL);
      }
      Bytes now;
      ASSERT_TRUE(ReadAll(path, &now));
      EXPECT_EQ(now, previous);
      EXPECT_EQ(folder.Names(), std::vector<std::u16string>{u"picture.dat"});
    }
  }
  // A target that cannot be replaced (a folder) fails at the rename.
  const WidePath dir = folder.Path("a folder");
  std::filesystem::create_directory(std::filesystem::path(dir));
  EXPECT_EQ(utility->SaveImageFile(P(dir), image, IU_FILE_FORMAT_PNG, IU_QUALITY_BEST), E_FAIL);
  EXPECT_EQ(utility->SaveAlphaMaskFile(P(dir), image, IU_MASK_FORMAT_RAW, 0), E_FAIL);
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(dir)));
  EXPECT_EQ(folder.Names(), (std::vector<std::u16string>{u"a folder", u"picture.dat"}));
  // A folder that does not exist.
  EXPECT_EQ(utility->SaveImageFile(P(folder.Path("missing/x.png")), image, IU_FILE_FORMAT_PNG, IU_QUALITY_BEST),
            E_FAIL);
  utility->DestroyImage(image);
}

TEST_F(FileSave, SaveReplacesLargerFileWhole) {
  TestFolder folder("replace");
  const WidePath path = folder.Path("picture.png");
  ASSERT_TRUE(WriteAll(path, Bytes(100000, 0xEE)));
  DibImage* image = PatternImage(utility, 5, 5, 24);
  ASSERT_EQ(utility->SaveImageFile(P(path), image, IU_FILE_FORMAT_PNG, IU_QUALITY_BEST), S_OK);
  Bytes now;
  ASSERT_TRUE(ReadAll(path, &now));
  EXPECT_LT(now.size(), 1000u);
  DibImage* back = utility->LoadImageFile(P(path), 24);
  EXPECT_NE(back, nullptr);
  if (back) utility->DestroyImage(back);
  utility->DestroyImage(image);
}

// --- alpha masks ---

DibImage* AlphaImage(IImageUtility* utility, LONG width, LONG height, const std::vector<int>& pictureAlpha) {
  DibImage* image = utility->CreateImage(width, height, 32);
  const int rows = std::abs(height);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      const int memoryRow = height < 0 ? y : rows - 1 - y;
      SetRecordPixel(image, x, memoryRow,
                     0x00102030u | (static_cast<std::uint32_t>(pictureAlpha[y * width + x]) << 24));
    }
  return image;
}

TEST_F(FileSave, RawMaskFileOfTheThreeByTwoExample) {
  TestFolder folder("raw-example");
  const std::vector<int> alphas = {10, 20, 30, 40, 50, 60};  // top row, then bottom row
  const Bytes bottomUp = {3, 0, 0, 0, 2, 0, 0, 0, 0x0A, 0x14, 0x1E, 0x28, 0x32, 0x3C};
  const Bytes topDown = {3, 0, 0, 0, 2, 0, 0, 0, 0x28, 0x32, 0x3C, 0x0A, 0x14, 0x1E};
  for (const LONG height : {2, -2}) {
    DibImage* image = AlphaImage(utility, 3, height, alphas);
    const WidePath path = folder.Path("mask" + std::to_string(height));
    ASSERT_EQ(utility->SaveAlphaMaskFile(P(path), image, IU_MASK_FORMAT_RAW, 12345), S_OK);
    Bytes file;
    ASSERT_TRUE(ReadAll(path, &file));
    EXPECT_EQ(file, height > 0 ? bottomUp : topDown);
    utility->DestroyImage(image);
  }
}

TEST_F(FileSave, MasksOfWidthsNotAMultipleOfFour) {
  TestFolder folder("mask-widths");
  for (const LONG width : {1, 2, 5, 7, 13}) {
    for (const LONG height : {3, -3}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      std::vector<int> alphas;
      for (int i = 0; i < width * 3; ++i) alphas.push_back((i * 37 + 11) & 255);
      DibImage* image = AlphaImage(utility, width, height, alphas);
      // Raw: width bytes per row, the last memory row first.
      const WidePath raw = folder.Path("raw");
      ASSERT_EQ(utility->SaveAlphaMaskFile(P(raw), image, IU_MASK_FORMAT_RAW, 0), S_OK);
      Bytes file;
      ASSERT_TRUE(ReadAll(raw, &file));
      ASSERT_EQ(file.size(), 8u + width * 3);
      EXPECT_EQ(file[0], width);
      EXPECT_EQ(file[4], 3);
      for (int i = 0; i < 3; ++i) {
        const int memoryRow = 2 - i;
        const int pictureRow = height < 0 ? memoryRow : 2 - memoryRow;
        for (int x = 0; x < width; ++x) ASSERT_EQ(file[8 + i * width + x], alphas[pictureRow * width + x]);
      }
      // BMP: an 8-bit grey picture of the alpha, same orientation.
      const WidePath bmp = folder.Path("mask.bmp");
      ASSERT_EQ(utility->SaveAlphaMaskFile(P(bmp), image, IU_MASK_FORMAT_BMP, 0), S_OK);
      Bytes bmpBytes;
      ASSERT_TRUE(ReadAll(bmp, &bmpBytes));
      SaveSeed("bmp", "mask" + std::to_string(width) + "x" + std::to_string(height) + ".bmp", bmpBytes);
      BITMAPINFO info{};
      ASSERT_EQ(utility->GetImageFileInfo(P(bmp), &info), S_OK);
      EXPECT_EQ(info.bmiHeader.biBitCount, 8);
      EXPECT_EQ(info.bmiHeader.biSizeImage, static_cast<DWORD>(((width + 3) & ~3) * 3));
      DibImage* grey = utility->LoadImageFile(P(bmp), 24);
      ASSERT_NE(grey, nullptr);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
          const std::uint32_t a = static_cast<std::uint32_t>(alphas[y * width + x]);
          ASSERT_EQ(PicturePixel(grey, x, y), 0xFF000000u | a | (a << 8) | (a << 16)) << x << "," << y;
        }
      utility->DestroyImage(grey);
      utility->DestroyImage(image);
    }
  }
}

// A host's record whose header claims more than a DIB may hold: the mask
// would read gigabytes past the host's pixels (and allocate one for itself).
// Refused before anything is read, with no file written.
TEST_F(FileSave, MaskOfAnImageBeyondTheDibLimitIsRefused) {
  TestFolder folder("mask-huge");
  struct Claim {
    WORD bits;
    LONG width, height;
  };
  constexpr Claim kClaims[] = {{32, 0x40000000, 1}, {24, 0x2AAAAAAB, -1}, {32, 0x10000, 0x8000}, {32, 2, INT_MIN}};
  std::uint8_t pixels[16] = {};
  for (const Claim& c : kClaims) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    DibImage record{};
    record.info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    record.info.bmiHeader.biWidth = c.width;
    record.info.bmiHeader.biHeight = c.height;
    record.info.bmiHeader.biPlanes = 1;
    record.info.bmiHeader.biBitCount = c.bits;
    record.bits = pixels;
    for (const LONG format : {0, 3})
      EXPECT_EQ(utility->SaveAlphaMaskFile(P(folder.Path("mask")), &record, format, 0), E_INVALIDARG);
  }
  EXPECT_TRUE(folder.Names().empty());
}

TEST_F(FileSave, MaskOfTwentyFourBitImageIsZero) {
  TestFolder folder("mask24");
  DibImage* image = PatternImage(utility, 6, 4, 24);
  const WidePath raw = folder.Path("raw");
  ASSERT_EQ(utility->SaveAlphaMaskFile(P(raw), image, IU_MASK_FORMAT_RAW, 0), S_OK);
  Bytes file;
  ASSERT_TRUE(ReadAll(raw, &file));
  Bytes expected = {6, 0, 0, 0, 4, 0, 0, 0};
  expected.resize(8 + 24, 0);
  EXPECT_EQ(file, expected);
  utility->DestroyImage(image);
}

}  // namespace
}  // namespace iu::test
