// Point-sampled scaling, and through it the scaled rectangle walk: worked
// examples, orientation, overhang, clipping, refusals, and every variant
// against the independent model on random geometry.
#include "scale/point_scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpu_levels.h"
#include "scale/step_table.h"
#include "scale_model.h"

namespace iu {
namespace {

using test::CanaryImage;
using test::ScaleCase;

// A 32-bit image whose picture rows (top first) hold `pixels`.
void SetPicture(CanaryImage& image, const std::vector<std::uint32_t>& pixels) {
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::int64_t x = static_cast<std::int64_t>(i) % image.width(),
                       row = static_cast<std::int64_t>(i) / image.width();
    image.Set32(x, image.topDown() ? row : image.rows() - 1 - row, pixels[i]);
  }
}

std::vector<std::uint32_t> Picture(const CanaryImage& image) {
  std::vector<std::uint32_t> out;
  for (std::int64_t row = 0; row < image.rows(); ++row)
    for (std::int64_t x = 0; x < image.width(); ++x)
      out.push_back(image.Get32(x, image.topDown() ? row : image.rows() - 1 - row));
  return out;
}

HRESULT Copy(CanaryImage& d, CanaryImage& s, LONG x, LONG y, LONG dw, LONG dh, LONG sx, LONG sy, LONG sw, LONG sh) {
  return PointScaleCopyRect32(d.bits(), d.header(), x, y, dw, dh, s.bits(), s.header(), sx, sy, sw, sh);
}

class PointScaleComposite : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PointScaleComposite, MatchesTheModelOnRandomGeometry) {
  const auto [dstBits, srcBits] = GetParam();
  test::CheckScaleGeometry(
      3000, dstBits, srcBits,
      [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
        return PointScaleCompositeRect(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy,
                                       c.sw, c.sh);
      },
      test::PointCompositeRule(dstBits, srcBits));
}

INSTANTIATE_TEST_SUITE_P(AllDepths, PointScaleComposite,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Values(24, 32)));

TEST(PointScaleCopyRect32, MatchesTheModelOnRandomGeometry) {
  test::CheckScaleGeometry(
      4000, 32, 32,
      [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
        return Copy(d, s, c.x, c.y, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
      },
      test::PointCopyRule());
}

TEST(PointScale, EveryLevelGivesTheSameBytes) {
  test::CompareLevels(300, 21, [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
    return Copy(d, s, c.x, c.y, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh);
  });
  test::CompareLevels(300, 22, [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
    return PointScaleCompositeRect(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy, c.sw,
                                   c.sh);
  });
}

// The copy of one case at every level against the model, with the canaries
// and the destination outside the rectangle checked.
void CheckCopyAtEveryLevel(const ScaleCase& c) {
  SCOPED_TRACE(test::Describe(c));
  test::AtEveryLevel([&](cpu::Level) {
    std::mt19937 rng(static_cast<std::uint32_t>(c.dw * 131 + c.sw));
    CanaryImage dst(c.dstWidth, c.dstHeight, 32), src(c.srcWidth, c.srcHeight, 32);
    dst.FillRandom(rng);
    src.FillRandom(rng);
    CanaryImage expected(c.dstWidth, c.dstHeight, 32, 0);
    std::memcpy(expected.bits(), dst.bits(), dst.pixelByteCount());
    for (const test::ScaleSample& s : test::ReferenceSamples(c))
      test::PointCopyRule()(src, s, expected.At(s.dstX, s.dstRow));
    ASSERT_EQ(Copy(dst, src, c.x, c.y, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh), S_OK);
    ASSERT_TRUE(dst.CanariesIntact());
    ASSERT_EQ(dst.FirstDifference(expected.Pixels()), "");
  });
}

// A 32-bit to 32-bit copy case: the images' sizes, then the destination and
// source rectangles.
struct Geometry {
  LONG dstWidth, dstHeight, srcWidth, srcHeight, x, y, dw, dh, sx, sy, sw, sh;
};

ScaleCase CopyCase(const Geometry& g) {
  ScaleCase c;
  c.dstWidth = g.dstWidth, c.dstHeight = g.dstHeight, c.srcWidth = g.srcWidth, c.srcHeight = g.srcHeight;
  c.x = g.x, c.y = g.y, c.dw = g.dw, c.dh = g.dh, c.sx = g.sx, c.sy = g.sy, c.sw = g.sw, c.sh = g.sh;
  return c;
}

// Exact 2x and 2:1 column maps take rows of their own; maps near those
// factors, clipped starts on either copy of a pixel, offset and misaligned
// rectangles, and rows too short for them keep the rule.
TEST(PointScaleCopyRect32, IntegerFactorsAndTheirNeighbours) {
  const Geometry cases[] = {
      {80, 6, 40, 3, 0, 0, 80, 6, 0, 0, 40, 3},     // 2x both ways
      {79, 6, 40, 3, -1, 0, 80, 6, 0, 0, 40, 3},    // starts on a pixel's second copy
      {77, 6, 40, 3, -3, 0, 80, 6, 0, 0, 40, 3},    // likewise, further in
      {83, -5, 45, 4, 1, 0, 74, 5, 3, 1, 37, 3},    // offset source, misaligned row start, top-down
      {51, 6, 40, 3, 0, 0, 80, 6, 0, 0, 40, 3},     // cut at the right edge
      {80, 4, 40, 2, 0, 0, -80, 4, 0, 0, -40, 2},   // negative extents do not mirror
      {75, 3, 151, 6, 0, 0, 75, 6, 1, 0, 150, 6},   // 2:1 across, offset source
      {70, 3, 150, 6, -5, 0, 75, 3, 0, 0, 150, 6},  // 2:1 from an odd entry
      {40, -3, 150, 6, 0, 0, 75, 3, 0, 3, 150, 3},  // 2:1 cut at the right edge
      {75, 3, 149, 3, 0, 0, 75, 3, 0, 0, 149, 3},   // just short of 2:1
      {79, 3, 40, 3, 0, 0, 79, 3, 0, 0, 40, 3},     // just short of 2x
      {120, 3, 40, 3, 0, 0, 120, 3, 0, 0, 40, 3},   // 3x
      {16, 2, 8, 2, 0, 0, 16, 2, 0, 0, 8, 2},       // the shortest 2x row taken
      {16, 2, 32, 2, 0, 0, 16, 2, 0, 0, 32, 2},     // the shortest 2:1 row taken
      {15, 2, 30, 2, 0, 0, 15, 2, 0, 0, 30, 2},     // one shorter
  };
  for (const Geometry& g : cases) {
    CheckCopyAtEveryLevel(CopyCase(g));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Copies large enough for streaming stores (here every span-row copy) take
// them: 2x writes both rows of a source row in one pass, or one where the
// other is cut off; rows whose starts differ in alignment (odd widths),
// misaligned starts, clipped starts on either copy, both orientations.
TEST(PointScaleCopyRect32, StreamedSpanRowsKeepTheRule) {
  const std::int64_t threshold = scale::SetPointStreamingThresholdForTesting(0);
  const Geometry cases[] = {
      {160, 8, 80, 4, 0, 0, 160, 8, 0, 0, 80, 4},     // 2x both ways, rows on one alignment
      {163, 7, 82, 4, 0, 0, 163, 8, 0, 0, 82, 4},     // odd width; the last source row's second row cut
      {157, 9, 81, 5, -1, 0, 162, 10, 0, 0, 81, 5},   // starts on a pixel's second copy
      {171, -9, 90, 6, 3, 1, 166, 9, 5, 1, 83, 5},    // offset and misaligned, top-down, odd rows
      {160, 6, 80, 6, 0, 0, 160, 6, 0, 0, 80, 6},     // 2x across only: one row per source row
      {97, 5, 200, 5, 1, 0, 96, 5, 3, 0, 192, 5},     // 2:1 across, offset source, misaligned start
      {90, -4, 301, 8, -2, 0, 100, 4, 0, 2, 200, 4},  // 2:1 from an odd entry, cut at the right, top-down
  };
  for (const Geometry& g : cases) {
    CheckCopyAtEveryLevel(CopyCase(g));
    if (::testing::Test::HasFatalFailure()) break;
  }
  scale::SetPointStreamingThresholdForTesting(threshold);
}

TEST(PointScaleCopyRect32, SamplesAtOrBeforeTheSamplePoint) {
  struct Case {
    LONG sw, dw;
    std::vector<std::uint32_t> expected;
  };
  const std::vector<std::uint32_t> row = {0xFF000000, 0x11000001, 0x22000002, 0x33000003};
  const Case cases[] = {
      {4, 2, {0xFF000000, 0x22000002}},                                                  // 4 -> 2 keeps 0 and 2
      {2, 4, {0xFF000000, 0xFF000000, 0x11000001, 0x11000001}},                          // 2 -> 4 repeats
      {4, -4, {0xFF000000, 0x11000001, 0x22000002, 0x33000003}},                         // sizes equal in magnitude
      {3, 6, {0xFF000000, 0xFF000000, 0x11000001, 0x11000001, 0x22000002, 0x22000002}},  // alpha kept
  };
  for (const Case& c : cases) {
    CanaryImage src(4, 1, 32), dst(static_cast<LONG>(c.expected.size()), 1, 32);
    SetPicture(src, row);
    ASSERT_EQ(Copy(dst, src, 0, 0, c.dw, 1, 0, 0, c.sw, 1), S_OK);
    EXPECT_EQ(Picture(dst), c.expected) << c.sw << " -> " << c.dw;
  }
}

TEST(PointScaleCompositeRect, PixelRulesOfTheFourVariants) {
  // One source pixel enlarged to 3 x 3 over a grey destination.
  struct Case {
    int dstBits, srcBits;
    std::uint32_t source, expected;
  };
  const Case cases[] = {
      {32, 32, 0x80FF0000, 0xFF9F2020},  // half-way to red (64 + 191 * 128 >> 8, 64 - 64 * 128 >> 8); opaque
      {32, 32, 0x00FFFFFF, 0xFF404040},  // alpha 0 keeps the colour, still opaque
      {24, 32, 0x80FF0000, 0x009F2020}, {32, 24, 0x00123456, 0xFF123456},  // 24-bit source: colour copied, opaque
      {24, 24, 0x00123456, 0x00123456},
  };
  for (const Case& c : cases) {
    CanaryImage src(1, 1, c.srcBits), dst(3, -3, c.dstBits);
    src.Fill(c.source);
    dst.Fill(0x20404040);
    ASSERT_EQ(PointScaleCompositeRect(dst.bits(), dst.header(), 0, 0, 3, 3, src.bits(), src.header(), 0, 0, 1, 1),
              S_OK);
    EXPECT_EQ(Picture(dst), std::vector<std::uint32_t>(9, c.expected)) << c.dstBits << " <- " << c.srcBits;
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

TEST(PointScale, RefusedArguments) {
  CanaryImage dst(4, 4, 32), src(4, 4, 32), src24(4, 4, 24), src16(4, 4, 16), dst8(4, 4, 8);
  struct Case {
    const char* what;
    void* dstBits;
    const BITMAPINFOHEADER* dstHeader;
    const void* srcBits;
    const BITMAPINFOHEADER* srcHeader;
    LONG sx, sy, sw, sh;
    HRESULT copy, composite;
  };
  const Case cases[] = {
      {"null destination pixels", nullptr, dst.header(), src.bits(), src.header(), 0, 0, 4, 4, E_INVALIDARG,
       E_INVALIDARG},
      {"null destination header", dst.bits(), nullptr, src.bits(), src.header(), 0, 0, 4, 4, E_INVALIDARG,
       E_INVALIDARG},
      {"null source pixels", dst.bits(), dst.header(), nullptr, src.header(), 0, 0, 4, 4, E_INVALIDARG, E_INVALIDARG},
      {"null source header", dst.bits(), dst.header(), src.bits(), nullptr, 0, 0, 4, 4, E_INVALIDARG, E_INVALIDARG},
      {"24-bit source", dst.bits(), dst.header(), src24.bits(), src24.header(), 0, 0, 4, 4, E_INVALIDARG, S_OK},
      {"16-bit source", dst.bits(), dst.header(), src16.bits(), src16.header(), 0, 0, 4, 4, E_INVALIDARG, E_INVALIDARG},
      {"8-bit destination", dst8.bits(), dst8.header(), src.bits(), src.header(), 0, 0, 4, 4, E_INVALIDARG,
       E_INVALIDARG},
      {"negative sx", dst.bits(), dst.header(), src.bits(), src.header(), -1, 0, 2, 2, E_INVALIDARG, E_INVALIDARG},
      {"negative sy", dst.bits(), dst.header(), src.bits(), src.header(), 0, -1, 2, 2, E_INVALIDARG, E_INVALIDARG},
      {"sx + |sw| one past", dst.bits(), dst.header(), src.bits(), src.header(), 1, 0, -4, 2, E_INVALIDARG,
       E_INVALIDARG},
      {"sy + |sh| one past", dst.bits(), dst.header(), src.bits(), src.header(), 0, 1, 2, -4, E_INVALIDARG,
       E_INVALIDARG},
      {"sx + sw overflows 32 bits", dst.bits(), dst.header(), src.bits(), src.header(), 2, 0, INT_MAX, 2, E_INVALIDARG,
       E_INVALIDARG},
      {"rectangle on the far edges", dst.bits(), dst.header(), src.bits(), src.header(), 1, 1, 3, -3, S_OK, S_OK},
      {"zero source extent", dst.bits(), dst.header(), src.bits(), src.header(), 4, 4, 0, 0, S_OK, S_OK},
  };
  for (const Case& c : cases) {
    dst.Fill(0x01020304);
    const std::vector<std::uint8_t> before = dst.Pixels();
    EXPECT_EQ(PointScaleCopyRect32(c.dstBits, c.dstHeader, 0, 0, 3, 3, c.srcBits, c.srcHeader, c.sx, c.sy, c.sw, c.sh),
              c.copy)
        << c.what;
    if (c.copy != S_OK) {
      EXPECT_EQ(dst.FirstDifference(before), "") << c.what;
    }
    EXPECT_EQ(
        PointScaleCompositeRect(c.dstBits, c.dstHeader, 0, 0, 3, 3, c.srcBits, c.srcHeader, c.sx, c.sy, c.sw, c.sh),
        c.composite)
        << c.what;
  }
}

TEST(PointScale, NothingVisibleWritesNothing) {
  CanaryImage dst(4, 4, 32), src(4, 4, 32);
  dst.Fill(0x01020304);
  const std::vector<std::uint8_t> before = dst.Pixels();
  const struct {
    LONG x, y, dw, dh;
  } cases[] = {{4, 0, 2, 2}, {0, 4, 2, 2}, {-2, 0, 2, 2},     {0, -2, 2, 2},
               {0, 0, 0, 3}, {0, 0, 3, 0}, {INT_MIN, 0, 5, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(Copy(dst, src, c.x, c.y, c.dw, c.dh, 0, 0, 4, 4), S_OK);
    EXPECT_EQ(dst.FirstDifference(before), "") << c.x << " " << c.y << " " << c.dw << " " << c.dh;
  }
}

TEST(PointScale, OutOfMemoryForTheTablesWritesNothing) {
  // Both tables share the call's one allocation.
  CanaryImage dst(4, 4, 32), src(2, 2, 32);
  dst.Fill(0x01020304);
  const std::vector<std::uint8_t> before = dst.Pixels();
  scale::FailTableAllocationsForTesting(0);
  EXPECT_EQ(Copy(dst, src, 0, 0, 4, 4, 0, 0, 2, 2), E_OUTOFMEMORY);
  EXPECT_EQ(PointScaleCompositeRect(dst.bits(), dst.header(), 0, 0, 4, 4, src.bits(), src.header(), 0, 0, 2, 2),
            E_OUTOFMEMORY);
  EXPECT_EQ(dst.FirstDifference(before), "");
  scale::FailTableAllocationsForTesting(1);
  EXPECT_EQ(Copy(dst, src, 0, 0, 4, 4, 0, 0, 2, 2), S_OK);
  scale::FailTableAllocationsForTesting(-1);
}

TEST(PointScale, EveryOrientationPairIsUpright) {
  // A 2 x 2 picture enlarged to 4 x 4: each source pixel becomes a 2 x 2 block.
  const std::vector<std::uint32_t> picture = {0xA, 0xB, 0xC, 0xD};
  const std::vector<std::uint32_t> expected = {0xA, 0xA, 0xB, 0xB, 0xA, 0xA, 0xB, 0xB,
                                               0xC, 0xC, 0xD, 0xD, 0xC, 0xC, 0xD, 0xD};
  for (LONG srcHeight : {2, -2}) {
    for (LONG dstHeight : {4, -4}) {
      CanaryImage src(2, srcHeight, 32), dst(4, dstHeight, 32);
      SetPicture(src, picture);
      ASSERT_EQ(Copy(dst, src, 0, 0, 4, 4, 0, 0, 2, 2), S_OK);
      EXPECT_EQ(Picture(dst), expected) << srcHeight << " " << dstHeight;
    }
  }
}

TEST(PointScale, RowsCutAtTheFarEdgeMoveTheSourceStartOn) {
  // Bottom-up 1 x 8 source (row values 0 at the bottom ... 7 at the top)
  // doubled to 16 rows into a destination 10 rows too short: the cut rows are
  // the picture's bottom, the walk starts 5 source rows up, and the top of the
  // scaled picture shows at the top of the destination.
  CanaryImage src(1, 8, 32);
  for (std::int64_t r = 0; r < 8; ++r) src.Set32(0, r, static_cast<std::uint32_t>(r));
  const struct { LONG y, dstHeight; } cases[] = {{0, 6}, {4, 10}};
  for (const auto& c : cases) {
    CanaryImage dst(1, c.dstHeight, 32);
    dst.Fill(0xEE);
    ASSERT_EQ(Copy(dst, src, 0, c.y, 1, 16, 0, 0, 1, 8), S_OK);
    // Memory rows 0 .. 5 (the picture's bottom rows below the rectangle's top y).
    const std::uint32_t expected[] = {5, 5, 6, 6, 7, 7};
    for (std::int64_t r = 0; r < 6; ++r) EXPECT_EQ(dst.Get32(0, r), expected[r]) << "y " << c.y << " row " << r;
    for (std::int64_t r = 6; r < dst.rows(); ++r) EXPECT_EQ(dst.Get32(0, r), 0xEEu);
  }
}

TEST(PointScale, ANegativeOriginShowsWhatALargerDestinationShows) {
  std::mt19937 rng(5);
  CanaryImage src(7, 5, 32);
  src.FillRandom(rng);
  for (LONG height : {9, -9}) {
    CanaryImage small(8, height, 32), large(11, height < 0 ? -11 : 11, 32);
    ASSERT_EQ(Copy(small, src, -3, -2, 17, 13, 0, 0, 7, 5), S_OK);
    ASSERT_EQ(Copy(large, src, 0, 0, 17, 13, 0, 0, 7, 5), S_OK);
    // y counts from the top of both pictures (the source is bottom-up): the
    // small image is the large one without its first 3 columns and 2 top rows.
    for (std::int64_t r = 0; r < small.rows(); ++r)
      for (std::int64_t x = 0; x < small.width(); ++x)
        ASSERT_EQ(small.Get32(x, r), large.Get32(x + 3, small.topDown() ? r + 2 : r)) << height << " " << x << " " << r;
  }
}

TEST(PointScale, HugeExtentsWithASmallDestinationAreCheap) {
  CanaryImage src(3, 3, 32), dst(4, 4, 32);
  std::mt19937 rng(9);
  src.FillRandom(rng);
  // Whole tables would hold 2^31 entries; only the visited ones are built.
  // The left columns and top rows of a vast enlargement: the source's
  // top-left pixel (memory row 2 of the bottom-up source) everywhere.
  EXPECT_EQ(Copy(dst, src, 0, 0, INT_MAX, INT_MIN, 0, 0, 3, 3), S_OK);
  for (std::int64_t r = 0; r < 4; ++r)
    for (std::int64_t x = 0; x < 4; ++x) ASSERT_EQ(dst.Get32(x, r), src.Get32(0, 2));
  // Its right columns and bottom rows, reaching the top two rows of the
  // destination: the source's bottom-right pixel.
  dst.Fill(0xEE);
  EXPECT_EQ(Copy(dst, src, -(INT_MAX - 2), -(INT_MAX - 2), INT_MAX, INT_MAX, 0, 0, 3, 3), S_OK);
  const std::uint32_t corner = src.Get32(2, 0);
  EXPECT_EQ(Picture(dst), (std::vector<std::uint32_t>{corner, corner, 0xEE, 0xEE, corner, corner, 0xEE, 0xEE, 0xEE,
                                                      0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_TRUE(dst.CanariesIntact());
}

}  // namespace
}  // namespace iu
