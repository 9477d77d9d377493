// Files written by independent tools (tests/data/make_corpus.py): palette,
// grey and RGB PNGs with transparency chunks, GIFs with a transparent index,
// 16-bit BMPs with alpha masks, TIFF in every strip / plane / tile layout at
// 8 and 16 bits with either kind of alpha, TIFF with every orientation tag.
// Each is loaded and compared exactly with an independent decoder's pixels;
// damaged JPEGs must fail. The same files give the same pixels on every
// product.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "component.h"
#include "file_support.h"

namespace iu::test {
namespace {

struct CorpusCase {
  const char* name;
  LONG width, height;
  int bits;                  // bits per pixel as the file stores them
  bool wineRefuses = false;  // the imaging component under wine refuses it
};

constexpr CorpusCase kCorpus[] = {
    {"palette1_partial_trns.png", 37, 21, 1},
    {"palette1_full_trns.png", 37, 21, 1},
    {"palette2_partial_trns.png", 37, 21, 2},
    {"palette2_full_trns.png", 37, 21, 2},
    {"palette4_partial_trns.png", 37, 21, 4},
    {"palette4_full_trns.png", 37, 21, 4},
    {"palette8_partial_trns.png", 37, 21, 8},
    {"palette8_full_trns.png", 37, 21, 8},
    {"grey_alpha8.png", 37, 21, 16},
    {"rgb_trns.png", 37, 21, 24},
    {"grey_trns.png", 37, 21, 8},
    {"transparent.gif", 37, 21, 8},
    {"animated.gif", 37, 21, 8},
    {"argb1555.bmp", 37, 21, 16},
    {"argb4444.bmp", 37, 21, 16},
    {"rgb565.bmp", 37, 21, 16},
    {"rgba8_unass_strips.tif", 37, 21, 32},
    {"rgba8_unass_planar.tif", 37, 21, 32, true},
    {"rgba8_unass_tiled.tif", 37, 21, 32},
    {"rgba8_assoc_strips.tif", 37, 21, 32},
    {"rgba8_assoc_planar.tif", 37, 21, 32, true},
    {"rgba8_assoc_tiled.tif", 37, 21, 32},
    {"rgba16_unass_strips.tif", 37, 21, 64},
    {"rgba16_unass_planar.tif", 37, 21, 64, true},
    {"rgba16_unass_tiled.tif", 37, 21, 64},
    {"rgba16_assoc_strips.tif", 37, 21, 64},
    {"rgba16_assoc_planar.tif", 37, 21, 64, true},
    {"rgba16_assoc_tiled.tif", 37, 21, 64},
    {"grey_alpha8.tif", 37, 21, 16},
    {"orientation1.tif", 7, 5, 24},
    {"orientation2.tif", 7, 5, 24},
    {"orientation3.tif", 7, 5, 24},
    {"orientation4.tif", 7, 5, 24},
    {"orientation5.tif", 7, 5, 24},
    {"orientation6.tif", 7, 5, 24},
    {"orientation7.tif", 7, 5, 24},
    {"orientation8.tif", 7, 5, 24},
    {"palette_orientation6.tif", 7, 5, 4},
    {"palette_orientation8.tif", 7, 5, 4},
};

WidePath CorpusPath(const std::string& name) {
  return DataPath("corpus/" + name);
}

class FileCorpus : public ComponentTest {};

// Under wine the imaging component reads no TIFF in separate planes; such a
// file must then be refused by both methods alike (Windows reads them).
bool Skipped(IImageUtility* utility, const CorpusCase& c) {
  if (!kWindows || !c.wineRefuses) return false;
  BITMAPINFO info{};
  if (utility->GetImageFileInfo(P(CorpusPath(c.name)), &info) == S_OK) return false;
  EXPECT_EQ(utility->LoadImageFile(P(CorpusPath(c.name)), 32), nullptr) << c.name;
  return true;
}

TEST_F(FileCorpus, InformationReportsTheStoredBits) {
  for (const CorpusCase& c : kCorpus) {
    SCOPED_TRACE(c.name);
    if (Skipped(utility, c)) continue;
    BITMAPINFO info{};
    if (utility->GetImageFileInfo(P(CorpusPath(c.name)), &info) != S_OK) {
      ADD_FAILURE() << "refused";
      continue;
    }
    EXPECT_EQ(info.bmiHeader.biWidth, c.width);
    EXPECT_EQ(info.bmiHeader.biHeight, c.height);
    EXPECT_EQ(info.bmiHeader.biBitCount, c.bits);
  }
}

// At 32 bits every byte equals the independent decoding, alpha included
// (the transparency a file carries is kept, whatever its stored depth); at
// 24 bits the colours are the same and alpha is dropped.
TEST_F(FileCorpus, PixelsEqualIndependentDecoding) {
  for (const CorpusCase& c : kCorpus) {
    if (Skipped(utility, c)) continue;
    Bytes reference;
    ASSERT_TRUE(ReadAll(CorpusPath(std::string(c.name) + ".rgba"), &reference)) << c.name;
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(c.width) * c.height * 4) << c.name;
    for (const int bits : {32, 24}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bits));
      DibImage* image = utility->LoadImageFile(P(CorpusPath(c.name)), bits);
      if (!image) {
        ADD_FAILURE() << "refused";
        continue;
      }
      ASSERT_EQ(image->info.bmiHeader.biBitCount, bits);
      ASSERT_EQ(image->info.bmiHeader.biWidth, c.width);
      ASSERT_EQ(image->info.bmiHeader.biHeight, c.height);
      int mismatches = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const std::uint8_t* rgba = &reference[(static_cast<std::size_t>(y) * c.width + x) * 4];
          // At 24 bits a fully transparent pixel's colour is the decoder's
          // (a GIF's transparent index stays black on Linux).
          if (bits == 24 && rgba[3] == 0) continue;
          const std::uint32_t expected = rgba[2] | (rgba[1] << 8) | (rgba[0] << 16) |
                                         (static_cast<std::uint32_t>(bits == 32 ? rgba[3] : 255) << 24);
          const std::uint32_t got = PicturePixel(image, x, y);
          if (got != expected && mismatches++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << got << ", expected " << expected;
        }
      }
      EXPECT_EQ(mismatches, 0);
      EXPECT_EQ(utility->DestroyImage(image), S_OK);
    }
  }
}

// JPEGs whose scan data stops early but ends with an EOI marker, and one
// whose header claims 23000 x 23000 pixels over 2.7 KB of data: refused, the
// large one at once. Under wine the imaging component pads cut scans with
// grey and reports success, so there only the large one is checked.
TEST_F(FileCorpus, DamagedJpegsFail) {
  const struct {
    const char* name;
    bool wineLoads;
  } cases[] = {{"bad-cut-scan-with-eoi.jpg", true},
               {"bad-cut-scan-with-eoi-progressive.jpg", true},
               {"bad-claims-23000-squared.jpg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (kWindows && c.wineLoads) continue;
    const auto start = std::chrono::steady_clock::now();
    for (const LONG bits : {24, 32}) EXPECT_EQ(utility->LoadImageFile(P(CorpusPath(c.name)), bits), nullptr) << bits;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

}  // namespace
}  // namespace iu::test
