// Atlases built from a fake font whose ink is known pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "fake_font.h"
#include "text/atlas.h"
#include "text/atlas_p.h"

namespace iu::test {
namespace {

using text::GlyphPlacement;
using text::TextDrawingContext;
using text::TextRequest;

constexpr int kAscent = 20, kDescent = 6, kHeight = 26;

std::unique_ptr<FakeFontDesign> AtlasFont(int maxCharWidth = 37, int overhang = 0) {
  auto design = std::make_unique<FakeFontDesign>();
  design->metrics = FakeMetrics(kAscent, kDescent, 16, maxCharWidth, overhang);
  return design;
}

struct Prepared {
  TextRequest request;
  std::vector<GlyphPlacement> placements;
  std::unique_ptr<TextDrawingContext> context;
};

// Prepares the atlases of `codes` (one placement each) with the fake font.
std::unique_ptr<Prepared> Prepare(const FakeFontDesign& design, const std::u16string& codes, bool shadow) {
  auto p = std::make_unique<Prepared>();
  p->request.font = FakeLogFont(design);
  p->request.shadow = shadow;
  p->request.fonts = &FakeFonts();
  for (char16_t c : codes) p->placements.push_back(GlyphPlacement{c, 0, 0, 0, 0, 0});
  static std::uint8_t target[4];
  p->context =
      text::PrepareTextDrawing(p->request, p->placements.data(), static_cast<int>(p->placements.size()), target, 1, 1);
  return p;
}

std::uint8_t ShadowAt(const TextDrawingContext& c, int cell, int col, int row) {
  return c.shadowPixels[static_cast<std::size_t>(cell) * c.shadowCellWidth * c.shadowCellHeight +
                        static_cast<std::size_t>(row) * c.shadowCellWidth + col];
}
std::uint8_t GlyphAt(const TextDrawingContext& c, int cell, int col, int row) {
  return c.glyphPixels[static_cast<std::size_t>(cell) * c.glyphCellWidth * c.glyphCellHeight +
                       static_cast<std::size_t>(row) * c.glyphCellWidth + col];
}

TEST(Atlas, CellSizesFollowTheWidestCharacter) {
  struct Case {
    int maxCharWidth, overhang;
    int glyphWidth, glyphShift, shadowWidth;
  };
  const Case cases[] = {{37, 0, 64, 6, 64},  {58, 0, 64, 6, 64}, {59, 0, 64, 6, 128}, {34, 3, 64, 6, 64},
                        {64, 0, 64, 6, 128}, {1, 0, 1, 0, 8},    {0, 0, 1, 0, 8},     {2, 0, 2, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << c.maxCharWidth << " overhang " << c.overhang);
    auto design = AtlasFont(c.maxCharWidth, c.overhang);
    auto p = Prepare(*design, u"ab", true);
    ASSERT_NE(p->context, nullptr);
    const TextDrawingContext& ctx = *p->context;
    EXPECT_EQ(ctx.glyphCellWidth, c.glyphWidth);
    EXPECT_EQ(ctx.glyphCellShift, c.glyphShift);
    EXPECT_EQ(ctx.shadowCellWidth, c.shadowWidth);
    EXPECT_EQ(1 << ctx.shadowCellShift, c.shadowWidth);
    EXPECT_EQ(ctx.glyphCellHeight, kHeight);
    EXPECT_EQ(ctx.shadowCellHeight, kHeight + 6);
    EXPECT_EQ(ctx.glyphStripHeight, 2 * kHeight);
    EXPECT_EQ(ctx.shadowStripHeight, 2 * (kHeight + 6));
    // The atlases keep the doubled font's metrics beside the halved ones.
    EXPECT_EQ(ctx.doubledMetrics.tmHeight, kHeight);
    EXPECT_EQ(ctx.doubledMetrics.tmMaxCharWidth, c.maxCharWidth);
    EXPECT_EQ(ctx.metrics.tmHeight, kHeight / 2);
    EXPECT_EQ(ctx.metrics.tmAscent, kAscent / 2);
    EXPECT_EQ(ctx.metrics.tmMaxCharWidth, c.maxCharWidth / 2);
  }
}

TEST(Atlas, OneInkPixelSpreadsOverSixBySevenShadowPixels) {
  const int positions[][2] = {{0, 0}, {7, 3}, {36, kHeight - 1}, {63, 5}};
  for (const auto& pos : positions) {
    const int a = pos[0], b = pos[1];
    SCOPED_TRACE(testing::Message() << "ink at " << a << "," << b);
    auto design = AtlasFont();
    design->fallback.ink = {{a, b - kAscent, 1, 1}};
    auto p = Prepare(*design, u"x", true);
    ASSERT_NE(p->context, nullptr);
    const TextDrawingContext& ctx = *p->context;
    for (int row = 0; row < ctx.shadowCellHeight; ++row) {
      for (int col = 0; col < ctx.shadowCellWidth; ++col) {
        const bool inside = col >= a && col <= a + 5 && row >= b && row <= b + 6;
        ASSERT_EQ(ShadowAt(ctx, 0, col, row), inside ? 5 : 0) << col << "," << row;
      }
    }
    EXPECT_EQ(GlyphAt(ctx, 0, a, b), 0);
  }
}

TEST(Atlas, FullyInkedWindowGives218) {
  auto design = AtlasFont();
  design->fallback.ink = {{0, -kAscent, 30, kHeight}};
  auto p = Prepare(*design, u"x", true);
  ASSERT_NE(p->context, nullptr);
  int highest = 0;
  for (std::uint8_t v : p->context->shadowPixels) highest = std::max<int>(highest, v);
  EXPECT_EQ(highest, 218);
  EXPECT_EQ(ShadowAt(*p->context, 0, 10, 10), 218);
  EXPECT_EQ(text::kCoverageTable[42], 218);
  EXPECT_EQ(text::kCoverageTable[49], 255);
  EXPECT_EQ(text::kCoverageTable[1], 5);
}

// An independent count of the 6 x 7 window for every cell pixel.
TEST(Atlas, BoxCoverageMatchesADirectCount) {
  std::mt19937 rng(7);
  const int sizes[][2] = {{1, 1}, {5, 7}, {8, 20}, {33, 3}, {64, 40}};
  const double densities[] = {0.02, 0.3, 0.9};
  for (const auto& size : sizes) {
    for (double density : densities) {
      const int cols = size[0], rows = size[1];
      const int stride = cols + 6 + 5;
      std::vector<std::uint8_t> work(static_cast<std::size_t>(stride) * (rows + 6));
      std::bernoulli_distribution ink(density);
      for (auto& v : work) v = ink(rng) ? 0 : 255;
      const int cellWidth = cols + 3;
      std::vector<std::uint8_t> cell(static_cast<std::size_t>(cellWidth) * rows, 0x77);
      text::BoxCoverage(work.data(), stride, cell.data(), cellWidth, cols, rows);
      for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cellWidth; ++col) {
          int n = 0;
          if (col < cols)
            for (int r = row; r <= row + 6; ++r)
              for (int c = col + 1; c <= col + 6; ++c) n += work[static_cast<std::size_t>(r) * stride + c] == 0;
          ASSERT_EQ(cell[static_cast<std::size_t>(row) * cellWidth + col], text::kCoverageTable[n])
              << cols << "x" << rows << " density " << density << " at " << col << "," << row;
        }
      }
    }
  }
}

TEST(Atlas, FlipTurnsEveryCellUpsideDown) {
  auto design = AtlasFont();
  // Top row: columns 0-2; last row: column 5.
  design->fallback.ink = {{0, -kAscent, 3, 1}, {5, kDescent - 1, 1, 1}};
  auto p = Prepare(*design, u"xyz", true);
  ASSERT_NE(p->context, nullptr);
  TextDrawingContext& ctx = *p->context;
  const std::vector<std::uint8_t> glyphs = ctx.glyphPixels, shadows = ctx.shadowPixels;
  text::FlipAtlasCells(ctx);
  for (int cell = 0; cell < 3; ++cell) {
    EXPECT_EQ(GlyphAt(ctx, cell, 5, 0), 0);
    EXPECT_EQ(GlyphAt(ctx, cell, 0, 0), 255);
    EXPECT_EQ(GlyphAt(ctx, cell, 0, kHeight - 1), 0);
    EXPECT_EQ(GlyphAt(ctx, cell, 5, kHeight - 1), 255);
    for (int row = 0; row < ctx.shadowCellHeight; ++row)
      for (int col = 0; col < ctx.shadowCellWidth; ++col)
        ASSERT_EQ(ShadowAt(ctx, cell, col, row),
                  shadows[static_cast<std::size_t>(cell) * ctx.shadowCellWidth * ctx.shadowCellHeight +
                          static_cast<std::size_t>(ctx.shadowCellHeight - 1 - row) * ctx.shadowCellWidth + col]);
  }
  EXPECT_NE(glyphs, ctx.glyphPixels);
}

TEST(Atlas, RepeatedCodesShareOneCell) {
  auto design = AtlasFont();
  auto p = Prepare(*design, u"abca", true);
  ASSERT_NE(p->context, nullptr);
  EXPECT_EQ(p->context->cellCount, 3);
  EXPECT_EQ(p->context->cellOfPlacement, (std::vector<std::uint16_t>{0, 1, 2, 0}));
  EXPECT_EQ(design->draws, 6);  // each cell once per strip

  auto plain = AtlasFont();
  auto q = Prepare(*plain, u"abca", false);
  ASSERT_NE(q->context, nullptr);
  EXPECT_EQ(plain->draws, 3);
  EXPECT_TRUE(q->context->shadowPixels.empty());  // nothing would read it
}

TEST(Atlas, EachCharacterStaysInItsCell) {
  auto design = AtlasFont();
  // Ink reaching above the ascent, below the descent and past the cell width.
  design->glyphs['x'].ink = {{-3, -kAscent - 4, 80, kHeight + 8}};
  auto p = Prepare(*design, u"axa", false);
  ASSERT_NE(p->context, nullptr);
  const TextDrawingContext& ctx = *p->context;
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < ctx.glyphCellWidth; ++col) {
      ASSERT_EQ(GlyphAt(ctx, 0, col, row), 255);
      ASSERT_EQ(GlyphAt(ctx, 1, col, row), 0);
    }
}

TEST(Atlas, GlyphWidthFromAbcWidths) {
  struct Case {
    bool hasAbc;
    ABC abc;
    int width;
  };
  const Case cases[] = {{true, {2, 10, 3}, 15},
                        {true, {-2, 10, -1}, 10},
                        {true, {0, 10, 0}, 10},
                        {true, {0, 10, 4}, 14},
                        {false, {}, 37 + 2}};
  for (const Case& c : cases) {
    auto design = AtlasFont(37, 2);
    design->fallback.hasAbc = c.hasAbc;
    design->fallback.abc = c.abc;
    auto p = Prepare(*design, u"q", false);
    ASSERT_NE(p->context, nullptr);
    EXPECT_EQ(p->context->cellGlyphWidth[0], c.width) << c.abc.abcA << " " << c.abc.abcB << " " << c.abc.abcC;
  }
}

TEST(Atlas, FailuresLeaveNoContext) {
  for (int failure = 0; failure < 4; ++failure) {
    auto design = AtlasFont();
    design->failOpen = failure == 0;
    design->failCanvas = failure == 1;
    design->failDraw = failure == 2;
    if (failure == 3) design->metrics.tmHeight = 0;
    auto p = Prepare(*design, u"ab", true);
    EXPECT_EQ(p->context, nullptr) << failure;
  }
}

// A surrogate pair is one character: its first record has the cell of the
// code point (drawn once, with that code), its second record none; a lone
// surrogate keeps a cell of its own code unit.
TEST(Atlas, SurrogatePairIsOneCell) {
  auto design = AtlasFont();
  design->glyphs[0x1F680].ink = {{2, -10, 4, 4}};
  auto p = Prepare(*design,
                   u"a\U0001F680\xD83D"
                   u"b\U0001F680",
                   false);
  ASSERT_NE(p->context, nullptr);
  const TextDrawingContext& ctx = *p->context;
  EXPECT_EQ(ctx.cellCount, 4);  // a, the pair, the lone high surrogate, b
  EXPECT_EQ(ctx.cellOfPlacement, (std::vector<std::uint16_t>{0, 1, text::kNoCell, 2, 3, 1, text::kNoCell}));
  EXPECT_EQ(GlyphAt(ctx, 1, 2, kAscent - 10), 0);  // the code point's ink
  EXPECT_EQ(GlyphAt(ctx, 2, 2, kAscent - 10), 255);
}

// A combining mark's ink lies left of its origin: it is drawn right by the
// even number of pixels that brings it into the cell, and its glyph width
// grows by as much. A mark with an advance, or a letter with a negative A,
// is drawn as before.
TEST(Atlas, CombiningMarkIsDrawnIntoItsCell) {
  auto design = AtlasFont();
  FakeGlyph mark;
  mark.advance = 0;
  mark.abc = ABC{-15, 10, 5};
  mark.ink = {{-15, -18, 10, 3}};
  design->glyphs[0x0301] = mark;
  FakeGlyph letter = mark;  // same shape, but not a mark
  design->glyphs['j'] = letter;
  FakeGlyph spacing = mark;
  spacing.abc = ABC{-15, 10, 15};
  design->glyphs[0x0300] = spacing;
  auto p = Prepare(*design, u"\u0301j\u0300", false);
  ASSERT_NE(p->context, nullptr);
  const TextDrawingContext& ctx = *p->context;
  EXPECT_EQ(ctx.cellInkShift, (std::vector<std::int32_t>{16, 0, 0}));
  EXPECT_EQ(ctx.cellGlyphWidth, (std::vector<std::int32_t>{16 + 10 + 5, 15, 25}));
  EXPECT_EQ(GlyphAt(ctx, 0, 1, kAscent - 18), 0);  // -15 + 16
  EXPECT_EQ(GlyphAt(ctx, 0, 10, kAscent - 16), 0);
  EXPECT_EQ(GlyphAt(ctx, 0, 0, kAscent - 18), 255);
  EXPECT_EQ(GlyphAt(ctx, 1, 0, kAscent - 18), 255);  // clipped at the cell's left, as always
}

}  // namespace
}  // namespace iu::test
