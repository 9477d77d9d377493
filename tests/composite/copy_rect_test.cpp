// The rectangle copy above the size where it takes the string-move kernel:
// odd widths, misaligned columns, clipped rectangles and both orientations
// against the copy rule, and copies within one image (the kernel must fall
// back to a safe direction) against the scalar level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "canary_image.h"
#include "composite/alpha_composite.h"
#include "composite/copy_rect_p.h"
#include "cpu_levels.h"
#include "dib/pixel.h"

namespace iu {
namespace {

using test::CanaryImage;

struct Case {
  LONG dstWidth, dstHeight, srcWidth, srcHeight;  // both of one orientation
  LONG x, y, w, h, sx, sy;
};

// Rows count from the origin edge, the one stored last: row y of either
// image is memory row rows - 1 - y.
TEST(CopyRect32, LargeRectanglesCopyExactlyTheirPixelsAtEveryLevel) {
  const Case cases[] = {
      {363, 371, 363, 371, 0, 0, 363, 371, 0, 0},          // whole images: one gapless run
      {363, -371, 365, -372, 3, 1, 357, 369, 2, 3},        // inset, odd width, misaligned columns
      {363, 371, 1000, 1003, 5, 3, 1000, 1000, 0, 2},      // clipped at the right and far edges
      {256, 512, 256, 512, 0, 0, 256, 512, 0, 0},          // exactly the threshold
      {256, -512, 256, -512, 0, 1, 256, 511, 0, 0},        // a row less: the C library's copy
      {1, 140000, 1, 140000, 0, 0, 1, 140000, 0, 0},       // one column, gapless
      {2048, 2048, 2048, 2048, 0, 0, 2048, 2048, 0, 0},    // exactly the non-temporal threshold
      {2053, -2049, 2101, -2100, 3, 1, 2100, 2100, 1, 0},  // beyond it: misaligned, clipped, odd width
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    CanaryImage dst(c.dstWidth, c.dstHeight, 32), src(c.srcWidth, c.srcHeight, 32);
    dst.FillRandom(rng), src.FillRandom(rng);
    const std::vector<std::uint8_t> before = dst.Pixels();
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{c.x} + c.w, c.dstWidth);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{c.y} + c.h, dst.rows());
    test::AtEveryLevel([&](cpu::Level) {
      dst.SetPixels(before);
      ASSERT_EQ(CopyRect32(dst.bits(), dst.header(), c.x, c.y, c.w, c.h, src.bits(), src.header(), c.sx, c.sy), S_OK);
      ASSERT_TRUE(dst.CanariesIntact());
      for (std::int64_t row = 0; row < dst.rows(); ++row) {
        const std::int64_t m = dst.rows() - 1 - row;
        for (std::int64_t col = 0; col < c.dstWidth; ++col) {
          const bool inside = col >= c.x && col < right && row >= c.y && row < bottom;
          const std::uint32_t want = inside ? src.Get32(col - c.x + c.sx, src.rows() - 1 - (row - c.y + c.sy))
                                            : Load32(before.data() + (m * c.dstWidth + col) * 4);
          ASSERT_EQ(dst.Get32(col, m), want) << c.dstWidth << "x" << c.dstHeight << " at " << col << "," << row;
        }
      }
    });
  }
}

TEST(CopyRect32, LargeCopiesWithinOneImageMatchTheScalarLevel) {
  struct Shift {
    LONG width, height, x, y, w, h, sx, sy;
  };
  const Shift shifts[] = {
      {363, 371, 1, 0, 362, 371, 0, 0},      // one pixel right: each row overlaps itself
      {363, 371, 0, 0, 362, 371, 1, 0},      // one pixel left
      {363, 371, 0, 0, 363, 370, 0, 1},      // a whole row: the rows form one overlapping run
      {363, -371, 0, 1, 363, 370, 0, 0},     // and the other way
      {2049, 2050, 1, 0, 2048, 2050, 0, 0},  // above the non-temporal threshold
      {2048, -2050, 0, 1, 2048, 2049, 0, 0},
  };

  std::mt19937 rng(4);
  for (const Shift& s : shifts) {
    CanaryImage image(s.width, s.height, 32);
    image.FillRandom(rng);
    const std::vector<std::uint8_t> before = image.Pixels();
    std::vector<std::uint8_t> reference;
    test::AtEveryLevel([&](cpu::Level level) {
      image.SetPixels(before);
      ASSERT_EQ(CopyRect32(image.bits(), image.header(), s.x, s.y, s.w, s.h, image.bits(), image.header(), s.sx, s.sy),
                S_OK);
      ASSERT_TRUE(image.CanariesIntact());
      if (level == cpu::Level::kScalar)
        reference = image.Pixels();
      else
        ASSERT_EQ(image.FirstDifference(reference), "")
            << "shift " << s.x << "," << s.y << " from " << s.sx << "," << s.sy;
    });
  }
}

}  // namespace
}  // namespace iu
