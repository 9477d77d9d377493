// The table of live bitmaps under many threads: bitmaps made on one thread
// are described and deleted on another, every handle stays distinct, and a
// deleted handle is refused everywhere afterwards. More threads run than the
// table has shards, so some threads share one.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/bitmap.h"

namespace iu::platform {
namespace {

constexpr int kThreads = 72;
constexpr int kPerThread = 40;

BITMAPINFO Info(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return info;
}

// Thread t's bitmap i: its own size, its first pixel tagged with t and i.
LONG WidthOf(int t) {
  return t + 1;
}
LONG HeightOf(int i) {
  return i % 5 + 1;
}
std::uint32_t Tag(int t, int i) {
  return static_cast<std::uint32_t>(t) << 16 | static_cast<std::uint32_t>(i);
}

TEST(BitmapTable, HandlesMadeOnOneThreadServeAndDieOnAnother) {
  std::vector<std::vector<HBITMAP>> made(kThreads, std::vector<HBITMAP>(kPerThread));
  std::vector<int> failures(kThreads, 0);
  std::barrier sync(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const BITMAPINFO info = Info(WidthOf(t), HeightOf(i));
        void* bits = nullptr;
        made[t][i] = CreateDibSection(&info, &bits);
        const std::uint32_t tag = Tag(t, i);
        if (made[t][i]) std::memcpy(bits, &tag, 4);
      }
      sync.arrive_and_wait();
      // Another thread's bitmaps: described, read back, deleted once.
      const int other = (t + 1) % kThreads;
      for (int i = 0; i < kPerThread; ++i) {
        BitmapDescription d;
        std::uint32_t pixels[kThreads] = {};
        BITMAPINFO target = Info(WidthOf(other), 1);  // bottom-up: scan line 0 is memory row 0
        const bool ok = DescribeBitmap(made[other][i], &d) && d.width == WidthOf(other) && d.height == HeightOf(i) &&
                        ReadBitmapBits(made[other][i], 0, 1, pixels, &target) == 1 && pixels[0] == Tag(other, i) &&
                        DeleteBitmap(made[other][i]) && !DeleteBitmap(made[other][i]);
        failures[t] += ok ? 0 : 1;
      }
    });
  for (std::thread& t : threads) t.join();

  std::set<HBITMAP> distinct;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    for (HBITMAP h : made[t]) {
      ASSERT_NE(h, nullptr);
      distinct.insert(h);
      BitmapDescription d;
      EXPECT_FALSE(DescribeBitmap(h, &d));
    }
  }
  EXPECT_EQ(distinct.size(), std::size_t{kThreads} * kPerThread);

  // The freed slots are reused with new generations: no old handle returns.
  std::vector<HBITMAP> again;
  for (int i = 0; i < 2 * kPerThread; ++i) {
    const BITMAPINFO info = Info(1, 1);
    void* bits = nullptr;
    again.push_back(CreateDibSection(&info, &bits));
    ASSERT_NE(again.back(), nullptr);
    EXPECT_EQ(distinct.count(again.back()), 0u) << i;
  }
  for (HBITMAP h : again) EXPECT_TRUE(DeleteBitmap(h));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A thread's next bitmap may take the pixel memory of one it deleted, but
// only when that memory holds it and is not much larger; small bitmaps take
// small blocks and do not push out the large ones.
TEST(BitmapTable, FreedPixelMemoryServesOnlyBitmapsItFits) {
  if (kAddressSanitizer) GTEST_SKIP() << "freed pixels are not kept under AddressSanitizer";
  struct Row {
    LONG firstWidth, firstHeight, width, height;
    bool reused;
  };
  const Row rows[] = {
      {256, 256, 256, 256, true},   // the same size
      {256, 256, 256, -256, true},  // the other orientation
      {256, 256, 256, 200, true},   // a little smaller
      {256, 256, 256, 257, false},  // one row more
      {256, 256, 256, 150, false},  // under three quarters
      {64, 64, 64, 64, true},       // a small block
      {64, 64, 64, -56, true},      // a little smaller, the other orientation
      {64, 64, 64, 65, false},      // one row more
      {128, 128, 128, 112, true},   // a small bitmap in a large block it nearly fills
  };
  for (const Row& r : rows) {
    const BITMAPINFO first = Info(r.firstWidth, r.firstHeight);
    void* firstBits = nullptr;
    const HBITMAP a = CreateDibSection(&first, &firstBits);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(DeleteBitmap(a));
    const BITMAPINFO next = Info(r.width, r.height);
    void* nextBits = nullptr;
    const HBITMAP b = CreateDibSection(&next, &nextBits);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(nextBits == firstBits, r.reused) << r.width << " x " << r.height;
    std::memset(nextBits, 0xA5, static_cast<std::size_t>(r.width) * 4 * (r.height < 0 ? -r.height : r.height));
    EXPECT_TRUE(DeleteBitmap(b));
  }

  // More small bitmaps than are kept, made and deleted between two large ones.
  const BITMAPINFO large = Info(300, 300), small = Info(48, 48);
  void* largeBits = nullptr;
  HBITMAP a = CreateDibSection(&large, &largeBits);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(DeleteBitmap(a));
  HBITMAP smalls[6];
  void* smallBits = nullptr;
  for (HBITMAP& h : smalls) ASSERT_NE(h = CreateDibSection(&small, &smallBits), nullptr);
  for (HBITMAP h : smalls) ASSERT_TRUE(DeleteBitmap(h));
  void* againBits = nullptr;
  a = CreateDibSection(&large, &againBits);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(againBits, largeBits);
  EXPECT_TRUE(DeleteBitmap(a));
}

}  // namespace
}  // namespace iu::platform
