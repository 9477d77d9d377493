// Row kernels: the 16-bit lane form of the filter step on every input, and
// every SIMD row against its scalar reference on random rows.
#include "scale/scale_kernels_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpu_levels.h"
#include "dib/pixel.h"
#include "scale/step_table.h"
#include "scale/transparent_bilinear.h"

namespace iu::scale {
namespace {

TEST(LerpU16AndStepMulHi, EqualTheFilterAndBlendStepsOnEveryInput) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int f = 0; f <= 256; ++f) {
        // The exact sum of both forms fits 16 bits.
        ASSERT_LE(a * (256 - f) + b * f, 65535) << a << " " << b << " " << f;
        ASSERT_EQ((a * (256 - f) + b * f) >> 8, LerpU16(a, b, f));
        const int lerp = LerpU16(a, b, f);
        if (f < 256) {
          ASSERT_EQ(StepMulHi(a, b, f), BilinearStep(a, b, f)) << a << " " << b << " " << f;
        }
        if (f < 256) {
          ASSERT_EQ(lerp, BilinearStep(a, b, f)) << a << " " << b << " " << f;
        }
        ASSERT_EQ(lerp, BlendChannel(a, b, f)) << a << " " << b << " " << f;
      }
    }
  }
}

TEST(DeltaStepLane, HoldsBothBytesStepsOnEveryInput) {
  // Every low pair against extreme high pairs, and the other way round.
  const int others[4][2] = {{0, 255}, {255, 0}, {255, 255}, {0, 0}};
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int f = 0; f < 256; ++f) {
        const int* o = others[(a + b + f) & 3];
        const int low = DeltaStepLane(a, b, o[0], o[1], f), high = DeltaStepLane(o[0], o[1], a, b, f);
        ASSERT_EQ(low & 255, BilinearStep(a, b, f)) << a << " " << b << " " << f;
        ASSERT_EQ(low >> 8, BilinearStep(o[0], o[1], f)) << a << " " << b << " " << f;
        ASSERT_EQ(high >> 8, BilinearStep(a, b, f)) << a << " " << b << " " << f;
        ASSERT_EQ(high & 255, BilinearStep(o[0], o[1], f)) << a << " " << b << " " << f;
      }
    }
  }
}

TEST(QuarterStep, EqualsTheFilterStepAtFraction64OnEveryPair) {
  // Both orders of each pair, so negative differences (rounding toward minus
  // infinity) are covered; the mean also against its definition.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(MeanDown(a, b), (a + b) >> 1) << a << " " << b;
      ASSERT_EQ(QuarterStep(a, b), BilinearStep(a, b, 64)) << a << " " << b;
    }
  }
}

TEST(TransparentBilinear, ItsVerticalHalfThenTheHorizontalStepIsThePixel) {
  std::mt19937 rng(3);
  for (int n = 0; n < 200000; ++n) {
    const int pattern = n & 15;
    QuadSamples q{static_cast<std::uint32_t>(rng()),
                  static_cast<std::uint32_t>(rng()),
                  static_cast<std::uint32_t>(rng()),
                  static_cast<std::uint32_t>(rng()),
                  (pattern & 1) != 0,
                  (pattern & 2) != 0,
                  (pattern & 4) != 0,
                  (pattern & 8) != 0};
    const int fx = static_cast<int>(rng() & 255), fy = static_cast<int>(rng() & 255);
    const FilteredColumns c = TransparentBilinearColumns(q, fy);
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 32; shift += 8)
      pixel |= static_cast<std::uint32_t>(BilinearStep((c.left >> shift) & 255, (c.right >> shift) & 255, fx)) << shift;
    ASSERT_EQ(pixel, TransparentBilinear(q, fx, fy)) << "pattern " << pattern;
  }
}

// How a row is filled: pixels often transparent or one of two key colours;
// none of them; or every alpha 255 too.
enum class Fill { kSprite, kVisible, kOpaque };

std::vector<std::uint8_t> RandomRow(std::mt19937& rng, int pixels, std::uint32_t key1, std::uint32_t key2,
                                    Fill fill = Fill::kSprite) {
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(pixels));
  for (int i = 0; i < pixels; ++i) {
    std::uint32_t v = static_cast<std::uint32_t>(rng());
    if (fill != Fill::kSprite) {
      v |= fill == Fill::kOpaque ? 0xFF000000u : 0x01000000u;
      if ((v & 0xFFFFFFu) == key1 || (v & 0xFFFFFFu) == key2) v ^= 1;
      Store32(row.data() + 4 * i, v);
      continue;
    }
    switch (rng() % 6) {
      case 0:
        v &= 0x00FFFFFFu;
        break;
      case 1:
        v = (v & 0xFF000000u) | key1;
        break;
      case 2:
        v = (v & 0xFF000000u) | key2;
        break;
      case 3:
        v |= 0xFF000000u;
        break;
      default:
        break;
    }
    Store32(row.data() + 4 * i, v);
  }
  return row;
}

// One random row geometry: a source row of sw pixels, and destination
// columns first .. first+count-1 of an sw -> dw table (a clipped row).
struct RowCase {
  int sw, dw;
  std::int64_t first, count;
  int fy;
  bool sameRows;  // the clamped last row: bottom is top
  int misalign;   // pixels before the row in its buffer
  Fill fill;
};

RowCase RandomRowCase(std::mt19937& rng) {
  RowCase c;
  c.sw = std::uniform_int_distribution<int>(1, 300)(rng);
  c.dw = std::uniform_int_distribution<int>(1, 300)(rng);
  if (rng() % 4 == 0) c.dw = std::max(1, c.sw / 2), c.sw = 2 * c.dw;  // exact 2:1: the halving rows
  c.first = rng() % 3 == 0 ? std::uniform_int_distribution<int>(0, c.dw - 1)(rng) : 0;
  c.count = std::uniform_int_distribution<std::int64_t>(1, c.dw - c.first)(rng);
  c.fy = static_cast<int>(rng() & 255);
  c.sameRows = rng() % 5 == 0;
  c.misalign = static_cast<int>(rng() & 1);
  c.fill = static_cast<Fill>(rng() % 4 == 0 ? 1 + rng() % 2 : 0);
  return c;
}

std::string Describe(const RowCase& c) {
  return std::to_string(c.sw) + " -> " + std::to_string(c.dw) + " columns " + std::to_string(c.first) + "+" +
         std::to_string(c.count) + " fy " + std::to_string(c.fy) + (c.sameRows ? " clamped row" : "") +
         (c.misalign ? " misaligned" : "") +
         (c.fill == Fill::kOpaque    ? " opaque"
          : c.fill == Fill::kVisible ? " visible"
                                     : "");
}

// Runs the `kind` row of every level on the same inputs (a fresh plan each,
// as a plan serves the rows of one call) and expects the scalar bytes.
void ExpectLevelsAgree(BilinearPlan::Kind kind, BilinearColumns c, const std::uint8_t* top, const std::uint8_t* bottom,
                       int fy, const std::uint8_t* before) {
  auto run = [&](cpu::Level level) {
    BilinearPlan plan;
    EXPECT_TRUE(plan.Build(kind, &c));
    const ScaleKernels& k = ScaleKernelsFor(level);
    const BilinearRowFn row = kind == BilinearPlan::Kind::kComposite ? k.bilinearComposite : k.transparentBilinear;
    std::vector<std::uint8_t> out(before, before + 4 * static_cast<std::ptrdiff_t>(c.count));
    row(top, bottom, out.data(), c.count, fy, c);
    return out;
  };
  const std::vector<std::uint8_t> reference = run(cpu::Level::kScalar);
  for (cpu::Level level : test::SimdLevels()) ASSERT_EQ(run(level), reference) << test::LevelName(level);
}

// Runs `row` of every level on the same inputs and compares the outputs.
void CompareBilinearRows(BilinearPlan::Kind kind, bool keyed, std::uint32_t seed) {
  std::mt19937 rng(seed);
  for (int n = 0; n < 1500; ++n) {
    const RowCase rc = RandomRowCase(rng);
    SCOPED_TRACE("case " + std::to_string(n) + ": " + Describe(rc));
    const std::uint32_t key1 = static_cast<std::uint32_t>(rng()) & 0xFFFFFF, key2 = rng() % 4 ? key1 : 0xFF00FF;
    // Exactly sized buffers, so that AddressSanitizer sees any read past the row.
    std::vector<std::uint8_t> topBuffer = RandomRow(rng, rc.sw + rc.misalign, key1, key2, rc.fill);
    std::vector<std::uint8_t> bottomBuffer = RandomRow(rng, rc.sw + rc.misalign, key1, key2, rc.fill);
    const std::uint8_t* top = topBuffer.data() + 4 * rc.misalign;
    const std::uint8_t* bottom = rc.sameRows ? top : bottomBuffer.data() + 4 * rc.misalign;
    ScaleStepTable* t = BuildScaleStepTableRange(rc.sw, rc.dw, rc.first, rc.count);
    ASSERT_NE(t, nullptr);
    BilinearColumns c;
    c.count = t->count, c.x0 = t->positions, c.fx = t->fractions, c.lastX = rc.sw - 1;
    c.keyed = keyed, c.key1 = key1, c.key2 = key2;
    const std::vector<std::uint8_t> before = RandomRow(rng, c.count + 1, key1, key2);
    ExpectLevelsAgree(kind, c, top, bottom, rc.fy, before.data() + 4 * rc.misalign);
    FreeScaleStepTable(t);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(BilinearCompositeRow32, SimdEqualsScalar) {
  CompareBilinearRows(BilinearPlan::Kind::kComposite, false, 11);
}

TEST(TransparentBilinearRow32, SimdEqualsScalar) {
  CompareBilinearRows(BilinearPlan::Kind::kTransparent, false, 12);
}

TEST(TransparentBilinearRow32, KeyedSimdEqualsScalar) {
  CompareBilinearRows(BilinearPlan::Kind::kTransparent, true, 13);
}

TEST(TransparentBilinearRow32, TransparentTapsAtEveryPositionOfAVisibleRow) {
  // The SIMD rows filter a row plainly and substitute again only the groups
  // of items (4 or 8) with a transparent tap. A run of transparent pixels
  // (alpha 0, or a key colour with alpha 255) at every position of an
  // otherwise visible row, in the top row, the bottom one or both, puts it
  // first, last or alone in a group, on the column after a group, on the
  // clamped last column, or over every tap of a group or the whole row.
  struct Geometry {
    int sw, dw, misalign;
  };
  // {21, 42} and {24, 48} are exact 2x (the doubled horizontal pass over
  // substituted right samples), {16, 48} exact 3x; in these two the items
  // after the last whole group end on a whole vector of the plain pass. The
  // last three are exact 2:1 (the halving rows: 8 or 4 destination pixels
  // per step, an odd count, a row shorter than one step).
  const Geometry geometries[] = {{37, 37, 0}, {67, 45, 1}, {22, 67, 0}, {67, 34, 1}, {19, 19, 1}, {7, 9, 0},
                                 {21, 42, 1}, {24, 48, 0}, {16, 48, 1}, {70, 35, 1}, {34, 17, 0}, {6, 3, 1}};
  const std::uint32_t key1 = 0xFF00FF, key2 = 0x00FF00;
  std::mt19937 rng(15);
  for (const Geometry& g : geometries) {
    ScaleStepTable* t = BuildScaleStepTable(g.sw, g.dw);
    ASSERT_NE(t, nullptr);
    BilinearColumns c;
    c.count = t->count, c.x0 = t->positions, c.fx = t->fractions, c.lastX = g.sw - 1;
    const std::vector<std::uint8_t> before = RandomRow(rng, g.dw, key1, key2);
    const std::vector<std::uint8_t> topRow = RandomRow(rng, g.sw + g.misalign, key1, key2, Fill::kVisible);
    const std::vector<std::uint8_t> bottomRow = RandomRow(rng, g.sw + g.misalign, key1, key2, Fill::kVisible);
    for (bool keyed : {false, true}) {
      c.keyed = keyed, c.key1 = key1, c.key2 = key2;
      for (int length : {1, 3, 9, g.sw}) {
        for (int at = 0; at + length <= g.sw; ++at) {
          for (int rows = 1; rows <= 3; ++rows) {  // bit 0: top row, bit 1: bottom row
            std::vector<std::uint8_t> top = topRow, bottom = bottomRow;
            for (int x = at; x < at + length; ++x)
              for (std::vector<std::uint8_t>* row : {&top, &bottom}) {
                if ((rows & (row == &top ? 1 : 2)) == 0) continue;
                std::uint8_t* p = row->data() + 4 * (g.misalign + x);
                Store32(p, keyed ? 0xFF000000u | key1 : Load32(p) & 0x00FFFFFFu);
              }
            const std::uint8_t *t0 = top.data() + 4 * g.misalign, *b0 = bottom.data() + 4 * g.misalign;
            for (int fy : {0, 90, -1}) {  // -1: the clamped last row, bottom is top
              SCOPED_TRACE(std::to_string(g.sw) + " -> " + std::to_string(g.dw) + (keyed ? " keyed" : "") + " run " +
                           std::to_string(at) + "+" + std::to_string(length) + " rows " + std::to_string(rows) +
                           " fy " + std::to_string(fy));
              if (fy < 0 && rows == 2) continue;
              ExpectLevelsAgree(BilinearPlan::Kind::kTransparent, c, t0, fy < 0 ? t0 : b0, fy < 0 ? 90 : fy,
                                before.data());
              if (::testing::Test::HasFatalFailure()) {
                FreeScaleStepTable(t);
                return;
              }
            }
          }
        }
      }
    }
    FreeScaleStepTable(t);
  }
}

TEST(TransparentBilinearRow32, AWalkOfRowsThroughOnePlan) {
  // One plan serves the rows of a call, which keep state between rows: the
  // vertical deltas of a shared pair of source rows, the group masks, the
  // choice of the full alpha-aware pass, repeated rows. The walk takes a
  // pair's first row at fraction 0 and later ones, a third row on a pair, a
  // pair first met at another fraction, a return to an earlier pair, and the
  // clamped last row. Transparent pixels lie scattered in the four source
  // rows, or one at a time in the top or bottom row of the first pair: at
  // every column of narrow rows, and of wide rows (the SIMD rows test the
  // groups of 8 items 64 at a time) around the first and second 64 groups
  // and the row's end.
  struct Step {
    int top, bottom, fy;
  };
  const Step walk[] = {{0, 1, 0},   {0, 1, 128}, {0, 1, 200}, {1, 2, 0},   {1, 2, 90}, {2, 3, 77},
                       {1, 2, 150}, {3, 3, 0},   {2, 3, 0},   {2, 3, 128}, {0, 1, 60}};
  struct Geometry {
    int sw, dw, misalign;
  };
  // 2x and 3x with odd and whole-group widths, an enlarging by 1.5, a
  // shrink, and wide rows.
  const Geometry geometries[] = {{37, 74, 1}, {40, 80, 0},     {21, 63, 1},   {24, 36, 0},
                                 {45, 30, 1}, {1100, 2200, 1}, {1041, 780, 0}};
  const std::uint32_t key1 = 0xFF00FF, key2 = 0x00FF00;
  std::mt19937 rng(16);
  for (const Geometry& g : geometries) {
    ScaleStepTable* t = BuildScaleStepTable(g.sw, g.dw);
    ASSERT_NE(t, nullptr);
    BilinearColumns c;
    c.count = t->count, c.x0 = t->positions, c.fx = t->fractions, c.lastX = g.sw - 1;
    const std::ptrdiff_t stride = 4 * (static_cast<std::ptrdiff_t>(g.sw) + g.misalign);
    // -1 ... -4: scattered transparent pixels; else one at column at % sw of
    // row at / sw (0 or 1).
    std::vector<int> places = {-4, -3, -2, -1};
    for (int at = 0; at < 2 * g.sw; ++at) {
      const int x = at % g.sw;
      if (g.sw < 100 || std::abs(x - 512) < 10 || std::abs(x - 1024) < 10 || x > g.sw - 10) places.push_back(at);
    }
    for (bool keyed : {false, true}) {
      c.keyed = keyed, c.key1 = key1, c.key2 = key2;
      for (int at : places) {
        std::vector<std::uint8_t> rows;
        for (int r = 0; r < 4; ++r) {
          const std::vector<std::uint8_t> row = RandomRow(rng, g.sw + g.misalign, key1, key2, Fill::kVisible);
          rows.insert(rows.end(), row.begin(), row.end());
        }
        auto makeTransparent = [&](int r, int x) {
          std::uint8_t* p = rows.data() + r * stride + 4 * (g.misalign + x);
          Store32(p, keyed && (x & 1) ? 0xFF000000u | key1 : Load32(p) & 0x00FFFFFFu);
        };
        if (at < 0) {
          for (int r = 0; r < 4; ++r)
            for (int x = 0; x < g.sw; ++x)
              if (rng() % 40 == 0) makeTransparent(r, x);
        } else {
          makeTransparent(at / g.sw, at % g.sw);
        }
        auto run = [&](cpu::Level level) {
          BilinearPlan plan;
          EXPECT_TRUE(plan.Build(BilinearPlan::Kind::kTransparent, &c));
          const BilinearRowFn row = ScaleKernelsFor(level).transparentBilinear;
          std::vector<std::uint8_t> out(std::size(walk) * 4 * static_cast<std::size_t>(c.count));
          const std::uint8_t* base = rows.data() + 4 * g.misalign;
          for (std::size_t k = 0; k < std::size(walk); ++k)
            row(base + walk[k].top * stride, base + walk[k].bottom * stride, out.data() + k * 4 * c.count, c.count,
                walk[k].fy, c);
          return out;
        };
        SCOPED_TRACE(std::to_string(g.sw) + " -> " + std::to_string(g.dw) + (keyed ? " keyed" : "") + " at " +
                     std::to_string(at));
        const std::vector<std::uint8_t> reference = run(cpu::Level::kScalar);
        for (cpu::Level level : test::SimdLevels()) {
          ASSERT_EQ(run(level), reference) << test::LevelName(level);
        }
      }
    }
    FreeScaleStepTable(t);
  }
}

TEST(HalvingRow32, EqualsTheAlphaAwareRuleAtEveryLevel) {
  // The scalar halving row gives the pixels of the general alpha-aware row
  // on 2:1 columns, and each SIMD one the scalar bytes: rows without a
  // transparent tap, with a few (steps of 4 or 8 pixels with none, one or
  // several), or full of them (alpha 0 or key colours), and pixels that
  // share a key's blue and green only; keyed or not, odd widths, long rows,
  // misaligned rows, fraction 0, fraction 64 (the exact 2:1 rows, filtered
  // in 8-bit lanes) and the clamped last row. The composite's
  // halving row likewise against the general composite row, and its answer
  // (every filtered alpha 255) against the copy's alphas, which the
  // substitution leaves as the plain filter has them.
  std::mt19937 rng(16);
  struct Level {
    cpu::Level level;
    void (*copy)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, int, const BilinearColumns&);
    bool (*composite)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, int);
  };
  const std::vector<Level> levels = {
    {cpu::Level::kScalar, HalvingRow32_Scalar, HalvingCompositeRow32_Scalar},
#if defined(IU_SIMD_SSE2)
    {cpu::Level::kSSE2, HalvingRow32_SSE2, HalvingCompositeRow32_SSE2},
#endif
#if defined(IU_SIMD_AVX2)
    {cpu::Level::kAVX2, HalvingRow32_AVX2, HalvingCompositeRow32_AVX2},
#endif
  };
  const std::uint32_t key1 = 0xFF00FF, key2 = 0x00FF00;
  for (int n = 0; n < 800; ++n) {
    // Some rows long enough for the prefetch to run on past the row's end.
    const int count = std::uniform_int_distribution<int>(1, n % 16 == 0 ? 700 : 70)(rng), misalign = n % 3,
              fy = n % 7 == 0  ? 0
                   : n % 5 < 2 ? 64
                               : static_cast<int>(rng() & 255);
    const bool keyed = n % 2 != 0, sameRows = n % 11 == 0;
    // 0: sprite, 1: visible, 2: opaque, 3: visible with a few transparent taps.
    const int fill = (n / 2) % 4;
    SCOPED_TRACE(std::to_string(count) + " pixels, fy " + std::to_string(fy) + ", fill " + std::to_string(fill) +
                 (keyed ? " keyed" : "") + (sameRows ? " clamped row" : ""));
    std::vector<std::uint8_t> rows[2];
    for (std::vector<std::uint8_t>& row : rows) {
      row = RandomRow(rng, 2 * count + misalign, key1, key2, fill == 3 ? Fill::kVisible : static_cast<Fill>(fill));
      for (int k = fill == 3 ? 1 + static_cast<int>(rng() % 3) : 0; k > 0; --k) {
        std::uint8_t* p = row.data() + 4 * (misalign + static_cast<int>(rng() % (2 * count)));
        // Alpha 0, a key colour, or key 1's blue and green with another red.
        const std::uint32_t kinds[3] = {Load32(p) & 0x00FFFFFFu, 0xFF000000u | key1, 0xFF000000u | (key1 ^ 0x010000u)};
        Store32(p, kinds[rng() % 3]);
      }
    }
    const std::uint8_t* top = rows[0].data() + 4 * misalign;
    const std::uint8_t* bottom = sameRows ? top : rows[1].data() + 4 * misalign;
    ScaleStepTable* t = BuildScaleStepTable(2 * count, count);
    ASSERT_NE(t, nullptr);
    BilinearColumns c;
    c.count = t->count, c.x0 = t->positions, c.fx = t->fractions, c.lastX = 2 * count - 1;
    c.keyed = keyed, c.key1 = key1, c.key2 = key2;
    std::vector<std::uint8_t> rule(4 * static_cast<std::size_t>(count)), reference(rule.size());
    TransparentBilinearRow32_Scalar(top, bottom, rule.data(), count, fy, c);
    HalvingRow32_Scalar(top, bottom, reference.data(), count, fy, c);
    ASSERT_EQ(reference, rule);
    const std::vector<std::uint8_t> before = RandomRow(rng, count, key1, key2);
    std::vector<std::uint8_t> composite = before;
    BilinearCompositeRow32_Scalar(top, bottom, composite.data(), count, fy, c);
    FreeScaleStepTable(t);
    bool opaque = true;
    for (int j = 0; j < count; ++j) opaque = opaque && reference[4 * j + 3] == 255;
    for (const Level& l : levels) {
      if (static_cast<int>(l.level) > static_cast<int>(cpu::Supported())) continue;
      std::vector<std::uint8_t> out(reference.size());
      l.copy(top, bottom, out.data(), count, fy, c);
      ASSERT_EQ(out, reference) << test::LevelName(l.level);
      if (keyed) continue;
      out = before;
      ASSERT_EQ(l.composite(top, bottom, out.data(), count, fy), opaque) << test::LevelName(l.level);
      ASSERT_EQ(out, composite) << test::LevelName(l.level);
    }
  }
}

TEST(HalvingRow32, OneTransparentTapAtEachPositionMatchesTheScalarRow) {
  // Every tap of both rows in turn is alpha 0, a key colour, or a key's blue
  // and green with another red, on a row of 19 pixels: whole steps and an
  // overlapping last one at both levels, at fy 64 and another fraction.
  struct Level {
    cpu::Level level;
    void (*copy)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, int, const BilinearColumns&);
  };
  const std::vector<Level> levels = {
#if defined(IU_SIMD_SSE2)
    {cpu::Level::kSSE2, HalvingRow32_SSE2},
#endif
#if defined(IU_SIMD_AVX2)
    {cpu::Level::kAVX2, HalvingRow32_AVX2},
#endif
  };
  constexpr int kCount = 19;
  const std::uint32_t key1 = 0xFF00FF, key2 = 0x00FF00;
  std::mt19937 rng(19);
  ScaleStepTable* t = BuildScaleStepTable(2 * kCount, kCount);
  ASSERT_NE(t, nullptr);
  BilinearColumns c;
  c.count = t->count, c.x0 = t->positions, c.fx = t->fractions, c.lastX = 2 * kCount - 1;
  c.key1 = key1, c.key2 = key2;
  for (int fy : {64, 150}) {
    for (int kind = 0; kind < 3; ++kind) {
      c.keyed = kind != 0;
      for (int tap = 0; tap < 4 * kCount; ++tap) {
        SCOPED_TRACE("fy " + std::to_string(fy) + ", kind " + std::to_string(kind) + ", tap " + std::to_string(tap));
        std::vector<std::uint8_t> rows[2] = {RandomRow(rng, 2 * kCount, key1, key2, Fill::kVisible),
                                             RandomRow(rng, 2 * kCount, key1, key2, Fill::kVisible)};
        std::uint8_t* p = rows[tap / (2 * kCount)].data() + 4 * (tap % (2 * kCount));
        const std::uint32_t kinds[3] = {Load32(p) & 0x00FFFFFFu, 0xFF000000u | key2, 0xFF000000u | (key2 ^ 0x010000u)};
        Store32(p, kinds[kind]);
        std::vector<std::uint8_t> reference(4 * kCount);
        HalvingRow32_Scalar(rows[0].data(), rows[1].data(), reference.data(), kCount, fy, c);
        for (const Level& l : levels) {
          if (static_cast<int>(l.level) > static_cast<int>(cpu::Supported())) continue;
          std::vector<std::uint8_t> out(reference.size());
          l.copy(rows[0].data(), rows[1].data(), out.data(), kCount, fy, c);
          ASSERT_EQ(out, reference) << test::LevelName(l.level);
        }
      }
    }
  }
  FreeScaleStepTable(t);
}

TEST(HalvingRow32, CompositeBlendsEveryDestinationSourceAndAlpha) {
  // Every destination byte, source byte and source alpha through the
  // composite's blend: both source rows hold each pixel twice, so every
  // fraction filters it to itself, over destination pixels 0 ... 255 (with
  // the source's colour mirrored in green).
  using Composite = bool (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, int, int);
  std::vector<std::pair<cpu::Level, Composite>> levels;
#if defined(IU_SIMD_SSE2)
  levels.emplace_back(cpu::Level::kSSE2, HalvingCompositeRow32_SSE2);
#endif
#if defined(IU_SIMD_AVX2)
  levels.emplace_back(cpu::Level::kAVX2, HalvingCompositeRow32_AVX2);
#endif
  constexpr int kCount = 256;
  std::vector<std::uint8_t> src(8 * kCount), before(4 * kCount), reference, out;
  for (int j = 0; j < kCount; ++j) {
    const std::uint32_t d = static_cast<std::uint32_t>(j);
    Store32(before.data() + 4 * j, d | (255 - d) << 8 | d << 16 | (d ^ 0x5A) << 24);
  }
  for (int alpha = 0; alpha < 256; ++alpha) {
    for (int v = 0; v < 256; ++v) {
      const std::uint32_t pixel = static_cast<std::uint32_t>(v | (255 - v) << 8 | (v ^ 0xA5) << 16 | alpha << 24);
      for (int k = 0; k < 2 * kCount; ++k) Store32(src.data() + 4 * k, pixel);
      reference = before;
      const bool opaque = HalvingCompositeRow32_Scalar(src.data(), src.data(), reference.data(), kCount, 64);
      for (const auto& [level, composite] : levels) {
        if (static_cast<int>(level) > static_cast<int>(cpu::Supported())) continue;
        out = before;
        ASSERT_EQ(composite(src.data(), src.data(), out.data(), kCount, 64), opaque) << test::LevelName(level);
        ASSERT_EQ(out, reference) << test::LevelName(level) << ", alpha " << alpha << ", source " << v;
      }
    }
  }
}

TEST(BilinearPlan, ExactTwoToOneColumnsTakeTheHalvingRow) {
  // The halving row serves the alpha-aware copy, keyed or not, wherever the
  // visited columns sample 2j, 2j + 1 with fraction 64 and no clamped
  // neighbour; odd source sizes included where that still holds.
  struct Case {
    int sw, dw;
    std::int64_t first, count;
    bool halving;
  };
  const Case cases[] = {
      {8, 4, 0, 4, true},         {3840, 1920, 0, 1920, true}, {70, 35, 5, 30, true},     // clipped on the left
      {2, 1, 0, 1, true},         {3, 1, 0, 1, true},          {2001, 1000, 0, 2, true},  // odd sources, 2:1 where read
      {2001, 1000, 0, 10, false}, {9, 4, 0, 4, false},         {7, 4, 0, 4, false},
      {4, 4, 0, 4, false},        {1, 1, 0, 1, false},         {4, 8, 0, 8, false},
  };
  for (const Case& k : cases) {
    for (bool keyed : {false, true}) {
      SCOPED_TRACE(std::to_string(k.sw) + " -> " + std::to_string(k.dw) + " columns " + std::to_string(k.first) + "+" +
                   std::to_string(k.count) + (keyed ? " keyed" : ""));
      ScaleStepTable* t = BuildScaleStepTableRange(k.sw, k.dw, k.first, k.count);
      ASSERT_NE(t, nullptr);
      BilinearColumns c;
      c.count = t->count, c.x0 = t->positions, c.fx = t->fractions, c.lastX = k.sw - 1, c.keyed = keyed;
      BilinearPlan plan;
      ASSERT_TRUE(plan.Build(BilinearPlan::Kind::kTransparent, &c));
      EXPECT_EQ(c.halving, k.halving);
      FreeScaleStepTable(t);
    }
  }
}

TEST(PointRows32, SimdEqualsScalar) {
  std::mt19937 rng(14);
  for (int n = 0; n < 1500; ++n) {
    const RowCase rc = RandomRowCase(rng);
    SCOPED_TRACE("case " + std::to_string(n) + ": " + Describe(rc));
    const std::vector<std::uint8_t> srcBuffer = RandomRow(rng, rc.sw + rc.misalign, 0, 0);
    const std::uint8_t* src = srcBuffer.data() + 4 * rc.misalign;
    ScaleStepTable* t = BuildScaleStepTableRange(rc.sw, rc.dw, rc.first, rc.count);
    ASSERT_NE(t, nullptr);
    // The destination row starts at any pixel of a 32-byte line; the pixels
    // around it must stay as they were.
    const int shift = n % 8;
    const std::vector<std::uint8_t> before = RandomRow(rng, t->count + 8, 0, 0);
    std::vector<std::uint8_t> buffer(before.size() + 32);
    std::uint8_t* line = buffer.data() + (32 - (reinterpret_cast<std::uintptr_t>(buffer.data()) & 31)) % 32;
    for (bool composite : {false, true}) {
      auto run = [&](cpu::Level level) {
        const ScaleKernels& k = ScaleKernelsFor(level);
        std::memcpy(line, before.data(), before.size());
        (composite ? k.pointComposite : k.pointCopy)(src, line + 4 * shift, t->count, t->positions);
        return std::vector<std::uint8_t>(line, line + before.size());
      };
      const std::vector<std::uint8_t> reference = run(cpu::Level::kScalar);
      for (cpu::Level level : test::SimdLevels())
        ASSERT_EQ(run(level), reference) << test::LevelName(level) << composite;
    }
    FreeScaleStepTable(t);
  }
}

}  // namespace
}  // namespace iu::scale
