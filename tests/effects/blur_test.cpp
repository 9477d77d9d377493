// The box blur against a naive window mean: through the random-geometry
// harness, on larger images at radii 0 ... 40 with rectangles on every edge,
// and with windows large enough for 64-bit sums; the kernels' division at
// every rounding boundary.
#include "effects/blur.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "effects/blur_p.h"
#include "effects_model.h"
#include "geometry_harness.h"

namespace iu {
namespace {

using test::CanaryImage;

// The radius for a harness case: mostly small, sometimes 0, negative or huge.
LONG CaseRadius(const test::PairCase& c) {
  static const LONG kRadii[] = {1, 1, 2, 3, 4, 5, 7, 9, 15, 0, -3, INT_MAX, INT_MAX - 1, 1 << 30};
  const auto u = [](LONG v) { return static_cast<std::uint32_t>(v); };
  const std::uint32_t h = u(c.x) * 7 + u(c.y) * 13 + u(c.sx) * 17 + u(c.sy) * 19 + u(c.width);
  return kRadii[h % std::size(kRadii)];
}

TEST(BoxBlurRect32, FollowsTheRectangleRuleAtEveryLevel) {
  for (cpu::Level level : test::RunnableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    test::LevelCap cap(level);
    const CanaryImage* source = nullptr;
    LONG radius = 0;
    test::CheckPairGeometry(
        3000, 32, 32, false,
        [&](test::PairImages& im, const test::PairCase& c) {
          source = im.src.get();
          radius = CaseRadius(c);
          return BoxBlurRect32(im.dst->bits(), im.dst->header(), c.x, c.y, c.width, c.height, im.src->bits(),
                               im.src->header(), c.sx, c.sy, radius);
        },
        [&](const std::uint8_t*, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* out) {
          const std::int64_t offset = s - source->bits();
          test::WindowMeanModel(*source, (offset % source->stride()) / 4, offset / source->stride(),
                                std::max<LONG>(radius, 0), out);
        });
  }
}

// Rectangles of a 37 x 29 source, each written into a destination of the
// other orientation at an offset: the whole image, the four corners, and
// strips along each edge.
TEST(BoxBlurRect32, EqualsTheNaiveMeanAtRadiiUpTo40OnEveryEdge) {
  struct Rect {
    LONG sx, sy, width, height;
  } rects[] = {{0, 0, 37, 29}, {0, 0, 5, 4},   {32, 0, 5, 3}, {0, 25, 6, 4}, {31, 24, 6, 5},
               {0, 3, 1, 20},  {36, 2, 1, 25}, {4, 0, 30, 1}, {2, 28, 33, 1}};
  std::mt19937 rng(21);
  CanaryImage src(37, 29, 32), dst(40, -33, 32);
  src.FillRandom(rng);
  for (cpu::Level level : test::RunnableLevels()) {
    test::LevelCap cap(level);
    for (LONG radius = 0; radius <= 40; ++radius) {
      for (const Rect& r : rects) {
        SCOPED_TRACE(std::string(test::LevelName(level)) + " radius " + std::to_string(radius) + " rect " +
                     std::to_string(r.sx) + "," + std::to_string(r.sy));
        dst.Fill(0x01020304);
        ASSERT_EQ(BoxBlurRect32(dst.bits(), dst.header(), 2, 3, r.width, r.height, src.bits(), src.header(), r.sx, r.sy,
                                radius),
                  S_OK);
        ASSERT_TRUE(dst.CanariesIntact());
        for (LONG j = 0; j < r.height; ++j) {
          for (LONG i = 0; i < r.width; ++i) {
            // Row j of the rectangle, from the top of both pictures (the
            // source is bottom-up).
            const std::int64_t srcRow = src.rows() - 1 - (r.sy + j);
            std::uint8_t want[4];
            test::WindowMeanModel(src, r.sx + i, srcRow, radius, want);
            ASSERT_EQ(std::memcmp(dst.AtTop(2 + i, 3 + j), want, 4), 0) << "pixel " << i << "," << j;
          }
        }
      }
    }
  }
}

TEST(BoxBlurRect32, AveragesFourPixelsAtACornerAndNineInside) {
  // Channel values 10 * (x + 3 * row) in blue, 1 more in green at the origin
  // pixel so that the corner's mean is not whole; alpha 255 - blue.
  CanaryImage src(3, 3, 32), dst(3, 3, 32);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 3; ++x) {
      const std::uint32_t b = 10u * (x + 3 * row), g = b + (x == 0 && row == 0 ? 1 : 0);
      src.Set32(x, row, ((255 - b) << 24) | (g << 8) | b);
    }
  ASSERT_EQ(BoxBlurRect32(dst.bits(), dst.header(), 0, 0, 3, 3, src.bits(), src.header(), 0, 0, 1), S_OK);
  // Memory row 0, column 0: pixels 0, 10, 30, 40 -> 20; green 81 / 4 -> 20.
  EXPECT_EQ(dst.Get32(0, 0), ((255u - 20) << 24) | (20u << 8) | 20u);
  // Centre: 0 ... 80 in steps of 10 -> 40; green 361 / 9 -> 40.
  EXPECT_EQ(dst.Get32(1, 1), ((255u - 40) << 24) | (40u << 8) | 40u);
  // Radius 0 and below copy, alpha included.
  for (LONG radius : {0, -1, INT_MIN}) {
    ASSERT_EQ(BoxBlurRect32(dst.bits(), dst.header(), 0, 0, 3, 3, src.bits(), src.header(), 0, 0, radius), S_OK);
    EXPECT_EQ(dst.Pixels(), src.Pixels());
  }
}

// Between the side edges windows are taken as runs, in single precision up
// to 15000 pixels a window: radius 60 on 130 x 140 gives 121 x 121 = 14641,
// radius 62 gives 125 x 125, past the limit.
TEST(BoxBlurRect32, EqualsTheNaiveMeanOnBothSidesOfTheRunLimit) {
  std::mt19937 rng(23);
  CanaryImage src(130, 140, 32), dst(12, 6, 32);
  src.FillRandom(rng);
  for (cpu::Level level : test::RunnableLevels()) {
    test::LevelCap cap(level);
    for (LONG radius : {60, 62}) {
      SCOPED_TRACE(std::string(test::LevelName(level)) + " radius " + std::to_string(radius));
      ASSERT_EQ(BoxBlurRect32(dst.bits(), dst.header(), 0, 0, 12, 6, src.bits(), src.header(), 59, 67, radius), S_OK);
      for (LONG j = 0; j < 6; ++j)
        for (LONG i = 0; i < 12; ++i) {
          std::uint8_t want[4];
          test::WindowMeanModel(src, 59 + i, src.rows() - 1 - (67 + j), radius, want);
          ASSERT_EQ(std::memcmp(dst.AtTop(i, j), want, 4), 0) << "pixel " << i << "," << j;
        }
    }
  }
}

// Windows of more than 2^31 / 255 pixels take 64-bit sums: a 4100 x 2100
// source of opaque white with a radius covering it all.
TEST(BoxBlurRect32, HandlesWindowsTooLargeFor32BitSums) {
  CanaryImage src(4100, 2100, 32, 0), dst(3, 2, 32);
  src.Fill(0xFFFFFFFF);
  src.Set32(4099, 2099, 0x00000000);  // one dark pixel: the mean stays just below 255
  for (LONG radius : {INT_MAX, 5000}) {
    dst.Fill(0);
    ASSERT_EQ(BoxBlurRect32(dst.bits(), dst.header(), 0, 0, 3, 2, src.bits(), src.header(), 4097, 0, radius), S_OK);
    for (int x = 0; x < 3; ++x)
      for (int row = 0; row < 2; ++row) EXPECT_EQ(dst.Get32(x, row), 0xFEFEFEFEu) << x << "," << row;
  }
}

// Prefixes for 256 windows of n pixels, window q spanning prefix pixels
// [q, q + 1]: its channels hold q * n - 1, q * n, q * n + 1 and a sum in
// between (within 0 ... 255 * n), the sums where truncation can go wrong.
std::vector<std::uint32_t> BoundaryPrefixes(std::uint64_t n) {
  std::vector<std::uint32_t> prefix(257 * 4, 0);
  std::uint32_t running[4] = {0, 0, 0, 0};
  for (std::uint64_t q = 0; q < 256; ++q) {
    const std::uint64_t base = q * n, top = 255 * n;
    const std::uint64_t values[4] = {base == 0 ? 0 : base - 1, base, std::min(base + 1, top),
                                     std::min(base + n / 2, top)};
    for (int c = 0; c < 4; ++c) prefix[(q + 1) * 4 + c] = running[c] += static_cast<std::uint32_t>(values[c]);
  }
  return prefix;
}

// The SIMD means multiply by reciprocals (1 / columns and 1 / rows in double
// precision); the truncated results must equal the exact quotients at every
// boundary for windows of 1 ... 80 columns and rows, and for windows near the
// largest the 32-bit path takes.
TEST(BlurKernels, MeanDivisionIsExactAtEveryRoundingBoundary) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shapes;
  for (std::uint32_t c = 1; c <= 80; ++c)
    for (std::uint32_t r = 1; r <= 80; ++r) shapes.emplace_back(c, r);
  shapes.insert(shapes.end(), {{2901, 2901}, {4097, 2049}, {8421504, 1}, {1, 8421503}, {2897, 2903}});
  std::vector<std::int32_t> lo(256), hi(256);
  for (int q = 0; q < 256; ++q) lo[q] = q, hi[q] = q + 1;
  for (cpu::Level level : test::SimdLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    const BlurKernels& k = BlurKernelsFor(level);
    for (const auto& [cols, rows] : shapes) {
      const std::uint64_t n = std::uint64_t{cols} * rows;
      ASSERT_LE(n * 255, std::uint64_t{INT32_MAX});
      const std::vector<std::uint32_t> prefix = BoundaryPrefixes(n);
      std::vector<std::uint32_t> colCount(256, cols);
      std::vector<double> colWeight(256, 1.0 / cols);
      BoxWindows w{lo.data(), hi.data(), colCount.data(), colWeight.data(), rows, 1.0 / rows};
      std::vector<std::uint8_t> want(256 * 4), got(256 * 4);
      BoxMeanRow32_Scalar(prefix.data(), want.data(), 256, w);
      k.mean(prefix.data(), got.data(), 256, w);
      ASSERT_EQ(got, want) << cols << " x " << rows;
    }
  }
}

// Runs multiply by 1 / n rounded up to single precision: exact at every
// boundary for every window size they take.
TEST(BlurKernels, RunDivisionIsExactForEveryWindowSizeUpToTheLimit) {
  for (cpu::Level level : test::SimdLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    const BlurKernels& k = BlurKernelsFor(level);
    for (std::uint32_t n = 1; n <= kMaxRunWindow; ++n) {
      const std::vector<std::uint32_t> prefix = BoundaryPrefixes(n);
      std::vector<std::uint8_t> want(256 * 4), got(256 * 4);
      BoxMeanRun32_Scalar(prefix.data(), want.data(), 256, 1, n, RunWeight(n));
      k.run(prefix.data(), got.data(), 256, 1, n, RunWeight(n));
      ASSERT_EQ(got, want) << "n " << n;
    }
  }
}

TEST(BoxBlurRect32, RefusesWhatTheRectangleRuleRefuses) {
  CanaryImage a(4, 4, 32), b(4, 4, 24);
  EXPECT_EQ(BoxBlurRect32(a.bits(), a.header(), 0, 0, 2, 2, b.bits(), b.header(), 0, 0, 2), E_INVALIDARG);
  EXPECT_EQ(BoxBlurRect32(a.bits(), a.header(), 0, 0, 2, 2, a.bits(), a.header(), 3, 0, 2), E_INVALIDARG);
  EXPECT_EQ(BoxBlurRect32(a.bits(), a.header(), 0, 0, 2, 2, nullptr, a.header(), 0, 0, 2), E_INVALIDARG);
}

}  // namespace
}  // namespace iu
