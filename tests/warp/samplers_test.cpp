// The three samplers on small fixtures: the nearest pixel, the transparent
// colour substitution of the filter, key colours, the last column and row,
// and positions beyond the source.
#include "warp/samplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canary_image.h"

namespace iu::warp {
namespace {

using test::CanaryImage;

constexpr std::uint32_t kRed = 0xFFFF0000u, kWhite = 0xFFFFFFFFu, kClear = 0x00000000u;
constexpr std::uint32_t kMagenta = 0xFFFF00FFu, kBlue = 0xFF0000FFu;

// A source whose memory rows are given top to bottom in memory order.
struct Source {
  Source(LONG width, LONG height, std::initializer_list<std::uint32_t> pixels)
      : image(width, height, 32), shape(MakeSourceShape(width, height, 0x00FF00FF, 0x00FF00FF)) {
    auto it = pixels.begin();
    for (LONG r = 0; r < height; ++r)
      for (LONG x = 0; x < width; ++x) image.Set32(x, r, *it++);
  }
  CanaryImage image;
  SourceShape shape;
};

TEST(SampleNearest, TruncatesAndCopiesAlpha) {
  Source s(4, 2, {1, 2, 3, 0x00ABCDEFu, 5, 6, 7, 8});
  EXPECT_EQ(SampleNearest(s.image.bits(), s.shape, 2.999, 0.2), 3u);
  EXPECT_EQ(SampleNearest(s.image.bits(), s.shape, 3.0, 0.0), 0x00ABCDEFu);  // transparent stays transparent
  EXPECT_EQ(SampleNearest(s.image.bits(), s.shape, 0.5, 1.999), 5u);
}

TEST(SampleBilinear, SubstitutesTheColourOfVisibleSamples) {
  // Opaque red beside transparent black, the same in the next row.
  Source s(2, 2, {kRed, kClear, kRed, kClear});
  EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, 0.5, 0.0), 0x7FFF0000u);  // red with alpha 127
  EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, 0.0, 0.0), kRed);
  // Exactly on a transparent pixel: its alpha (0), its visible neighbour's
  // colour; with no visible sample the colour stays its own.
  Source t(2, 1, {0x00000000u, kRed});
  EXPECT_EQ(SampleBilinear(t.image.bits(), t.shape, 0.0, 0.0), 0x00FF0000u);
  EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, 1.0, 0.0), kClear);
  // Vertical then horizontal steps: 255 * 64 >> 8 = 63 (fy 64, fx 76).
  Source grey(2, 2, {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu});
  EXPECT_EQ(SampleBilinear(grey.image.bits(), grey.shape, 0.3, 0.25), 0xFF3F3F3Fu);
}

TEST(SampleBilinear, LastColumnAndRowUseCopies) {
  Source one(1, 1, {0x80112233u});
  EXPECT_EQ(SampleBilinear(one.image.bits(), one.shape, 0.0, 0.0), 0x80112233u);
  // Memory rows [red, blue] and [white, red]. At the last column P01 and P11
  // are copies of P00, so only the column itself is filtered (blue to red);
  // at the last row P10 and P11 copy the row (white to red).
  Source s(2, 2, {kRed, kBlue, kWhite, kRed});
  EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, 1.0, 0.5), 0xFF7F007Fu);
  EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, 0.5, 1.0), 0xFFFF7F7Fu);
  EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, 1.0, 1.0), kRed);
  EXPECT_TRUE(s.image.CanariesIntact());
}

TEST(SampleBilinearKeyed, DropsAKeyColour) {
  // Magenta is a key: it counts as transparent whatever its alpha.
  Source s(2, 1, {kMagenta, kWhite});
  EXPECT_EQ(SampleBilinearKeyed(s.image.bits(), s.shape, 0.0, 0.0), 0x00FFFFFFu);
  EXPECT_EQ(SampleBilinearKeyed(s.image.bits(), s.shape, 0.25, 0.0), 0x3FFFFFFFu);  // white, alpha 63
  EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, 0.25, 0.0), 0xFFFF3FFFu);       // plain: magenta blends in
  EXPECT_EQ(SampleBilinearKeyed(s.image.bits(), s.shape, 1.0, 0.0), kWhite);
}

TEST(Samplers, ClampPositionsIntoTheSource) {
  Source s(3, 2, {1, 2, 3, 4, 5, 0xFF000006u});
  const double nan = std::numeric_limits<double>::quiet_NaN(), huge = 1e300;
  const struct {
    double u, v, cu, cv;
  } cases[] = {{-5, -5, 0, 0}, {-0.001, 0.5, 0, 0.5}, {7.5, 1.5, 2, 1}, {huge, -huge, 2, 0}, {nan, nan, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(SampleNearest(s.image.bits(), s.shape, c.u, c.v), SampleNearest(s.image.bits(), s.shape, c.cu, c.cv));
    EXPECT_EQ(SampleBilinear(s.image.bits(), s.shape, c.u, c.v), SampleBilinear(s.image.bits(), s.shape, c.cu, c.cv));
  }
  EXPECT_TRUE(s.image.CanariesIntact());
}

}  // namespace
}  // namespace iu::warp
