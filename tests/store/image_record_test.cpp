// Image records and bare DIB sections: creation, the header values written,
// wrapping, inspection and destruction, on real platform bitmaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "component.h"
#include "platform/bitmap.h"

namespace iu {
namespace {

class ImageRecord : public test::ComponentTest {};

TEST_F(ImageRecord, OnlyTwentyFourAndThirtyTwoBitImagesAreMade) {
  for (LONG bits : {0, 1, 8, 16, 31, 33, 48}) EXPECT_EQ(utility->CreateImage(4, 4, bits), nullptr) << bits;
  for (LONG bits : {8, 16, 48}) EXPECT_EQ(utility->CreateDibBitmap(4, 4, nullptr, nullptr, bits), nullptr) << bits;
}

TEST_F(ImageRecord, HeaderAndStrideFollowWidthAndDepth) {
  struct Case {
    LONG width, height, bits;
    DWORD stride;
  };
  for (const Case& c : {Case{1, 2, 24, 4}, Case{2, 2, 24, 8}, Case{3, 2, 24, 12}, Case{4, 2, 24, 12},
                        Case{3, 2, 32, 12}, Case{5, -3, 32, 20}}) {
    DibImage* image = utility->CreateImage(c.width, c.height, c.bits);
    ASSERT_NE(image, nullptr);
    const BITMAPINFOHEADER& h = image->info.bmiHeader;
    EXPECT_EQ(image->stride, c.stride);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);  // the sign is kept: negative is top-down
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, c.stride * static_cast<DWORD>(c.height < 0 ? -c.height : c.height));
    EXPECT_EQ(h.biXPelsPerMeter, 100);
    EXPECT_EQ(h.biYPelsPerMeter, 100);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_NE(image->bitmap, nullptr);
    // Every byte is zero: black, and transparent at 32 bits.
    const auto* p = static_cast<const std::uint8_t*>(image->bits);
    for (DWORD i = 0; i < h.biSizeImage; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(utility->DestroyImage(image), S_OK);
  }
}

TEST_F(ImageRecord, SizesTheSystemCannotHoldFailCleanly) {
  // Byte counts that overflow 32 bits, and sizes no bitmap can have.
  for (auto [w, h] :
       {std::pair<LONG, LONG>{INT_MAX, 1}, {65536, 65536}, {INT_MAX, INT_MAX}, {1, INT_MIN}, {0, 5}, {-4, 5}, {5, 0}}) {
    EXPECT_EQ(utility->CreateImage(w, h, 32), nullptr) << w << "x" << h;
    EXPECT_EQ(utility->CreateDibBitmap(w, h, nullptr, nullptr, 24), nullptr) << w << "x" << h;
  }
}

TEST_F(ImageRecord, DibBitmapReportsItsPixelsAndHeader) {
  void* bits = nullptr;
  BITMAPINFO header;
  std::memset(&header, 0xCC, sizeof(header));
  HBITMAP bitmap = utility->CreateDibBitmap(3, -2, &bits, &header, 24);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(header.bmiHeader.biHeight, -2);
  EXPECT_EQ(header.bmiHeader.biSizeImage, 24u);
  EXPECT_EQ(header.bmiColors[0].rgbBlue, 0);  // the colour entry is zero
  EXPECT_EQ(static_cast<const std::uint8_t*>(bits)[23], 0);
  EXPECT_EQ(utility->DeleteDibBitmap(bitmap), 1);  // 1, not S_OK
  EXPECT_EQ(utility->DeleteDibBitmap(nullptr), E_INVALIDARG);
  // Out arguments may be null.
  bitmap = utility->CreateDibBitmap(2, 2, nullptr, nullptr, 32);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(utility->DeleteDibBitmap(bitmap), 1);
}

TEST_F(ImageRecord, WrapKeepsTheCallersHeaderAndComputesTheStride) {
  HBITMAP bitmap = utility->CreateDibBitmap(5, 2, nullptr, nullptr, 24);
  ASSERT_NE(bitmap, nullptr);
  BITMAPINFO header{};
  header.bmiHeader.biSize = 40;
  header.bmiHeader.biWidth = 5;
  header.bmiHeader.biHeight = 2;
  header.bmiHeader.biBitCount = 16;
  header.bmiHeader.biXPelsPerMeter = 1234;
  header.bmiColors[0].rgbRed = 9;
  std::uint8_t pixels[64] = {};
  EXPECT_EQ(utility->WrapImage(bitmap, pixels, &header), nullptr);  // below 24 bits
  header.bmiHeader.biBitCount = 24;
  EXPECT_EQ(utility->WrapImage(nullptr, pixels, &header), nullptr);
  EXPECT_EQ(utility->WrapImage(bitmap, nullptr, &header), nullptr);
  EXPECT_EQ(utility->WrapImage(bitmap, pixels, nullptr), nullptr);
  DibImage* wrapped = utility->WrapImage(bitmap, pixels, &header);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->stride, 16u);
  EXPECT_EQ(wrapped->bits, pixels);
  EXPECT_EQ(utility->GetImageBitmap(wrapped), bitmap);
  BITMAPINFO out;
  EXPECT_EQ(utility->GetImageHeader(wrapped, nullptr), E_INVALIDARG);
  ASSERT_EQ(utility->GetImageHeader(wrapped, &out), S_OK);
  EXPECT_EQ(std::memcmp(&out, &header, sizeof(out)), 0);
  EXPECT_EQ(utility->FreeImageWrapper(wrapped), S_OK);
  // The bitmap is still the caller's.
  EXPECT_EQ(utility->DeleteDibBitmap(bitmap), 1);
}

TEST(PlatformBitmap, DeletingAForeignOrStaleHandleIsRefused) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = platform::CreateDibSection(&info, &bits);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(platform::DeleteBitmap(bitmap));
  EXPECT_FALSE(platform::DeleteBitmap(bitmap));  // already gone
  int local = 0;
  EXPECT_FALSE(platform::DeleteBitmap(reinterpret_cast<HBITMAP>(&local)));
}

// A deleted bitmap's handle stays refused however many bitmaps are made
// after it, and no later bitmap gets it. (On Windows handles are the
// system's GDI handles.)
TEST_F(ImageRecord, DeletedBitmapHandlesAreNeverHonouredAgain) {
#if defined(_WIN32)
  GTEST_SKIP() << "GDI hands out the handles";
#endif
  HBITMAP stale = utility->CreateDibBitmap(2, 2, nullptr, nullptr, 32);
  ASSERT_NE(stale, nullptr);
  ASSERT_EQ(utility->DeleteDibBitmap(stale), 1);
  // 320 MiB of pixels pass through the allocator, more than AddressSanitizer
  // keeps in quarantine, so the deleted bitmap's memory is handed out again
  // in every build.
  for (int i = 0; i < 320; ++i) {
    DibImage* large = utility->CreateImage(512, 512, 32);
    DibImage* small = utility->CreateImage(2, 2, 32);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(utility->GetImageBitmap(large), stale) << i;
    ASSERT_NE(utility->GetImageBitmap(small), stale) << i;
    ASSERT_EQ(utility->CreateImageFromBitmap(stale, 32), nullptr) << i;
    ASSERT_EQ(utility->DeleteDibBitmap(stale), 0) << i;
    // Both images still own their pixels.
    static_cast<std::uint8_t*>(small->bits)[15] = 1;
    EXPECT_EQ(utility->DestroyImage(small), S_OK);
    EXPECT_EQ(utility->DestroyImage(large), S_OK);
  }
}

TEST(PlatformBitmap, ReadsAreConvertedUprightIntoTheRequestedLayout) {
  // An 8-bit bottom-up bitmap with a palette, read as 32-bit top-down.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = 40;
  info.header.biWidth = 3;
  info.header.biHeight = 2;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biClrUsed = 4;
  for (int i = 0; i < 4; ++i) info.colors[i] = RGBQUAD{static_cast<BYTE>(i * 10), static_cast<BYTE>(i * 20), 7, 0};
  void* bits = nullptr;
  HBITMAP bitmap = platform::CreateDibSection(reinterpret_cast<BITMAPINFO*>(&info), &bits);
  ASSERT_NE(bitmap, nullptr);
  auto* p = static_cast<std::uint8_t*>(bits);  // rows of 4 bytes (padded)
  p[0] = 1, p[1] = 2, p[2] = 3;                // bottom row
  p[4] = 0, p[5] = 3, p[6] = 1;                // top row
  platform::BitmapDescription d;
  ASSERT_TRUE(platform::DescribeBitmap(bitmap, &d));
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 2);
  EXPECT_EQ(d.bitCount, 8);

  BITMAPINFO target{};
  target.bmiHeader.biSize = 40;
  target.bmiHeader.biWidth = 3;
  target.bmiHeader.biHeight = -2;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 32;
  std::uint8_t out[24] = {};
  ASSERT_EQ(platform::ReadBitmapBits(bitmap, 0, 2, out, &target), 2);
  // Memory row 0 of the top-down result is the top row: indices 0, 3, 1.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[4], 30);
  EXPECT_EQ(out[5], 60);
  EXPECT_EQ(out[6], 7);
  EXPECT_EQ(out[8], 10);
  // Memory row 1 is the bottom row: indices 1, 2, 3.
  EXPECT_EQ(out[12], 10);
  EXPECT_EQ(out[20], 30);
  EXPECT_TRUE(platform::DeleteBitmap(bitmap));
}

}  // namespace
}  // namespace iu
