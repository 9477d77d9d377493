// The bounds scans against a brute-force model over random pictures and
// rectangles at every level, and the worked cases of both row orders.
#include "alpha/bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "alpha/bounds_p.h"
#include "cpu_levels.h"
#include "geometry_harness.h"
#include "kernel_inputs.h"

// RECT lives in the global namespace, so its test helpers do too.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace iu {
namespace {

using test::CanaryImage;

constexpr COLORREF kKey = 0x00030201;
constexpr std::uint32_t kKeyWord = 0x00010203;

// ---- scans against the model ------------------------------------------------

enum class Scan { kAlpha, kKey, kContent };

struct Outcome {
  HRESULT hr;
  RECT bounds;
};

HRESULT RunScan(Scan scan, const CanaryImage& image, LONG x, LONG y, LONG w, LONG h, LONG lo, LONG hi, RECT* bounds) {
  switch (scan) {
    case Scan::kAlpha:
      return AlphaBounds32(image.bits(), image.header(), x, y, w, h, lo, hi, bounds);
    case Scan::kKey:
      return image.pixelBytes() == 4 ? KeyBounds32(image.bits(), image.header(), x, y, w, h, kKey, bounds)
                                     : KeyBounds24(image.bits(), image.header(), x, y, w, h, kKey, bounds);
    case Scan::kContent:
      return ContentBounds32(image.bits(), image.header(), x, y, w, h, kKey, lo, hi, bounds);
  }
  return E_FAIL;
}

// Every pixel of the picture, tested in picture terms: (column, row from the top).
Outcome Model(Scan scan, const CanaryImage& image, LONG x, LONG y, LONG w, LONG h, LONG lo, LONG hi) {
  const std::int64_t width = image.width(), rows = image.rows();
  const std::int64_t cols = std::min<std::int64_t>(std::int64_t{x} + w, width) - x;
  const std::int64_t count = std::min<std::int64_t>(std::int64_t{y} + h, rows) - y;
  std::int64_t a = std::clamp<LONG>(lo, 0, 255), b = std::clamp<LONG>(hi, 0, 255);
  if (a > b) std::swap(a, b);
  // The combined scan counts memory rows; its first row is the topmost in the picture.
  const bool memoryRows = scan == Scan::kContent && !image.topDown();
  const std::int64_t r0 = memoryRows ? rows - y - count : y;
  std::int64_t left = INT64_MAX, right = -1, top = INT64_MAX, bottom = -1;
  for (std::int64_t m = 0; m < rows; ++m) {
    const std::int64_t pictureRow = image.topDown() ? m : rows - 1 - m;
    const std::int64_t scanned = scan == Scan::kContent ? m : pictureRow;
    if (scanned < y || scanned >= y + count) continue;
    for (std::int64_t c = x; c < x + cols; ++c) {
      const std::uint32_t p = image.Get32(c, m);
      const bool keyPass = (p & 0xFFFFFF) != kKeyWord, alphaPass = (p >> 24) >= a && (p >> 24) <= b;
      const bool pass = scan == Scan::kKey ? keyPass : (scan == Scan::kAlpha ? alphaPass : keyPass && alphaPass);
      if (!pass) continue;
      left = std::min(left, c), right = std::max(right, c);
      top = std::min(top, pictureRow), bottom = std::max(bottom, pictureRow);
    }
  }
  if (right < 0) return {S_FALSE, RECT{x, static_cast<LONG>(r0), x, static_cast<LONG>(r0)}};
  return {S_OK,
          RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)}};
}

// Pictures where passing pixels are sparse: key colour and alpha 0 mostly.
void SparsePicture(CanaryImage& image, std::mt19937& rng, int passPercent) {
  std::uniform_int_distribution<int> percent(0, 99), byte(0, 255);
  for (std::int64_t m = 0; m < image.rows(); ++m) {
    for (LONG c = 0; c < image.width(); ++c) {
      std::uint32_t p = kKeyWord;
      if (percent(rng) < passPercent) p ^= static_cast<std::uint32_t>(byte(rng)) << (8 * (byte(rng) % 3));
      if (percent(rng) < passPercent) p |= static_cast<std::uint32_t>(test::kEdgeAlphas[byte(rng) % 8]) << 24;
      image.Set32(c, m, p);
    }
  }
}

class BoundsModel : public ::testing::TestWithParam<std::tuple<Scan, int>> {};

// Through the harness: random geometry, hostile extents, both orientations;
// the picture is made sparse for the scan and restored, so the harness also
// sees that nothing was written.
TEST_P(BoundsModel, HarnessCasesAgreeWithTheModel) {
  const auto [scan, bits] = GetParam();
  for (cpu::Level level : test::RunnableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    test::LevelCap cap(level);
    std::mt19937 rng(1);
    test::CheckSingleGeometry(
        3000, bits,
        [&](CanaryImage& image, const test::SingleCase& c) -> HRESULT {
          std::vector<std::uint8_t> saved(image.bits(), image.bits() + image.pixelByteCount());
          SparsePicture(image, rng, 15);
          RECT got{-7, -7, -7, -7};
          const HRESULT hr = RunScan(scan, image, c.x, c.y, c.width, c.height, 1, 255, &got);
          if (c.x >= 0 && c.y >= 0) {
            const Outcome want = Model(scan, image, c.x, c.y, c.width, c.height, 1, 255);
            EXPECT_EQ(hr, want.hr);
            EXPECT_EQ(got, want.bounds);
          } else {
            EXPECT_EQ(got, (RECT{-7, -7, -7, -7}));  // bounds not written on E_INVALIDARG
          }
          std::copy(saved.begin(), saved.end(), image.bits());
          return hr == S_FALSE ? S_OK : hr;
        },
        [](const CanaryImage& before, std::int64_t x, std::int64_t row, std::uint8_t* out) {
          std::memcpy(out, before.At(x, row), static_cast<std::size_t>(before.pixelBytes()));
        },
        0, [](const test::SingleCase& c) { return c.x >= 0 && c.y >= 0; });
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(AllScans, BoundsModel,
                         ::testing::Values(std::tuple{Scan::kAlpha, 32}, std::tuple{Scan::kKey, 32},
                                           std::tuple{Scan::kKey, 24}, std::tuple{Scan::kContent, 32}));

// Wider pictures, so that every vector loop and the margin search of the rows
// between the first and last matching rows are exercised.
TEST(Bounds, WidePicturesAgreeWithTheModelAtEveryLevel) {
  std::mt19937 rng(99);
  for (int n = 0; n < 200; ++n) {
    std::uniform_int_distribution<int> side(1, 90), coin(0, 1), percent(0, 6);
    CanaryImage image(side(rng), side(rng) * (coin(rng) ? 1 : -1), 32);
    SparsePicture(image, rng, percent(rng));
    std::uniform_int_distribution<int> coord(0, 40), extent(-5, 100), alpha(-10, 270);
    const LONG x = coord(rng), y = coord(rng), w = extent(rng), h = extent(rng), lo = alpha(rng), hi = alpha(rng);
    for (Scan scan : {Scan::kAlpha, Scan::kKey, Scan::kContent}) {
      const Outcome want = Model(scan, image, x, y, w, h, lo, hi);
      for (cpu::Level level : test::RunnableLevels()) {
        test::LevelCap cap(level);
        RECT got{};
        ASSERT_EQ(RunScan(scan, image, x, y, w, h, lo, hi, &got), want.hr) << n << " " << test::LevelName(level);
        ASSERT_EQ(got, want.bounds) << n << " scan " << int(scan) << " " << test::LevelName(level);
      }
    }
  }
}

// Whole-width rectangles of gapless rows are searched as one run that
// crosses row ends; inset rectangles row by row. Passing pixels at the
// corners and edges, in 1-pixel, odd-width and tall narrow pictures, must
// land in the same bounds either way and at every level.
TEST(Bounds, ContentAtTheEdgesOfRunsAndRowsAgreesWithTheModel) {
  struct Spot {
    int x, y;  // negative: counted from the right or bottom edge
  };
  const Spot spots[][2] = {
      {{0, 0}, {0, 0}},   {{-1, -1}, {-1, -1}}, {{-1, 0}, {-1, 0}},  {{0, -1}, {0, -1}},
      {{0, 1}, {-1, -2}}, {{2, 0}, {1, -1}},    {{-1, 1}, {-1, -2}}, {{1, 1}, {1, 1}},
  };
  const std::pair<LONG, LONG> shapes[] = {{1, 1},   {1, 130}, {3, 90},  {67, 5},  {130, 3},
                                          {65, 66}, {1, -1},  {3, -90}, {67, -5}, {129, -4}};
  for (auto [w, h] : shapes) {
    CanaryImage image(w, h, 32);
    const std::int64_t rows = image.rows();
    for (const auto& pair : spots) {
      image.Fill(kKeyWord);  // key colour, alpha 0: nothing passes
      for (const Spot& s : pair) {
        const std::int64_t c = s.x < 0 ? w + s.x : std::min<std::int64_t>(s.x, w - 1);
        const std::int64_t r = s.y < 0 ? rows + s.y : std::min<std::int64_t>(s.y, rows - 1);
        std::uint8_t* p = image.AtTop(std::max<std::int64_t>(c, 0), std::max<std::int64_t>(r, 0));
        p[1] = 0x40, p[3] = 0x80;
      }
      const LONG insets[][4] = {{0, 0, w, static_cast<LONG>(rows)},
                                {0, 0, w + 5, static_cast<LONG>(rows) + 5},
                                {1, 0, w - 1, static_cast<LONG>(rows)},
                                {0, 1, w, static_cast<LONG>(rows) - 2}};
      for (const auto& in : insets) {
        for (Scan scan : {Scan::kAlpha, Scan::kKey, Scan::kContent}) {
          const Outcome want = Model(scan, image, in[0], in[1], in[2], in[3], 1, 255);
          for (cpu::Level level : test::RunnableLevels()) {
            test::LevelCap cap(level);
            RECT got{};
            ASSERT_EQ(RunScan(scan, image, in[0], in[1], in[2], in[3], 1, 255, &got), want.hr)
                << w << "x" << h << " scan " << int(scan) << " " << test::LevelName(level);
            ASSERT_EQ(got, want.bounds) << w << "x" << h << " at (" << pair[0].x << "," << pair[0].y << ") rect "
                                        << in[0] << "," << in[1] << " scan " << int(scan) << " "
                                        << test::LevelName(level);
          }
        }
      }
    }
  }
}

// Runs of over 1 MB take the prefetching loops. One row just over that size,
// aligned and one byte off, with passing pixels at its ends, on both sides
// of a step and of an 8 KB prefetch block, under ranges that take each form
// of the alpha test; the background's alpha lies just outside each range.
TEST(Bounds, LongRunsFindTheirEndsAtEveryLevel) {
  constexpr int kCount = 256 * 1024 + 67;
  struct Range {
    std::uint8_t lo, hi, inside, outside;
  };
  const Range ranges[] = {{0, 150, 150, 151}, {90, 255, 90, 89}, {60, 140, 140, 141}, {60, 140, 60, 59}};
  const std::pair<int, int> spots[] = {{-1, -1},       {0, 0},     {kCount - 1, kCount - 1},
                                       {2047, 2048},   {63, 2111}, {kCount - 68, kCount - 68},
                                       {5, kCount - 3}};
  std::vector<std::uint8_t> buffer(std::size_t{kCount} * 4 + 1);
  for (int offset : {0, 1}) {
    std::uint8_t* row = buffer.data() + offset;
    for (const Range& r : ranges) {
      const std::uint32_t background = kKeyWord | std::uint32_t{r.outside} << 24;
      for (auto [a, b] : spots) {
        for (int i = 0; i < kCount; ++i) std::memcpy(row + std::size_t{4} * i, &background, 4);
        for (int at : {a, b}) {
          if (at < 0) continue;
          row[std::size_t{4} * at] = 0x43;  // not the key colour
          row[std::size_t{4} * at + 3] = r.inside;
        }
        const PixelTest t{kKeyWord, r.lo, r.hi};
        for (cpu::Level level : test::RunnableLevels()) {
          const BoundsKernels& k = BoundsKernelsFor(level);
          for (const FindKernels* f : {&k.key32, &k.alpha32, &k.content32}) {
            SCOPED_TRACE(::testing::Message() << test::LevelName(level) << " offset " << offset << " range "
                                              << int(r.lo) << "-" << int(r.hi) << " spots " << a << "," << b);
            EXPECT_EQ(f->first(row, kCount, t), a);
            EXPECT_EQ(f->last(row, kCount, t), b);
          }
        }
      }
    }
  }
}

// A whole picture of over 1 MB is one prefetching run across row ends.
TEST(Bounds, LargePicturesAgreeWithTheModelAtEveryLevel) {
  const std::pair<int, int> spots[][2] = {{{1023, 0}, {0, 259}}, {{500, 128}, {501, 129}}, {{0, 259}, {1023, 259}}};
  for (LONG height : {260, -260}) {
    CanaryImage image(1024, height, 32);
    for (const auto& pair : spots) {
      image.Fill(kKeyWord);  // key colour, alpha 0: nothing passes
      for (auto [x, y] : pair) {
        std::uint8_t* p = image.AtTop(x, y);
        p[2] = 0x11, p[3] = 0xC0;
      }
      for (Scan scan : {Scan::kAlpha, Scan::kKey, Scan::kContent}) {
        const Outcome want = Model(scan, image, 0, 0, 1024, 260, 1, 255);
        for (cpu::Level level : test::RunnableLevels()) {
          test::LevelCap cap(level);
          RECT got{};
          EXPECT_EQ(RunScan(scan, image, 0, 0, 1024, 260, 1, 255, &got), want.hr);
          EXPECT_EQ(got, want.bounds) << height << " scan " << int(scan) << " " << test::LevelName(level);
        }
      }
    }
  }
}

// ---- worked cases -------------------------------------------------------------

// 4 x 3, all alpha 0 except column 2 of the top picture row (alpha 200).
void MarkTopPixel(CanaryImage& image) {
  image.Fill(0x00101010);
  image.AtTop(2, 0)[3] = 200;
}

TEST(Bounds, CombinedScanCountsRowsFromMemoryRowZero) {
  struct Case {
    LONG height;
    Scan scan;
    LONG x, y, w, h;
    HRESULT hr;
    RECT bounds;
  };
  const Case cases[] = {
      {3, Scan::kAlpha, 0, 0, 4, 3, S_OK, {2, 0, 2, 0}},      {3, Scan::kAlpha, 0, 1, 4, 2, S_FALSE, {0, 1, 0, 1}},
      {3, Scan::kContent, 0, 1, 4, 2, S_OK, {2, 0, 2, 0}},  // memory rows 1 and 2 hold the top row
      {-3, Scan::kAlpha, 0, 0, 4, 3, S_OK, {2, 0, 2, 0}},     {-3, Scan::kContent, 0, 0, 4, 3, S_OK, {2, 0, 2, 0}},
      {-3, Scan::kAlpha, 0, 1, 4, 2, S_FALSE, {0, 1, 0, 1}},  {-3, Scan::kContent, 0, 1, 4, 2, S_FALSE, {0, 1, 0, 1}},
      {3, Scan::kContent, 4, 1, 4, 2, S_FALSE, {4, 0, 4, 0}},  // x = width: nothing, r0 = 3 - 1 - 2
      {3, Scan::kAlpha, 4, 1, 4, 2, S_FALSE, {4, 1, 4, 1}},
  };
  for (const Case& c : cases) {
    CanaryImage image(4, c.height, 32);
    MarkTopPixel(image);
    RECT got{};
    EXPECT_EQ(RunScan(c.scan, image, c.x, c.y, c.w, c.h, 1, 255, &got), c.hr);
    EXPECT_EQ(got, c.bounds) << "height " << c.height << " scan " << int(c.scan) << " y " << c.y;
    EXPECT_EQ(RunScan(c.scan, image, c.x, c.y, c.w, c.h, 1, 255, nullptr), c.hr);  // bounds optional
  }
}

TEST(Bounds, AlphaLimitsAreClampedAndOrdered) {
  CanaryImage image(3, 1, 32);
  image.Set32(0, 0, 0x00000001), image.Set32(1, 0, 0x96000001), image.Set32(2, 0, 0xFF000001);
  struct Case {
    LONG lo, hi;
    HRESULT hr;
    LONG left, right;
  };
  for (const Case& c : {Case{300, -4, S_OK, 0, 2}, Case{200, 100, S_OK, 1, 1}, Case{256, 1000, S_OK, 2, 2},
                        Case{1, 100, S_FALSE, 0, 0}}) {
    RECT got{};
    EXPECT_EQ(AlphaBounds32(image.bits(), image.header(), 0, 0, 3, 1, c.lo, c.hi, &got), c.hr) << c.lo << " " << c.hi;
    EXPECT_EQ(got.left, c.left);
    EXPECT_EQ(got.right, c.right);
  }
}

TEST(Bounds, TwoPixelsSpanTheBoxInEveryScan) {
  for (LONG height : {4, -4}) {
    CanaryImage image(5, height, 32);
    image.Fill(kKeyWord);  // key colour, alpha 0: nothing passes
    for (auto [x, y] : {std::pair{1, 1}, std::pair{3, 2}}) {
      std::uint8_t* p = image.AtTop(x, y);
      p[0] = 0x77, p[3] = 0x80;
    }
    for (Scan scan : {Scan::kAlpha, Scan::kKey, Scan::kContent}) {
      RECT got{};
      EXPECT_EQ(RunScan(scan, image, 0, 0, 5, 4, 1, 255, &got), S_OK);
      EXPECT_EQ(got, (RECT{1, 1, 3, 2})) << height << " " << int(scan);
    }
  }
}

TEST(Bounds, KeyScanIgnoresAlphaAndChecksArguments) {
  CanaryImage image(3, 2, 32), image24(3, 2, 24);
  image.Fill(kKeyWord | 0xFF000000);
  image.Set32(1, 0, 0x00000000);  // fully transparent, not the key colour
  RECT got{};
  EXPECT_EQ(KeyBounds32(image.bits(), image.header(), 0, 0, 3, 2, kKey, &got), S_OK);
  EXPECT_EQ(got, (RECT{1, 1, 1, 1}));
  const RECT untouched{9, 9, 9, 9};
  got = untouched;
  EXPECT_EQ(KeyBounds32(image.bits(), image.header(), -1, 0, 3, 2, kKey, &got), E_INVALIDARG);
  EXPECT_EQ(AlphaBounds32(image.bits(), image.header(), 0, -1, 3, 2, 0, 255, &got), E_INVALIDARG);
  EXPECT_EQ(AlphaBounds32(image24.bits(), image24.header(), 0, 0, 3, 2, 0, 255, &got), E_INVALIDARG);
  EXPECT_EQ(KeyBounds24(image.bits(), image.header(), 0, 0, 3, 2, kKey, &got), E_INVALIDARG);
  EXPECT_EQ(ContentBounds32(nullptr, image.header(), 0, 0, 3, 2, kKey, 0, 255, &got), E_INVALIDARG);
  EXPECT_EQ(got, untouched);
}

}  // namespace
}  // namespace iu
