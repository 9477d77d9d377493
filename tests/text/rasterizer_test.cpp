// The rasteriser on hand-made atlases: every cell byte and target pixel is
// chosen by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "text/rasterizer.h"
#include "text/rasterizer_p.h"

namespace iu::test {
namespace {

using text::DrawGlyph;
using text::Rotation;
using text::TextDrawingContext;

TEST(RotationTables, ExactAtTheQuarterTurnsAndLikeTheCLibraryElsewhere) {
  const text::RotationTables& t = Rotation();
  // The angle step is slightly below a tenth of a degree, so the quarter
  // turns fall just short: 65536 * sin lies a hair below 65536.
  EXPECT_EQ(t.sine[0], 0);
  EXPECT_EQ(t.cosine[0], 65536);
  EXPECT_EQ(t.sine[900], 65535);
  EXPECT_EQ(t.cosine[900], 0);
  EXPECT_EQ(t.sine[1800], 0);
  EXPECT_EQ(t.cosine[1800], -65535);
  EXPECT_EQ(t.sine[2700], -65535);
  EXPECT_EQ(t.cosine[2700], 0);
  EXPECT_EQ(t.sine[300], 32767);
  EXPECT_EQ(t.cosine[600], 32768);

  // Far from an integer boundary any C library agrees.
  int compared = 0;
  for (int i = 0; i < text::kAngleSteps; ++i) {
    const double r = i * 0.0017453292222222223;
    const double s = std::sin(r) * 65536, c = std::cos(r) * 65536;
    if (std::fabs(s - std::round(s)) > 1e-6) {
      ASSERT_EQ(t.sine[i], static_cast<std::int32_t>(s)) << i;
      ++compared;
    }
    if (std::fabs(c - std::round(c)) > 1e-6) {
      ASSERT_EQ(t.cosine[i], static_cast<std::int32_t>(c)) << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 7000);

  // Every entry, pinned: the same bits on every platform.
  std::uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < text::kAngleSteps; ++i)
    for (std::int32_t v : {t.sine[i], t.cosine[i]})
      for (int b = 0; b < 4; ++b)
        hash = (hash ^ ((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF)) * 1099511628211ull;
  EXPECT_EQ(hash, 13283405761435189079ull);
}

TEST(RotationTables, AnglesWrapIntoOneTurn) {
  const std::int32_t cases[][2] = {{0, 0},     {3599, 3599},  {3600, 0},        {7201, 1},        {-1, 3599},
                                   {-3600, 0}, {-3601, 3599}, {INT32_MAX, 847}, {INT32_MIN, 2752}};
  for (const auto& c : cases) EXPECT_EQ(text::NormalizeAngle(c[0]), c[1]) << c[0];
}

TEST(PlaceRotatedCell, HalfSizeBoxAndSteps) {
  // Angle 0, scale 1: a box of half the cell, stepping two texels per pixel.
  text::CellPlacement p = text::PlaceRotatedCell(22, 40, 10, 5, 100, 50, 65536, 65536, 0);
  EXPECT_TRUE(p.visible);
  EXPECT_EQ(p.a, 131072);
  EXPECT_EQ(p.b, 0);
  EXPECT_EQ(p.c, 0);
  EXPECT_EQ(p.d, 131072);
  EXPECT_EQ(p.uStart, 65536);  // 11.0 - 5 * 2.0
  EXPECT_EQ(p.vStart, 0);
  EXPECT_EQ(p.x0, 10);
  EXPECT_EQ(p.y0, 25);  // 10 - 20 - 10 - 5 + 50
  EXPECT_EQ(p.x1, 21);
  EXPECT_EQ(p.y1, 45);

  // A quarter turn swaps the box's sides and rotates the steps.
  p = text::PlaceRotatedCell(20, 40, 0, 0, 100, 100, 65536, 65536, 900);
  EXPECT_EQ(p.x1 - p.x0, 19);
  EXPECT_EQ(p.y1 - p.y0, 9);
  EXPECT_EQ(p.a, 0);
  EXPECT_EQ(p.b, 131070);
  EXPECT_EQ(p.c, -131070);
  EXPECT_EQ(p.d, 0);
  EXPECT_EQ(p.uStart, 131080);
  EXPECT_EQ(p.vStart, 2490350);

  // Outside the target on any side: not drawn.
  EXPECT_FALSE(text::PlaceRotatedCell(20, 40, 100, 0, 100, 100, 65536, 65536, 0).visible);
  EXPECT_FALSE(text::PlaceRotatedCell(20, 40, -50, 0, 100, 100, 65536, 65536, 0).visible);
  EXPECT_FALSE(text::PlaceRotatedCell(20, 40, 0, 200, 100, 100, 65536, 65536, 0).visible);
  EXPECT_FALSE(text::PlaceRotatedCell(20, 40, 0, -200, 100, 100, 65536, 65536, 0).visible);
}

// A context made by hand: `cells` glyph cells of 16 x 16 (shift 4) and shadow
// cells of 32 x 22, already flipped (row 0 is the bottom of the character),
// drawing into a bottom-up target of its own. Metrics are the halved ones.
struct HandContext {
  static constexpr int kCell = 16, kShadowWidth = 32, kShadowHeight = 22;
  TextDrawingContext ctx;
  std::vector<std::uint8_t> target;
  static constexpr std::size_t kGuard = 256;

  HandContext(int width, int height, int cells) {
    ctx.metrics.tmHeight = 8;
    ctx.metrics.tmAscent = 6;
    ctx.targetWidth = width;
    ctx.targetHeight = height;
    target.assign(static_cast<std::size_t>(width) * height * 4 + 2 * kGuard, 0xEE);
    std::memset(target.data() + kGuard, 0, static_cast<std::size_t>(width) * height * 4);
    ctx.targetPixels = target.data() + kGuard;
    ctx.glyphCellWidth = kCell;
    ctx.glyphCellShift = 4;
    ctx.glyphCellHeight = kCell;
    ctx.glyphStripHeight = kCell * cells;
    ctx.glyphPixels.assign(static_cast<std::size_t>(kCell) * kCell * cells, 255);
    ctx.shadowCellWidth = kShadowWidth;
    ctx.shadowCellShift = 5;
    ctx.shadowCellHeight = kShadowHeight;
    ctx.shadowStripHeight = kShadowHeight * cells;
    ctx.shadowPixels.assign(static_cast<std::size_t>(kShadowWidth) * kShadowHeight * cells, 0);
    ctx.cellCount = cells;
    for (int k = 0; k < cells; ++k) {
      ctx.cellOfPlacement.push_back(static_cast<std::uint16_t>(k));
      ctx.cellGlyphWidth.push_back(kCell);
    }
  }
  std::uint8_t& Glyph(int cell, int u, int v) { return ctx.glyphPixels[(cell * kCell + v) * kCell + u]; }
  std::uint8_t* Pixel(int x, int memoryRow) {
    return ctx.targetPixels + (static_cast<std::size_t>(memoryRow) * ctx.targetWidth + x) * 4;
  }
  void FillTarget(const std::uint8_t bgra[4]) {
    for (int i = 0; i < ctx.targetWidth * ctx.targetHeight; ++i) std::memcpy(ctx.targetPixels + 4 * i, bgra, 4);
  }
  bool GuardsIntact() const {
    for (std::size_t i = 0; i < kGuard; ++i)
      if (target[i] != 0xEE || target[target.size() - 1 - i] != 0xEE) return false;
    return true;
  }
  // Draws placement `index` at the position that maps glyph texel (2i, 2j) to
  // target pixel (i, memory row j) of an 8 x 8 target.
  void Draw(int index, COLORREF text, COLORREF shadow = 0, LONG strength = 255, LONG withShadow = 0, LONG angle = 0) {
    DrawGlyph(ctx, 0, ctx.metrics.tmAscent, index, text, shadow, strength, withShadow, 65536, 65536, angle);
  }
};

TEST(DrawGlyph, FullCoverageIsTheTextColourOpaque) {
  HandContext h(8, 8, 1);
  for (int v = 0; v < 16; ++v)
    for (int u = 0; u < 16; ++u) h.Glyph(0, u, v) = 0;
  h.Draw(0, 0x00302010);
  // Pixels whose 2 x 2 block lies inside the cell's last texel row and column
  // bounds (u, v < 15) are drawn; that is all 8 x 8.
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t* p = h.Pixel(i, j);
      ASSERT_EQ(p[0], 0x30);  // blue from bits 16-23
      ASSERT_EQ(p[1], 0x20);
      ASSERT_EQ(p[2], 0x10);
      ASSERT_EQ(p[3], 255);
    }
  EXPECT_TRUE(h.GuardsIntact());
}

TEST(DrawGlyph, PartialCoverageBlendsWithTheTargetAlpha) {
  struct Case {
    std::uint8_t background[4];
    std::uint8_t expected[4][4];  // n = 0 (unchanged), 1, 2, 3
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {{0, 0, 0, 0}, {48, 32, 16, 63}, {48, 32, 16, 127}, {48, 32, 16, 191}}},
      {{200, 100, 50, 255}, {{200, 100, 50, 255}, {163, 83, 41, 255}, {125, 66, 33, 255}, {86, 49, 24, 255}}},
      {{200, 100, 50, 128}, {{200, 100, 50, 128}, {140, 73, 36, 160}, {99, 55, 27, 192}, {70, 42, 21, 224}}},
  };
  for (const Case& c : cases) {
    HandContext h(8, 8, 1);
    h.FillTarget(c.background);
    // Pixel (n, 0) reads the block at texels (2n, 0): n of its four are ink.
    const int block[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int n = 1; n <= 3; ++n)
      for (int k = 0; k < n; ++k) h.Glyph(0, 2 * n + block[k][0], block[k][1]) = 0;
    h.Draw(0, 0x00302010);  // blue 48, green 32, red 16
    for (int n = 0; n <= 3; ++n) {
      const std::uint8_t* p = h.Pixel(n, 0);
      EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(c.expected[n], c.expected[n] + 4))
          << "n " << n << " over alpha " << int{c.background[3]};
    }
    const std::uint8_t* untouched = h.Pixel(5, 5);
    EXPECT_EQ(std::memcmp(untouched, c.background, 4), 0);
  }
}

TEST(DrawGlyph, ShadowReplacesPixelsAboveTheThreshold) {
  struct Case {
    int texel;
    LONG strength;
    int alpha;  // 0: nothing written
  };
  const Case cases[] = {{218, 255, 218}, {100, 255, 100}, {200, 128, 73}, {127, 128, 0},
                        {128, 128, 1},   {218, 0, 0},     {218, -5, 0},   {218, 300, 218}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "texel " << c.texel << " strength " << c.strength);
    HandContext h(24, 24, 1);
    const std::uint8_t background[4] = {1, 2, 3, 200};
    h.FillTarget(background);
    std::fill(h.ctx.shadowPixels.begin(), h.ctx.shadowPixels.end(), static_cast<std::uint8_t>(c.texel));
    DrawGlyph(h.ctx, 4, 10, 0, 0, 0x00C0B0A0, c.strength, 1, 65536, 65536, 0);
    int written = 0;
    for (int j = 0; j < 24; ++j)
      for (int i = 0; i < 24; ++i) {
        const std::uint8_t* p = h.Pixel(i, j);
        if (std::memcmp(p, background, 4) == 0) continue;
        ++written;
        ASSERT_EQ(p[0], 0xC0);
        ASSERT_EQ(p[1], 0xB0);
        ASSERT_EQ(p[2], 0xA0);
        ASSERT_EQ(p[3], c.alpha);
      }
    // The shadow box is half the 22 x 22 shadow cell (Wg + 6 = 22 wide).
    EXPECT_EQ(written, c.alpha ? 11 * 11 : 0);
  }
}

// An asymmetric glyph, for comparing angles.
void DrawL(HandContext& h, LONG angle) {
  for (int v = 0; v < 16; ++v) h.Glyph(0, 3, v) = h.Glyph(0, 4, v) = 0;
  for (int u = 3; u < 14; ++u) h.Glyph(0, u, 2) = h.Glyph(0, u, 3) = 0;
  std::fill(h.ctx.shadowPixels.begin(), h.ctx.shadowPixels.begin() + 200, 150);
  DrawGlyph(h.ctx, 8, 14, 0, 0x00FF00FF, 0x00000080, 255, 1, 65536, 65536, angle);
}

TEST(DrawGlyph, AnglesWrapAround) {
  const LONG pairs[][2] = {{3600, 0}, {-1, 3599}, {4050, 450}, {-3150, 450}, {INT32_MIN, 2752}};
  for (const auto& pair : pairs) {
    HandContext a(32, 32, 1), b(32, 32, 1);
    DrawL(a, pair[0]);
    DrawL(b, pair[1]);
    EXPECT_EQ(a.target, b.target) << pair[0] << " vs " << pair[1];
  }
  HandContext upright(32, 32, 1), turned(32, 32, 1);
  DrawL(upright, 0);
  DrawL(turned, 450);
  EXPECT_NE(upright.target, turned.target);
}

// Whatever the angle and scale, texels are read from the character's own
// cell: with blank middle cells between fully inked neighbours, nothing is
// drawn. Also when the glyph is wider than its cell, and when the cell lies
// partly outside the target (the guards stay intact).
TEST(DrawGlyph, ReadsStayInsideTheCell) {
  const LONG angles[] = {0, 1, 450, 899, 900, 1234, 1800, 2700, 3599};
  const LONG scales[] = {65536, 32768, 131072, 100000, 7, -65536, 1 << 20};
  const LONG positions[][2] = {{20, 30}, {-9, 2}, {45, 60}, {-30, -30}, {60, 70}};
  for (int wide = 0; wide < 2; ++wide) {
    HandContext h(64, 64, 3);
    for (int cell : {0, 2}) {
      for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) h.Glyph(cell, u, v) = 0;
      std::fill(h.ctx.shadowPixels.begin() + cell * 32 * 22, h.ctx.shadowPixels.begin() + (cell + 1) * 32 * 22, 255);
    }
    if (wide) h.ctx.cellGlyphWidth[1] = 48;  // wider than both cells
    for (LONG angle : angles)
      for (LONG sx : scales)
        for (LONG sy : {LONG{65536}, sx})
          for (const auto& pos : positions)
            DrawGlyph(h.ctx, pos[0], pos[1], 1, 0x00FFFFFF, 0x00FFFFFF, 255, 1, sx, sy, angle);
    const std::vector<std::uint8_t> blank(64 * 64 * 4, 0);
    EXPECT_TRUE(std::equal(blank.begin(), blank.end(), h.ctx.targetPixels)) << "wide " << wide;
    EXPECT_TRUE(h.GuardsIntact());

    // The inked neighbours do draw, clipped to the target.
    for (const auto& pos : positions) DrawGlyph(h.ctx, pos[0], pos[1], 0, 0x00FFFFFF, 0, 255, 1, 65536, 65536, 1234);
    EXPECT_FALSE(std::equal(blank.begin(), blank.end(), h.ctx.targetPixels));
    EXPECT_TRUE(h.GuardsIntact());
  }
}

// The unrotated shortcut gives the bytes of pixel-by-pixel sampling: random
// cells, positions, scales and backgrounds, seeded by case index.
TEST(DrawGlyph, UnrotatedShortcutMatchesPixelByPixelSampling) {
  const LONG scales[] = {65536, 65536, 32768, 131072, 100000, 40000, 8, 1 << 24, -65536};
  for (int seed = 0; seed < 200; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    HandContext fast(40, 30, 2), general(40, 30, 2);
    const std::vector<std::int32_t> widths = {pick(1, 16), pick(1, 30)};
    for (HandContext* h : {&fast, &general}) {
      std::mt19937 fill(seed + 1000);
      for (auto& b : h->ctx.glyphPixels) b = fill() % 3 == 0 ? 0 : 255;
      for (auto& b : h->ctx.shadowPixels) b = static_cast<std::uint8_t>(fill() % 219);
      for (std::size_t i = 0; i < h->target.size() - 2 * HandContext::kGuard; ++i)
        h->ctx.targetPixels[i] = static_cast<std::uint8_t>(fill());
      h->ctx.cellGlyphWidth = widths;
    }
    const LONG x = pick(-20, 45), y = pick(-10, 40), index = pick(0, 1);
    const LONG sx = scales[pick(0, 8)], sy = pick(0, 1) ? sx : scales[pick(0, 8)];
    const LONG angle = pick(0, 3) == 0 ? 3600 * pick(-2, 2) : 0;
    const LONG strength = pick(0, 255), shadow = pick(0, 1);
    DrawGlyph(fast.ctx, x, y, index, 0x00FF8040, 0x00102030, strength, shadow, sx, sy, angle);
    text::SetGeneralSamplingForTesting(true);
    DrawGlyph(general.ctx, x, y, index, 0x00FF8040, 0x00102030, strength, shadow, sx, sy, angle);
    text::SetGeneralSamplingForTesting(false);
    ASSERT_EQ(fast.target, general.target) << "case " << seed;
    ASSERT_TRUE(fast.GuardsIntact()) << "case " << seed;
  }
}

}  // namespace
}  // namespace iu::test
