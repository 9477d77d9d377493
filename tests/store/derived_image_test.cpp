// Images made from bitmaps and duplicates: the picture arrives upright in
// the requested layout, 32-bit results are opaque, and every refusal leaves
// nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "component.h"
#include "platform/bitmap.h"

namespace iu {
namespace {

// A bitmap header with a full colour table, for 8-bit sources.
struct PaletteInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

// A source bitmap of our platform (a DIB section on Windows) with a random
// picture, and the picture's colours by (column, row from the top).
class SourceBitmap {
 public:
  SourceBitmap(LONG width, LONG height, int bitCount, std::uint32_t seed) : width_(width), height_(height) {
    std::memset(&info_, 0, sizeof(info_));
    info_.header.biSize = sizeof(BITMAPINFOHEADER);
    info_.header.biWidth = width;
    info_.header.biHeight = height;
    info_.header.biPlanes = 1;
    info_.header.biBitCount = static_cast<WORD>(bitCount);
    std::mt19937 rng(seed);
    for (RGBQUAD& c : info_.colors)
      c = RGBQUAD{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0};
    void* bits = nullptr;
    bitmap_ = platform::CreateDibSection(reinterpret_cast<const BITMAPINFO*>(&info_), &bits);
    if (!bitmap_) return;
    pixels_ = static_cast<std::uint8_t*>(bits);
    stride_ = ((std::int64_t{width} * bitCount + 31) / 32) * 4;
    for (std::int64_t i = 0; i < stride_ * Rows(); ++i) pixels_[i] = static_cast<std::uint8_t>(rng());
  }
  ~SourceBitmap() {
    if (bitmap_) platform::DeleteBitmap(bitmap_);
  }
  HBITMAP handle() const { return bitmap_; }
  std::int64_t Rows() const { return height_ < 0 ? -std::int64_t{height_} : height_; }

  // Blue, green, red of the picture at (x, row from the top) as 0x00RRGGBB.
  std::uint32_t Colour(std::int64_t x, std::int64_t top) const {
    const std::int64_t memoryRow = height_ < 0 ? top : Rows() - 1 - top;
    const std::uint8_t* p = pixels_ + memoryRow * stride_;
    if (info_.header.biBitCount == 8) {
      const RGBQUAD& c = info_.colors[p[x]];
      return std::uint32_t{c.rgbBlue} | std::uint32_t{c.rgbGreen} << 8 | std::uint32_t{c.rgbRed} << 16;
    }
    p += x * (info_.header.biBitCount / 8);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  }

 private:
  LONG width_, height_;
  PaletteInfo info_;
  HBITMAP bitmap_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  std::int64_t stride_ = 0;
};

class DerivedImages : public test::ComponentTest {};

TEST_F(DerivedImages, BitmapPixelsArriveUprightInTheRequestedLayout) {
  for (int sourceBits : {8, 24, 32}) {
    for (LONG sign : {1, -1}) {
      for (LONG bitCount : {24, 32}) {
        SCOPED_TRACE(std::to_string(sourceBits) + " bits, height sign " + std::to_string(sign) + ", into " +
                     std::to_string(bitCount));
        SourceBitmap source(7, 5 * sign, sourceBits, static_cast<std::uint32_t>(sourceBits + sign));
        ASSERT_NE(source.handle(), nullptr);
        DibImage* image = utility->CreateImageFromBitmap(source.handle(), bitCount);
        ASSERT_NE(image, nullptr);
        const BITMAPINFOHEADER& h = image->info.bmiHeader;
        EXPECT_EQ(h.biWidth, 7);
        EXPECT_EQ(h.biHeight < 0 ? -h.biHeight : h.biHeight, 5);
        EXPECT_EQ(h.biBitCount, bitCount);
        EXPECT_EQ(h.biSizeImage, image->stride * 5u);
        EXPECT_EQ(image->stride, bitCount == 32 ? 28u : 24u);
        for (std::int64_t top = 0; top < 5; ++top) {
          const std::int64_t memoryRow = h.biHeight < 0 ? top : 4 - top;
          for (std::int64_t x = 0; x < 7; ++x) {
            const std::uint32_t pixel = test::RecordPixel(image, x, memoryRow);
            EXPECT_EQ(pixel & 0xFFFFFF, source.Colour(x, top)) << x << "," << top;
            if (bitCount == 32) {
              EXPECT_EQ(pixel >> 24, 0xFFu) << x << "," << top;
            }
          }
        }
        EXPECT_EQ(utility->DestroyImage(image), S_OK);
      }
    }
  }
}

TEST_F(DerivedImages, BitmapRefusals) {
  SourceBitmap source(3, 3, 24, 1);
  ASSERT_NE(source.handle(), nullptr);
  for (LONG bitCount : {0, 8, 16, 33}) EXPECT_EQ(utility->CreateImageFromBitmap(source.handle(), bitCount), nullptr);
  EXPECT_EQ(utility->CreateImageFromBitmap(nullptr, 32), nullptr);
}

// The copy is made in memory that is not cleared first: the larger sizes
// reuse, on platforms that keep freed blocks, the block of an image just
// destroyed full of other bytes, which a byte left unwritten would show.
TEST_F(DerivedImages, DuplicateCopiesEveryByteInTheSameOrientation) {
  const std::pair<LONG, LONG> sizes[] = {{6, 4}, {6, -4}, {67, 31}, {67, -31}, {131, 129}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    DibImage* image = utility->CreateImage(width, height, 32);
    ASSERT_NE(image, nullptr);
    std::mt19937 rng(static_cast<std::uint32_t>(height + 10));
    auto* p = static_cast<std::uint8_t*>(image->bits);
    for (DWORD i = 0; i < image->info.bmiHeader.biSizeImage; ++i) p[i] = static_cast<std::uint8_t>(rng());
    DibImage* dirty = utility->CreateImage(width, height, 32);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty->bits, 0xA7, dirty->info.bmiHeader.biSizeImage);
    utility->DestroyImage(dirty);
    DibImage* copy = utility->DuplicateImage(image);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->bits, image->bits);
    EXPECT_EQ(copy->info.bmiHeader.biHeight, height);
    EXPECT_EQ(copy->info.bmiHeader.biBitCount, 32);
    EXPECT_EQ(test::RecordPixels(copy), test::RecordPixels(image));
    utility->DestroyImage(copy);
    utility->DestroyImage(image);
  }
}

TEST_F(DerivedImages, DuplicateRefusesNullAnd24BitImages) {
  EXPECT_EQ(utility->DuplicateImage(nullptr), nullptr);
  DibImage* image = utility->CreateImage(5, 3, 24);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(utility->DuplicateImage(image), nullptr);
  utility->DestroyImage(image);
}

}  // namespace
}  // namespace iu
