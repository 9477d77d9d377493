// Bilinear scaling: the filter's worked examples, the alpha-aware copy and
// its colour keys, and every primitive against the independent model on
// random geometry and across instruction-set levels.
#include "scale/bilinear_scale.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu_levels.h"
#include "dib/pixel.h"
#include "scale/step_table.h"
#include "scale_model.h"

namespace iu {
namespace {

using test::CanaryImage;
using test::ScaleCase;

constexpr COLORREF kMagenta = 0x00FF00FF;
constexpr std::uint32_t kMagentaPixel = 0x00FF00FF;  // red 255, green 0, blue 255
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// A 32-bit row image of the given pixels (one row: orientation plays no part).
void SetRow(CanaryImage& image, const std::vector<std::uint32_t>& pixels) {
  for (std::size_t i = 0; i < pixels.size(); ++i) image.Set32(static_cast<std::int64_t>(i), 0, pixels[i]);
}

std::vector<std::uint32_t> Row(const CanaryImage& image, std::int64_t memoryRow = 0) {
  std::vector<std::uint32_t> out;
  for (std::int64_t x = 0; x < image.width(); ++x) out.push_back(image.Get32(x, memoryRow));
  return out;
}

// Scales a one-row image to `dw` pixels with `f`.
template <class F>
std::vector<std::uint32_t> ScaleRow(const std::vector<std::uint32_t>& pixels, LONG dw, F f) {
  CanaryImage src(static_cast<LONG>(pixels.size()), 1, 32), dst(dw, 1, 32);
  SetRow(src, pixels);
  EXPECT_EQ(f(dst, src), S_OK);
  EXPECT_TRUE(dst.CanariesIntact());
  return Row(dst);
}

HRESULT Composite(CanaryImage& d, CanaryImage& s, LONG dw, LONG dh) {
  return BilinearScaleCompositeRect(d.bits(), d.header(), 0, 0, dw, dh, s.bits(), s.header(), 0, 0, s.width(),
                                    static_cast<LONG>(s.rows()));
}
HRESULT CopyAll(CanaryImage& d, CanaryImage& s, LONG dw, LONG dh) {
  return BilinearScaleCopyRect32(d.bits(), d.header(), 0, 0, dw, dh, s.bits(), s.header(), 0, 0, s.width(),
                                 static_cast<LONG>(s.rows()));
}
HRESULT KeyedAll(CanaryImage& d, CanaryImage& s, LONG dw, LONG dh, COLORREF k1, COLORREF k2) {
  return BilinearKeyedScaleCopyRect32(d.bits(), d.header(), 0, 0, dw, dh, s.bits(), s.header(), 0, 0, s.width(),
                                      static_cast<LONG>(s.rows()), k1, k2);
}

TEST(BilinearScaleCompositeRect, FilterWorkedExamples) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> source;  // blue channel values, opaque
    LONG dw;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"equal extents blur a quarter pixel; the last is exact", {0, 100, 200, 255}, 4, {25, 125, 213, 255}},
      {"enlarging steps through the gaps", {0, 200}, 4, {0, 100, 200, 200}},
      {"rounds toward minus infinity (fraction 64)", {255, 0}, 2, {191, 0}},
      {"rounds toward minus infinity (fraction 128)", {200, 0}, 4, {200, 100, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> source, expected;
    for (std::uint32_t v : c.source) source.push_back(0xFF000000u | v);
    for (std::uint32_t v : c.expected) expected.push_back(0xFF000000u | v);
    // An opaque source replaces the destination colour with the filtered one.
    EXPECT_EQ(ScaleRow(source, c.dw,
                       [&](CanaryImage& d, CanaryImage& s) {
                         d.Fill(0x00777700);
                         return Composite(d, s, c.dw, 1);
                       }),
              expected)
        << c.what;
  }
}

TEST(BilinearScaleCompositeRect, OneSourceColumnFiltersAlongTheOtherAxisOnly) {
  // A 1 x 2 opaque column (blue 0 at the top, 200 below) enlarged to 3 x 4.
  CanaryImage src(1, -2, 32), dst(3, -4, 32);
  src.Set32(0, 0, 0xFF000000), src.Set32(0, 1, 0xFF0000C8);
  ASSERT_EQ(Composite(dst, src, 3, 4), S_OK);
  const std::uint32_t rows[] = {0xFF000000, 0xFF000064, 0xFF0000C8, 0xFF0000C8};
  for (std::int64_t r = 0; r < 4; ++r) EXPECT_EQ(Row(dst, r), std::vector<std::uint32_t>(3, rows[r])) << r;
}

TEST(BilinearScaleCompositeRect, DepthVariants) {
  // [opaque blue 200, half-transparent blue 0] enlarged 2 -> 4 over grey 0x40.
  struct Case {
    int dstBits, srcBits;
    std::vector<std::uint32_t> expected;
  };
  // 32-bit source: filtered (200, alpha 255), (100, alpha 191: weight 192,
  // 64 + 36 * 192 >> 8 = 91), then (0, alpha 128) twice, each blended by its
  // weight; 24-bit source: the filtered colour.
  const Case cases[] = {
      {32, 32, {0xFF0000C8, 0xFF10105B, 0xFF202020, 0xFF202020}},
      {24, 32, {0x000000C8, 0x0010105B, 0x00202020, 0x00202020}},
      {32, 24, {0xFF0000C8, 0xFF000064, 0xFF000000, 0xFF000000}},
      {24, 24, {0x000000C8, 0x00000064, 0x00000000, 0x00000000}},
  };
  for (const Case& c : cases) {
    CanaryImage src(2, 1, c.srcBits), dst(4, 1, c.dstBits);
    src.Set32(0, 0, 0xFF0000C8), src.Set32(1, 0, 0x80000000);
    dst.Fill(0x11404040);
    ASSERT_EQ(Composite(dst, src, 4, 1), S_OK);
    EXPECT_EQ(Row(dst), c.expected) << c.dstBits << " <- " << c.srcBits;
    EXPECT_TRUE(dst.CanariesIntact());
  }
}

TEST(BilinearScaleCopyRect32, TransparentColourDoesNotBleed) {
  const std::vector<std::uint32_t> row = {0xFFFF0000, 0x00000000};  // opaque red, transparent black
  const auto copy = [](CanaryImage& d, CanaryImage& s) { return CopyAll(d, s, 4, 1); };
  EXPECT_EQ(ScaleRow(row, 4, copy), (std::vector<std::uint32_t>{0xFFFF0000, 0x7FFF0000, 0, 0}));
  // The plain filter darkens the half-way colour: red 127 at alpha 127,
  // composited over black.
  const auto composite = [](CanaryImage& d, CanaryImage& s) {
    d.Fill(0);
    return Composite(d, s, 4, 1);
  };
  EXPECT_EQ(ScaleRow(row, 4, composite)[1], 0xFF3F0000u);
}

TEST(BilinearScaleCopyRect32, AFullyTransparentSourceKeepsEachSamplesColour) {
  CanaryImage src(3, 2, 32), dst(5, 3, 32);
  std::mt19937 rng(2);
  src.FillRandom(rng);
  for (std::int64_t r = 0; r < 2; ++r)
    for (std::int64_t x = 0; x < 3; ++x) src.Set32(x, r, src.Get32(x, r) & 0x00FFFFFF);
  ASSERT_EQ(CopyAll(dst, src, 5, 3), S_OK);
  // Every pixel is its sample P00's colour with alpha 0.
  const ScaleCase c{5, 3, 3, 2, 32, 32, 0, 0, 5, 3, 0, 0, 3, 2};
  for (const test::ScaleSample& s : test::ReferenceSamples(c))
    EXPECT_EQ(dst.Get32(s.dstX, s.dstRow), src.Get32(s.x0, s.row0)) << s.dstX << " " << s.dstRow;
}

TEST(BilinearKeyedScaleCopyRect32, KeyColoursCountAsTransparent) {
  const auto keyed = [](COLORREF k1, COLORREF k2) {
    return [=](CanaryImage& d, CanaryImage& s) { return KeyedAll(d, s, s.width(), 1, k1, k2); };
  };
  // Equal extents: the magenta pixel is transparent, so white with alpha 63,
  // then white.
  const std::vector<std::uint32_t> row = {0xFF000000u | kMagentaPixel, kWhite};
  EXPECT_EQ(ScaleRow(row, 2, keyed(kMagenta, 0x01000000)), (std::vector<std::uint32_t>{0x3FFFFFFF, kWhite}));
  // Either key, whatever the top byte of the COLORREF.
  EXPECT_EQ(ScaleRow(row, 2, keyed(0x12345678, 0xAB000000 | kMagenta)),
            (std::vector<std::uint32_t>{0x3FFFFFFF, kWhite}));
  // A key matches whatever the pixel's alpha.
  const std::vector<std::uint32_t> faint = {0x01000000u | kMagentaPixel, kWhite};
  EXPECT_EQ(ScaleRow(faint, 2, keyed(kMagenta, kMagenta)), (std::vector<std::uint32_t>{0x3FFFFFFF, kWhite}));
}

TEST(BilinearKeyedScaleCopyRect32, UnusedOrRepeatedKeysActAsThePlainCopy) {
  CanaryImage src(6, 5, 32);
  std::mt19937 rng(4);
  test::FillSprite(src, rng, 0x123456, 0x654321);
  for (const auto& [k1, k2] : {std::pair<COLORREF, COLORREF>{0x00ABCDEF, 0x00ABCDEF}, {0x00FEDCBA, 0x00010203}}) {
    CanaryImage plain(9, 7, 32), keyed(9, 7, 32);
    ASSERT_EQ(CopyAll(plain, src, 9, 7), S_OK);
    ASSERT_EQ(KeyedAll(keyed, src, 9, 7, k1, k2), S_OK);
    EXPECT_EQ(keyed.FirstDifference(plain.Pixels()), "");
  }
}

TEST(BilinearScale, EveryOrientationPairIsUpright) {
  // Rows of distinct blues (top row 0, then 40, 80), enlarged 3 -> 5 rows.
  for (LONG srcHeight : {3, -3}) {
    for (LONG dstHeight : {5, -5}) {
      CanaryImage src(2, srcHeight, 32);
      for (std::int64_t top = 0; top < 3; ++top)
        for (std::int64_t x = 0; x < 2; ++x)
          src.Set32(x, src.topDown() ? top : 2 - top, 0xFF000000u | static_cast<std::uint32_t>(40 * top));
      CanaryImage copy(2, dstHeight, 32), composite(2, dstHeight, 32);
      ASSERT_EQ(CopyAll(copy, src, 2, 5), S_OK);
      ASSERT_EQ(Composite(composite, src, 2, 5), S_OK);
      // The sample grid starts at the bottom of a bottom-up source and at the
      // top of a top-down one (3 -> 5: positions 0 0 1 1 2, fractions 0 153
      // 51 204 102), whatever the destination's orientation. Top row first:
      const std::uint32_t bottomUp[] = {0, 8, 32, 56, 80};  // walked 80, 56, 32, 8, 0 from the bottom
      const std::uint32_t topDown[] = {0, 23, 47, 71, 80};
      for (std::int64_t top = 0; top < 5; ++top) {
        const std::uint32_t blue = src.topDown() ? topDown[top] : bottomUp[top];
        const std::int64_t row = copy.topDown() ? top : 4 - top;
        EXPECT_EQ(copy.Get32(0, row), 0xFF000000u | blue) << srcHeight << " " << dstHeight << " row " << top;
        EXPECT_EQ(composite.Get32(1, row), 0xFF000000u | blue) << srcHeight << " " << dstHeight << " row " << top;
      }
    }
  }
}

TEST(BilinearScale, RefusedArgumentsAndOutOfMemory) {
  CanaryImage dst(4, 4, 32), src(2, 2, 32), src24(2, 2, 24), dst8(4, 4, 8);
  EXPECT_EQ(CopyAll(dst, src24, 4, 4), E_INVALIDARG);
  EXPECT_EQ(KeyedAll(dst, src24, 4, 4, 0, 0), E_INVALIDARG);
  EXPECT_EQ(Composite(dst, src24, 4, 4), S_OK);
  EXPECT_EQ(Composite(dst8, src, 4, 4), E_INVALIDARG);
  EXPECT_EQ(BilinearScaleCopyRect32(dst.bits(), dst.header(), 0, 0, 4, 4, src.bits(), src.header(), 1, 0, 2, 2),
            E_INVALIDARG);
  EXPECT_EQ(BilinearScaleCompositeRect(dst.bits(), dst.header(), 0, 0, 4, 4, nullptr, src.header(), 0, 0, 2, 2),
            E_INVALIDARG);
  // The tables or the scratch rows: E_OUTOFMEMORY, nothing written, nothing leaked.
  dst.Fill(0x01020304);
  const std::vector<std::uint8_t> before = dst.Pixels();
  for (int successes = 0; successes < 2; ++successes) {
    if (cpu::Current() == cpu::Level::kScalar && successes == 1) break;  // no scratch rows without SIMD
    scale::FailTableAllocationsForTesting(successes);
    const HRESULT copy = CopyAll(dst, src, 4, 4), keyed = KeyedAll(dst, src, 4, 4, 0, 0);
    const HRESULT composite = Composite(dst, src, 4, 4);
    scale::FailTableAllocationsForTesting(-1);
    EXPECT_EQ(copy, E_OUTOFMEMORY) << successes;
    EXPECT_EQ(keyed, E_OUTOFMEMORY) << successes;
    EXPECT_EQ(composite, E_OUTOFMEMORY) << successes;
  }
  EXPECT_EQ(dst.FirstDifference(before), "");
}

class BilinearScaleComposite : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(BilinearScaleComposite, MatchesTheModelOnRandomGeometry) {
  const auto [dstBits, srcBits] = GetParam();
  test::CheckScaleGeometry(
      3000, dstBits, srcBits,
      [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
        return BilinearScaleCompositeRect(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy,
                                          c.sw, c.sh);
      },
      test::BilinearCompositeRule(dstBits, srcBits));
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BilinearScaleComposite,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Values(24, 32)));

TEST(BilinearScaleCopyRect32, MatchesTheModelOnRandomGeometry) {
  test::CheckScaleGeometry(
      4000, 32, 32,
      [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
        return BilinearScaleCopyRect32(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy,
                                       c.sw, c.sh);
      },
      test::TransparentCopyRule(nullptr),
      [](CanaryImage& s, std::mt19937& rng) { test::FillSprite(s, rng, 0x0000FF, 0x00FF00); });
}

TEST(BilinearKeyedScaleCopyRect32, MatchesTheModelOnRandomGeometry) {
  const std::uint32_t keys[2] = {KeyToPixel(0x00FF00FF), KeyToPixel(0x00123456)};
  test::CheckScaleGeometry(
      4000, 32, 32,
      [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
        return BilinearKeyedScaleCopyRect32(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx,
                                            c.sy, c.sw, c.sh, 0xAA0000FF | 0x00FF00FF, 0x00123456);
      },
      test::TransparentCopyRule(keys),
      [&](CanaryImage& s, std::mt19937& rng) { test::FillSprite(s, rng, keys[0], keys[1]); });
}

// Runs `call` on one case at every instruction-set level this machine has
// and checks each destination against the model.
void ExpectModelAtEveryLevel(const ScaleCase& c, const std::function<void(CanaryImage&)>& fill,
                             const test::ScaleCall& call, const test::ScaleRule& rule) {
  CanaryImage src(c.srcWidth, c.srcHeight, 32);
  fill(src);
  for (cpu::Level level : test::RunnableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    CanaryImage dst(c.dstWidth, c.dstHeight, 32), expected(c.dstWidth, c.dstHeight, 32);
    std::mt19937 rng(5);
    dst.FillRandom(rng);
    for (std::int64_t r = 0; r < dst.rows(); ++r)
      for (std::int64_t x = 0; x < dst.width(); ++x) expected.Set32(x, r, dst.Get32(x, r));
    for (const test::ScaleSample& sample : test::ReferenceSamples(c))
      rule(src, sample, expected.At(sample.dstX, sample.dstRow));
    test::LevelCap cap(level);
    const HRESULT hr = call(dst, src, c);
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(dst.CanariesIntact());
    EXPECT_EQ(dst.FirstDifference(expected.Pixels()), "");
  }
}

HRESULT CompositeCase(CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
  return BilinearScaleCompositeRect(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy, c.sw,
                                    c.sh);
}
HRESULT CopyCase(CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
  return BilinearScaleCopyRect32(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy, c.sw,
                                 c.sh);
}

// Every pixel opaque except those `odd` picks, which get alpha 128
// (transparent: alpha 0).
std::function<void(CanaryImage&)> MostlyOpaque(std::function<bool(std::int64_t, std::int64_t)> odd, bool transparent) {
  return [=](CanaryImage& image) {
    std::mt19937 rng(9);
    image.FillRandom(rng);
    for (std::int64_t r = 0; r < image.rows(); ++r)
      for (std::int64_t x = 0; x < image.width(); ++x) {
        const std::uint32_t colour = image.Get32(x, r) & 0x00FFFFFFu;
        image.Set32(x, r, colour | (odd(x, r) ? (transparent ? 0u : 0x80000000u) : 0xFF000000u));
      }
  };
}

TEST(BilinearScale, RowsThatRepeatTheirSamples) {
  // Two source rows stretched to 600: neighbouring rows often share their
  // row and fraction, and the 300 rows on the clamped last row all sample it
  // alone. Such rows may repeat the last row only when it did not depend on
  // the old destination.
  const ScaleCase tall{13, 600, 5, 2, 32, 32, 0, 0, 13, 600, 0, 0, 5, 2};
  const auto none = [](std::int64_t, std::int64_t) { return false; };
  const auto all = [](std::int64_t, std::int64_t) { return true; };
  const auto lowerRow = [](std::int64_t, std::int64_t r) { return r == 0; };
  const auto sprite = [](CanaryImage& s) {
    std::mt19937 rng(3);
    test::FillSprite(s, rng, 0x0000FF, 0x00FF00);
  };
  ExpectModelAtEveryLevel(tall, MostlyOpaque(none, false), CompositeCase, test::BilinearCompositeRule(32, 32));
  ExpectModelAtEveryLevel(tall, MostlyOpaque(all, false), CompositeCase, test::BilinearCompositeRule(32, 32));
  ExpectModelAtEveryLevel(tall, MostlyOpaque(lowerRow, false), CompositeCase, test::BilinearCompositeRule(32, 32));
  ExpectModelAtEveryLevel(tall, sprite, CopyCase, test::TransparentCopyRule(nullptr));
  ExpectModelAtEveryLevel(tall, MostlyOpaque(lowerRow, true), CopyCase, test::TransparentCopyRule(nullptr));
}

// Exact 2x columns filter in pairs (fraction 0, then 128); starts on the
// second column of a pair, offset and clipped rectangles, odd widths, rows
// too short for a block and maps just short of 2x keep the rule, opaque,
// translucent (composite) and transparent (copy) alike.
TEST(BilinearScale, ExactDoublingColumns) {
  const ScaleCase cases[] = {
      {80, 5, 40, 3, 32, 32, 0, 0, 80, 5, 0, 0, 40, 3},   // 2x across, 5 / 3 down
      {79, 6, 41, 3, 32, 32, -1, 0, 80, 6, 1, 0, 40, 3},  // starts on a pair's second column
      {70, 4, 45, 2, 32, 32, -5, 0, 74, 4, 3, 0, 37, 2},  // odd start, offset source
      {51, -4, 40, 2, 32, 32, 3, 0, 80, 4, 0, 0, 40, 2},  // cut at the right edge, top-down
      {75, 2, 38, 2, 32, 32, 0, 0, 75, 2, 0, 0, 38, 2},   // just short of 2x
      {15, 2, 8, 2, 32, 32, 0, 0, 15, 2, 0, 0, 8, 2},     // shorter than a block
      {34, 2, 17, 2, 32, 32, 0, 0, 34, 2, 0, 0, 17, 2},   // blocks and a few columns after
  };
  const auto none = [](std::int64_t, std::int64_t) { return false; };
  const auto some = [](std::int64_t x, std::int64_t r) { return (x * 7 + r * 3) % 11 == 0; };
  const auto sprite = [](CanaryImage& s) {
    std::mt19937 rng(4);
    test::FillSprite(s, rng, 0x0000FF, 0x00FF00);
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(test::Describe(c));
    ExpectModelAtEveryLevel(c, MostlyOpaque(none, false), CompositeCase, test::BilinearCompositeRule(32, 32));
    ExpectModelAtEveryLevel(c, MostlyOpaque(some, false), CompositeCase, test::BilinearCompositeRule(32, 32));
    ExpectModelAtEveryLevel(c, MostlyOpaque(none, false), CopyCase, test::TransparentCopyRule(nullptr));
    ExpectModelAtEveryLevel(c, MostlyOpaque(some, true), CopyCase, test::TransparentCopyRule(nullptr));
    ExpectModelAtEveryLevel(c, sprite, CopyCase, test::TransparentCopyRule(nullptr));
  }
}

TEST(BilinearScale, EnlargedRowsSeeEveryColumnOfTheirSourceRows) {
  // Rows that share their pair of source rows filter from deltas kept for
  // the pair, rows with fraction 0 copy their row; what they learn about the
  // rows must cover the columns after the last whole vector too. One pixel
  // in the last column of one row is translucent (composite) or transparent
  // (copy); 13 columns leave 5 after a vector of 8, 21 leave 1 after 16 (four
  // at a time: 1).
  for (LONG width : {13, 21}) {
    for (LONG dw : {width * 3, width - 2}) {
      for (std::int64_t oddRow : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(width) + " -> " + std::to_string(dw) + ", row " + std::to_string(oddRow));
        const ScaleCase c{dw, 11, width, 3, 32, 32, 0, 0, dw, 11, 0, 0, width, 3};
        const auto odd = [=](std::int64_t x, std::int64_t r) { return x == width - 1 && r == oddRow; };
        ExpectModelAtEveryLevel(c, MostlyOpaque(odd, false), CompositeCase, test::BilinearCompositeRule(32, 32));
        ExpectModelAtEveryLevel(c, MostlyOpaque(odd, true), CopyCase, test::TransparentCopyRule(nullptr));
      }
    }
  }
}

TEST(BilinearScaleCopyRect32, RowsWithManyAndFewTransparentPixelsInTurn) {
  // SIMD rows substitute only the groups of items with a transparent tap, and
  // after a row that needed it in most groups take the next row through the
  // full substitution. Source rows alternate between half transparent and
  // one transparent pixel, so the walk switches between the two both ways,
  // enlarging (rows share their source rows) and shrinking.
  const auto turns = [](std::int64_t x, std::int64_t r) { return r % 4 < 2 ? x % 2 == 0 : x == (5 * r) % 67; };
  for (const ScaleCase& c : {ScaleCase{150, 40, 67, 16, 32, 32, 0, 0, 150, 40, 0, 0, 67, 16},
                             ScaleCase{45, 10, 67, 16, 32, 32, 0, 0, 45, 10, 0, 0, 67, 16}}) {
    SCOPED_TRACE(std::to_string(c.dw) + " x " + std::to_string(c.dh));
    ExpectModelAtEveryLevel(c, MostlyOpaque(turns, true), CopyCase, test::TransparentCopyRule(nullptr));
  }
}

TEST(BilinearScale, ExactHalvingWithAndWithoutTransparentTaps) {
  // At exact 2:1 across SIMD rows take halving rows: the copies substitute
  // only the steps with a transparent tap, the composite blends what it
  // halves. Pairs of source rows with one transparent pixel (first, last,
  // anywhere) alternate with visible ones; alpha 0, alpha 128 (visible), or
  // a key colour of the keyed copy; clipped at the left edge (the columns
  // start on an even source column other than 0) and at the right; and
  // enlarged four times down, where rows with the same samples may repeat
  // the last row only when it did not depend on the old destination.
  const auto some = [](std::int64_t x, std::int64_t r) {
    return r % 6 == 1 ? x == (7 * r) % 134 : r % 6 == 4 && (x == 0 || x == 133);
  };
  const auto none = [](std::int64_t, std::int64_t) { return false; };
  const std::uint32_t keys[2] = {KeyToPixel(kMagenta), KeyToPixel(kMagenta)};
  const auto keyedSome = [&](CanaryImage& image) {
    MostlyOpaque(some, false)(image);
    for (std::int64_t r = 0; r < image.rows(); ++r)
      for (std::int64_t x = 0; x < image.width(); ++x)
        if (some(x, r)) image.Set32(x, r, 0xFF000000u | kMagentaPixel);
  };
  const auto keyedCall = [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
    return BilinearKeyedScaleCopyRect32(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy,
                                        c.sw, c.sh, kMagenta, kMagenta);
  };
  for (const ScaleCase& c : {ScaleCase{67, 20, 134, 40, 32, 32, 0, 0, 67, 20, 0, 0, 134, 40},
                             ScaleCase{60, 20, 134, 40, 32, 32, -3, 0, 67, 20, 0, 0, 134, 40},
                             ScaleCase{67, 40, 134, 10, 32, 32, 0, 0, 67, 40, 0, 0, 134, 10}}) {
    SCOPED_TRACE("x " + std::to_string(c.x) + ", " + std::to_string(c.dh) + " rows");
    ExpectModelAtEveryLevel(c, MostlyOpaque(some, true), CopyCase, test::TransparentCopyRule(nullptr));
    ExpectModelAtEveryLevel(c, MostlyOpaque(some, false), CopyCase, test::TransparentCopyRule(nullptr));
    ExpectModelAtEveryLevel(c, keyedSome, keyedCall, test::TransparentCopyRule(keys));
    ExpectModelAtEveryLevel(c, MostlyOpaque(some, false), CompositeCase, test::BilinearCompositeRule(32, 32));
    ExpectModelAtEveryLevel(c, MostlyOpaque(none, false), CompositeCase, test::BilinearCompositeRule(32, 32));
  }
}

TEST(BilinearScale, EveryLevelGivesTheSameBytes) {
  test::CompareLevels(300, 31, [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
    return BilinearScaleCompositeRect(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy,
                                      c.sw, c.sh);
  });
  test::CompareLevels(300, 32, [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
    return BilinearScaleCopyRect32(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy, c.sw,
                                   c.sh);
  });
  test::CompareLevels(300, 33, [](CanaryImage& d, CanaryImage& s, const ScaleCase& c) {
    // FillSprite uses key1 from the case's generator and 0xFF00FF as key 2.
    return BilinearKeyedScaleCopyRect32(d.bits(), d.header(), c.x, c.y, c.dw, c.dh, s.bits(), s.header(), c.sx, c.sy,
                                        c.sw, c.sh, 0x00FF00FF, d.Get32(0, 0) & 0x00FFFFFF);
  });
}

}  // namespace
}  // namespace iu
