// Rectangle and shape fills: every primitive through the random-geometry
// harness at every CPU level, and the clamps, weights and ranges at their
// edges.
#include "effects/fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "cpu_levels.h"
#include "dib/pixel.h"
#include "effects/fill_p.h"
#include "effects_model.h"
#include "geometry_harness.h"

namespace iu {
namespace {

using test::CanaryImage;
using test::PairCase;
using test::PairImages;
using test::SingleCase;

// The 24-bit blend toward colour channel c by opacity, with its edges: the
// weight is (opacity + 1) & ~1 and the shift rounds toward minus infinity.
TEST(FillRect24, BlendsByTheEvenWeightOfTheOpacity) {
  struct Case {
    LONG opacity;
    std::uint8_t d, c, want;
  } cases[] = {
      {0, 10, 200, 10},      // weight 0: unchanged
      {-5, 10, 200, 10},     // clamped to 0
      {1, 0, 255, 1},        // weight 2
      {2, 0, 255, 1},        // weight 2 as well
      {127, 255, 0, 127},    // weight 128
      {254, 0, 255, 253},    // weight 254: not yet the colour
      {255, 0, 255, 255},    // exact
      {300, 3, 250, 250},    // clamped to 255
      {2, 200, 101, 199},    // (-99 * 2) >> 8 = -1: rounds down, not toward zero
      {128, 200, 100, 150},  // weight 128 again: 200 + (-12800 >> 8)
  };
  for (const Case& t : cases) {
    CanaryImage image(3, 1, 24);
    image.Fill(t.d | (t.d << 8) | (t.d << 16));
    const COLORREF color = t.c | (t.c << 8) | (t.c << 16);
    ASSERT_EQ(FillRect24(image.bits(), image.header(), 1, 0, 1, 1, color, t.opacity), S_OK);
    EXPECT_EQ(image.At(1, 0)[0], t.want) << "opacity " << t.opacity << " d " << int(t.d) << " c " << int(t.c);
    EXPECT_EQ(image.At(0, 0)[0], t.d);
    EXPECT_TRUE(image.CanariesIntact());
  }
}

TEST(FillRect32, WritesColourAndClampedAlphaAsOneWord) {
  CanaryImage image(2, 1, 32);
  image.Fill(0x11223344);
  ASSERT_EQ(FillRect32(image.bits(), image.header(), 0, 0, 1, 1, 0x00C0B0A0, -5), S_OK);
  EXPECT_EQ(image.Get32(0, 0), 0x00A0B0C0u);  // COLORREF red A0 lands in byte 2, alpha 0
  ASSERT_EQ(FillRect32(image.bits(), image.header(), 1, 0, 1, 1, 0x00C0B0A0, 300), S_OK);
  EXPECT_EQ(image.Get32(1, 0), 0xFFA0B0C0u);
}

TEST(FillRect, RefusesNegativeOriginsAndOtherDepths) {
  for (int bits : {24, 32}) {
    CanaryImage image(4, 4, bits);
    const auto fill = bits == 32 ? FillRect32 : FillRect24;
    EXPECT_EQ(fill(image.bits(), image.header(), -1, 0, 2, 2, 0, 255), E_INVALIDARG);
    EXPECT_EQ(fill(image.bits(), image.header(), 0, -1, 2, 2, 0, 255), E_INVALIDARG);
    EXPECT_EQ(fill(nullptr, image.header(), 0, 0, 2, 2, 0, 255), E_INVALIDARG);
    const auto other = bits == 32 ? FillRect24 : FillRect32;
    EXPECT_EQ(other(image.bits(), image.header(), 0, 0, 2, 2, 0, 255), E_INVALIDARG);
    EXPECT_TRUE(image.CanariesIntact());
    for (std::uint8_t b : image.Pixels()) ASSERT_EQ(b, 0);
  }
}

bool OriginOk(LONG x, LONG y) {
  return x >= 0 && y >= 0;
}

TEST(FillRect, FollowsTheRectangleRuleAtEveryLevel) {
  for (cpu::Level level : test::RunnableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    test::LevelCap cap(level);
    const COLORREF color = 0x00345678;
    test::CheckSingleGeometry(
        3000, 32,
        [&](CanaryImage& im, const SingleCase& c) {
          return FillRect32(im.bits(), im.header(), c.x, c.y, c.width, c.height, color, 77);
        },
        [&](const CanaryImage&, std::int64_t, std::int64_t, std::uint8_t* out) {
          Store32(out, ColorToPixel(color, 77));
        },
        0, [](const SingleCase& c) { return OriginOk(c.x, c.y); });
  }
  for (LONG opacity : {255, 100}) {
    test::CheckSingleGeometry(
        2000, 24,
        [&](CanaryImage& im, const SingleCase& c) {
          return FillRect24(im.bits(), im.header(), c.x, c.y, c.width, c.height, 0x00102030, opacity);
        },
        [&](const CanaryImage& before, std::int64_t x, std::int64_t row, std::uint8_t* out) {
          const std::uint8_t* d = before.At(x, row);
          const int f = AlphaWeight(opacity), c[3] = {0x10, 0x20, 0x30};  // blue, green, red
          for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<std::uint8_t>(d[ch] + (((c[ch] - d[ch]) * f) >> 8));
        },
        0, [](const SingleCase& c) { return OriginOk(c.x, c.y); });
  }
}

// Fills of kLargeFillBytes and more take the string-store kernel: odd widths
// (rows not aligned to a vector), a misaligned first column, rectangles
// clipped at the right and far edges, and the sizes either side of the
// threshold, in both orientations; only the rectangle changes.
TEST(FillRect32, LargeRectanglesFillExactlyTheirPixelsAtEveryLevel) {
  struct Case {
    LONG width, height, x, y, w, h;
  };
  const Case cases[] = {
      {363, 371, 0, 0, 363, 371},     // whole image: one gapless run
      {363, -371, 3, 1, 357, 369},    // inset, odd width, starts 12 bytes in
      {363, 371, 5, 3, 1000, 1000},   // clipped at the right and far edges
      {256, 512, 0, 0, 256, 512},     // exactly the threshold
      {256, -512, 0, 1, 256, 511},    // a row less: vector stores
      {1, 140000, 0, 0, 1, 140000},   // one column, gapless
      {1031, 130, 1, 0, 1029, 1000},  // wide rows, clipped
  };
  const std::uint32_t value = ColorToPixel(0x00345678, 77);
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    CanaryImage image(c.width, c.height, 32);
    image.FillRandom(rng);
    const std::vector<std::uint8_t> before = image.Pixels();
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{c.x} + c.w, c.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{c.y} + c.h, image.rows());
    test::AtEveryLevel([&](cpu::Level) {
      image.SetPixels(before);
      ASSERT_EQ(FillRect32(image.bits(), image.header(), c.x, c.y, c.w, c.h, 0x00345678, 77), S_OK);
      ASSERT_TRUE(image.CanariesIntact());
      for (std::int64_t m = 0; m < image.rows(); ++m) {
        const std::int64_t row = image.rows() - 1 - m;  // counted from the origin edge, stored last
        for (std::int64_t col = 0; col < c.width; ++col) {
          const bool inside = col >= c.x && col < right && row >= c.y && row < bottom;
          const std::uint32_t want = inside ? value : Load32(before.data() + (m * c.width + col) * 4);
          ASSERT_EQ(image.Get32(col, m), want) << c.width << "x" << c.height << " at " << col << "," << row;
        }
      }
    });
  }
}

// Shape fills through the harness: a third of the source pixels are made
// key-coloured before the call, so skipping and painting both occur.
struct ShapeParams {
  int dstBits;
  bool range;
  LONG low, high;  // as passed (may be out of order or out of range)
  int lo, hi;      // as they act
};

TEST(FillShape, FollowsTheRectangleRuleAtEveryLevel) {
  const ShapeParams params[] = {
      {32, false, 0, 255, 0, 255}, {24, false, 0, 255, 0, 255}, {32, true, 200, 100, 100, 200},
      {24, true, -5, 300, 0, 255}, {32, true, 0, 0, 0, 0},      {24, true, 128, 128, 128, 128},
  };
  const COLORREF color = 0x00ABCDEF, key = 0x00102030;
  const std::uint32_t keyPixel = KeyToPixel(key);
  const LONG alpha = 200;
  for (cpu::Level level : test::RunnableLevels()) {
    test::LevelCap cap(level);
    for (const ShapeParams& p : params) {
      SCOPED_TRACE(std::string(test::LevelName(level)) + " dst " + std::to_string(p.dstBits) +
                   (p.range ? " range" : ""));
      test::CheckPairGeometry(
          1500, p.dstBits, 32, false,
          [&](PairImages& im, const PairCase& c) {
            std::mt19937 rng(static_cast<std::uint32_t>(c.x) * 31u + static_cast<std::uint32_t>(c.sy));
            for (std::int64_t r = 0; r < im.src->rows(); ++r)
              for (LONG x = 0; x < im.src->width(); ++x)
                if (rng() % 3 == 0) im.src->Set32(x, r, (im.src->Get32(x, r) & 0xFF000000u) | keyPixel);
            void* d = im.dst->bits();
            const BITMAPINFOHEADER* dh = im.dst->header();
            const void* s = im.src->bits();
            const BITMAPINFOHEADER* sh = im.src->header();
            if (p.dstBits == 32)
              return p.range ? FillShapeAlphaRange32(d, dh, c.x, c.y, c.width, c.height, s, sh, c.sx, c.sy, color,
                                                     alpha, key, p.low, p.high)
                             : FillShape32(d, dh, c.x, c.y, c.width, c.height, s, sh, c.sx, c.sy, color, alpha, key);
            return p.range ? FillShapeAlphaRange24(d, dh, c.x, c.y, c.width, c.height, s, sh, c.sx, c.sy, color, alpha,
                                                   key, p.low, p.high)
                           : FillShape24(d, dh, c.x, c.y, c.width, c.height, s, sh, c.sx, c.sy, color, alpha, key);
          },
          [&](const std::uint8_t* before, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* out) {
            const bool isKey = (Load32(s) & kColorMask) == keyPixel;
            if (isKey || s[3] < p.lo || s[3] > p.hi) return;
            if (p.dstBits == 32) {
              Store32(out, ColorToPixel(color, alpha));
            } else {
              const int c[3] = {0xAB, 0xCD, 0xEF};  // blue, green, red
              for (int ch = 0; ch < 3; ++ch)
                out[ch] = static_cast<std::uint8_t>(before[ch] + (((c[ch] - before[ch]) * AlphaWeight(alpha)) >> 8));
            }
          },
          0, [](const PairCase& c) { return test::SourceFits(c) && OriginOk(c.x, c.y); });
    }
  }
}

TEST(FillShape, TreatsAlphaAsNoPartOfTheKeyAndPaintsTheRangeEnds) {
  // Source alphas 99, 100, 200, 201 with a non-key colour, then the key
  // colour with alpha 150 (inside the range, still skipped).
  CanaryImage src(5, 1, 32), dst(5, 1, 32);
  const std::uint32_t alphas[5] = {99, 100, 200, 201, 150};
  for (int i = 0; i < 4; ++i) src.Set32(i, 0, (alphas[i] << 24) | 0x00010203);
  src.Set32(4, 0, (150u << 24) | KeyToPixel(0x00443322));
  dst.Fill(0);
  ASSERT_EQ(FillShapeAlphaRange32(dst.bits(), dst.header(), 0, 0, 5, 1, src.bits(), src.header(), 0, 0, 0x00FFFFFF, 255,
                                  0x00443322, 200, 100),
            S_OK);
  const std::uint32_t want[5] = {0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dst.Get32(i, 0), want[i]) << "pixel " << i;
}

TEST(FillShape, RefusesAFewBadRequests) {
  CanaryImage src32(4, 4, 32), src24(4, 4, 24), dst32(4, 4, 32), dst24(4, 4, 24);
  src32.Fill(0xFF000000);
  // A 24-bit source, for either destination depth.
  EXPECT_EQ(FillShape32(dst32.bits(), dst32.header(), 0, 0, 2, 2, src24.bits(), src24.header(), 0, 0, 0, 255, 1),
            E_INVALIDARG);
  EXPECT_EQ(FillShape24(dst24.bits(), dst24.header(), 0, 0, 2, 2, src24.bits(), src24.header(), 0, 0, 0, 255, 1),
            E_INVALIDARG);
  // Negative destination origins.
  EXPECT_EQ(FillShape32(dst32.bits(), dst32.header(), -1, 0, 2, 2, src32.bits(), src32.header(), 0, 0, 0, 255, 1),
            E_INVALIDARG);
  EXPECT_EQ(FillShapeAlphaRange24(dst24.bits(), dst24.header(), 0, -2, 2, 2, src32.bits(), src32.header(), 0, 0, 0, 255,
                                  1, 0, 255),
            E_INVALIDARG);
  for (const CanaryImage* im : {&dst32, &dst24}) {
    EXPECT_TRUE(im->CanariesIntact());
    for (std::uint8_t b : im->Pixels()) ASSERT_EQ(b, 0);
  }
}

}  // namespace
}  // namespace iu
