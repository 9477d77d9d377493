// The box blur against a naive window mean: through the random-geometry
// harness, on larger images at radii 0 ... 40 with rectangles on every edge,
// and with windows large enough for 64-bit sums; the kernels' division at
// every rounding boundary.
#include "effects/blur.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// A padded source written out in full: zeros with the held image in place.
std::unique_ptr<CanaryImage> MaterialisedSource(const PaddedSource& p, const CanaryImage& held) {
  auto full = std::make_unique<CanaryImage>(static_cast<LONG>(p.width), static_cast<LONG>(p.rows), 32, 0);
  for (std::int64_t m = 0; m < held.rows(); ++m)
    for (std::int64_t x = 0; x < held.width(); ++x) full->Set32(p.column + x, p.row + m, held.Get32(x, m));
  return full;
}

// The padded blur gives the bytes of the naive mean over the source written
// out in full, zeros counted: random sources, held images placed anywhere in
// them (touching edges or not), rectangles anywhere, radii from 0 to past the
// source's size and across the run limit, at every level. Pixels outside the
// rectangle keep their value.
TEST(BoxBlurPaddedRect32, EqualsTheNaiveMeanOfTheSourceWrittenOut) {
  for (cpu::Level level : test::RunnableLevels()) {
    test::LevelCap cap(level);
    for (std::uint32_t seed = 0; seed < 120; ++seed) {
      SCOPED_TRACE(std::string(test::LevelName(level)) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      const auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
      };
      // One case in four holds nearly all of a larger source, with radii
      // around the run limit (windows of up to 125 x 125 pixels).
      const bool large = seed % 4 == 0;
      PaddedSource p;
      p.width = large ? pick(130, 150) : pick(1, 40), p.rows = large ? pick(130, 150) : pick(1, 40);
      const std::int64_t heldWidth = large ? pick(p.width - 10, p.width) : pick(1, p.width);
      const std::int64_t heldRows = large ? pick(p.rows - 10, p.rows) : pick(1, p.rows);
      CanaryImage held(static_cast<LONG>(heldWidth), static_cast<LONG>(heldRows) * (seed % 3 ? 1 : -1), 32);
      held.FillRandom(rng);
      p.bits = held.bits(), p.header = held.header();
      p.column = pick(0, p.width - heldWidth), p.row = pick(0, p.rows - heldRows);
      const LONG radius = static_cast<LONG>(large ? pick(50, 62) : pick(0, 45));
      const std::int64_t w = pick(1, std::min<std::int64_t>(p.width, large ? 12 : 24));
      const std::int64_t h = pick(1, std::min<std::int64_t>(p.rows, large ? 12 : 24));
      const std::int64_t sx = pick(0, p.width - w), sy = pick(0, p.rows - h);
      CanaryImage dst(static_cast<LONG>(w + 3), static_cast<LONG>(h + 2), 32);
      dst.FillRandom(rng);
      const std::vector<std::uint8_t> before = dst.Pixels();
      const std::int64_t x = pick(0, 3), y = pick(0, 2);
      ASSERT_EQ(BoxBlurPaddedRect32(dst.bits(), dst.header(), x, y, w, h, p, sx, sy, radius), S_OK);
      ASSERT_TRUE(dst.CanariesIntact());
      const std::unique_ptr<CanaryImage> full = MaterialisedSource(p, held);
      std::size_t i = 0;
      for (std::int64_t m = 0; m < dst.rows(); ++m) {
        for (std::int64_t c = 0; c < dst.width(); ++c, i += 4) {
          std::uint8_t want[4];
          if (c >= x && c < x + w && m >= y && m < y + h)
            test::WindowMeanModel(*full, sx + c - x, sy + m - y, radius, want);
          else
            std::memcpy(want, &before[i], 4);
          ASSERT_EQ(std::memcmp(dst.At(c, m), want, 4), 0) << "pixel " << c << ", memory row " << m;
        }
      }
    }
  }
}

// Windows of more pixels than 32-bit sums of a held source that size could
// take, whose sums stay small because most of the window is zeros: opaque
// white held 2000 x 2000 in a 6000 x 6000 source, radius 2000, so windows of
// up to 4001 x 4001 pixels of which at most 2000 x 2000 are white.
TEST(BoxBlurPaddedRect32, CountsEveryZeroOfWindowsLargerThan32BitSumsAllow) {
  CanaryImage held(2000, 2000, 32, 0), dst(3, 2, 32);
  held.Fill(0xFFFFFFFF);
  PaddedSource p;
  p.bits = held.bits(), p.header = held.header();
  p.width = p.rows = 6000, p.column = p.row = 2000;
  // The mean of a window covering `white` white pixels of `count`.
  const auto mean = [](std::uint64_t white, std::uint64_t count) {
    return static_cast<std::uint32_t>(255 * white / count) * 0x01010101u;
  };
  for (cpu::Level level : test::RunnableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    test::LevelCap cap(level);
    // Windows centred on source columns 3000 ... 3002 and memory rows 0, 1:
    // 4001 columns by 2001 or 2002 rows, white in 2000 columns and 1 or 2 rows.
    ASSERT_EQ(BoxBlurPaddedRect32(dst.bits(), dst.header(), 0, 0, 3, 2, p, 3000, 0, 2000), S_OK);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(dst.Get32(x, 0), mean(2000 * 1, 4001 * 2001)) << x;
      EXPECT_EQ(dst.Get32(x, 1), mean(2000 * 2, 4001 * 2002)) << x;
    }
    // Centred on the middle: 4001 x 4001 pixels, 2000 x 2000 white.
    ASSERT_EQ(BoxBlurPaddedRect32(dst.bits(), dst.header(), 0, 0, 3, 2, p, 2999, 2999, 2000), S_OK);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Get32(x, 1), mean(2000 * 2000, 4001 * 4001)) << x;
  }
}

// The banded blur hands on every row once, in order, with the bytes the
// padded blur writes: bands of one row (rows wider than a band), several
// rows with a short last band, and the whole rectangle in one band.
TEST(BoxBlurPaddedBands32, HandsOnTheRowsOfThePaddedBlurInOrder) {
  struct Collected {
    std::vector<std::uint8_t> pixels;
    std::int32_t next = 0, bands = 0;
    std::int64_t rowBytes = 0;
  };
  const auto put = [](void* context, std::int32_t first, std::int32_t count, const std::uint8_t* rows,
                      std::ptrdiff_t stride) {
    auto& c = *static_cast<Collected*>(context);
    EXPECT_EQ(first, c.next);
    EXPECT_GE(stride, c.rowBytes);
    for (std::int32_t i = 0; i < count; ++i)
      c.pixels.insert(c.pixels.end(), rows + i * stride, rows + i * stride + c.rowBytes);
    c.next = first + count, ++c.bands;
  };
  struct Case {
    LONG width, rows;
    std::int32_t bands;
  };
  // Bands hold 16 KiB of rows: 4096 pixels.
  for (const Case& k : {Case{5000, 3, 3}, Case{1000, 10, 3}, Case{37, 9, 1}}) {
    for (cpu::Level level : test::RunnableLevels()) {
      SCOPED_TRACE(std::to_string(k.width) + " x " + std::to_string(k.rows) + " " + test::LevelName(level));
      test::LevelCap cap(level);
      std::mt19937 rng(static_cast<std::uint32_t>(k.width));
      CanaryImage held(k.width - 2, -(k.rows - 1), 32), want(k.width, k.rows, 32);
      held.FillRandom(rng);
      PaddedSource p;
      p.bits = held.bits(), p.header = held.header();
      p.width = k.width + 4, p.rows = k.rows + 4, p.column = 3, p.row = 2;
      ASSERT_EQ(BoxBlurPaddedRect32(want.bits(), want.header(), 0, 0, k.width, k.rows, p, 2, 2, 3), S_OK);
      Collected got;
      got.rowBytes = std::int64_t{k.width} * 4;
      BlurBands bands;
      bands.put = put, bands.context = &got;
      ASSERT_EQ(BoxBlurPaddedBands32(k.width, k.rows, p, 2, 2, 3, bands), S_OK);
      EXPECT_EQ(got.next, k.rows);
      EXPECT_EQ(got.bands, k.bands);
      EXPECT_EQ(got.pixels, want.Pixels());
    }
  }
  // Refused without a receiver or for a rectangle outside the source, before any band.
  CanaryImage held(4, 4, 32);
  PaddedSource p;
  p.bits = held.bits(), p.header = held.header();
  p.width = p.rows = 10, p.column = p.row = 3;
  Collected none;
  BlurBands bands;
  EXPECT_EQ(BoxBlurPaddedBands32(2, 2, p, 0, 0, 2, bands), E_INVALIDARG);
  bands.put = put, bands.context = &none;
  EXPECT_EQ(BoxBlurPaddedBands32(4, 4, p, 7, 0, 2, bands), E_INVALIDARG);
  EXPECT_EQ(BoxBlurPaddedBands32(INT64_MAX, 2, p, 0, 0, 2, bands), E_INVALIDARG);
  EXPECT_EQ(none.bands, 0);
}

TEST(BoxBlurPaddedRect32, RefusesRectanglesAndHeldImagesOutsideTheirImages) {
  CanaryImage held(4, 4, 32), dst(4, 4, 32), held24(4, 4, 24);
  PaddedSource p;
  p.bits = held.bits(), p.header = held.header();
  p.width = p.rows = 10, p.column = p.row = 3;
  const std::vector<std::uint8_t> before = dst.Pixels();
  struct Case {
    const char* what;
    std::int64_t x, y, w, h, sx, sy;
    PaddedSource p;
  };
  const auto with = [&](auto change) {
    PaddedSource q = p;
    change(q);
    return q;
  };
  const Case cases[] = {
      {"destination too small", 1, 0, 4, 4, 0, 0, p},
      {"negative origin", -1, 0, 2, 2, 0, 0, p},
      {"negative extent", 0, 0, -1, 2, 0, 0, p},
      {"source too small", 0, 0, 4, 4, 7, 0, p},
      {"negative source origin", 0, 0, 2, 2, 0, -1, p},
      {"held image past the source", 0, 0, 2, 2, 0, 0, with([](PaddedSource& q) { q.column = 7; })},
      {"held image before the source", 0, 0, 2, 2, 0, 0, with([](PaddedSource& q) { q.row = -1; })},
      {"source larger than an image", 0, 0, 2, 2, 0, 0, with([](PaddedSource& q) { q.width = q.rows = 1 << 15; })},
      {"empty source", 0, 0, 0, 0, 0, 0, with([](PaddedSource& q) { q.width = 0; })},
      {"no held pixels", 0, 0, 2, 2, 0, 0, with([](PaddedSource& q) { q.bits = nullptr; })},
      {"24-bit held image", 0, 0, 2, 2, 0, 0,
       with([&](PaddedSource& q) { q.bits = held24.bits(), q.header = held24.header(); })},
      {"extents past 2^63", 0, 0, INT64_MAX, 2, 0, 0, p},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxBlurPaddedRect32(dst.bits(), dst.header(), c.x, c.y, c.w, c.h, c.p, c.sx, c.sy, 2), E_INVALIDARG)
        << c.what;
  }
  EXPECT_EQ(BoxBlurPaddedRect32(dst.bits(), nullptr, 0, 0, 2, 2, p, 0, 0, 2), E_INVALIDARG);
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_TRUE(dst.CanariesIntact());
}

TEST(BoxBlurRect32, RefusesWhatTheRectangleRuleRefuses) {
  CanaryImage a(4, 4, 32), b(4, 4, 24);
  EXPECT_EQ(BoxBlurRect32(a.bits(), a.header(), 0, 0, 2, 2, b.bits(), b.header(), 0, 0, 2), E_INVALIDARG);
  EXPECT_EQ(BoxBlurRect32(a.bits(), a.header(), 0, 0, 2, 2, a.bits(), a.header(), 3, 0, 2), E_INVALIDARG);
  EXPECT_EQ(BoxBlurRect32(a.bits(), a.header(), 0, 0, 2, 2, nullptr, a.header(), 0, 0, 2), E_INVALIDARG);
}

}  // namespace
}  // namespace iu
