// The triangle walk: coverage by the fill rule and winding, and the source
// positions it hands to the samplers, byte for byte against the literal
// model with its per-pixel division, on random triangles at every CPU level.
#include "warp/rasterizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "canary_image.h"
#include "cpu_levels.h"
#include "reference_warp.h"

namespace iu::warp {
namespace {

using test::CanaryImage;

// Draws the triangle with a 1x1 opaque white source and returns the covered
// pixels of each memory row as '#' and '.'.
std::vector<std::string> Coverage(LONG width, LONG height, const TexVertex& a, const TexVertex& b, const TexVertex& c) {
  CanaryImage dst(width, height, 32), src(1, 1, 32);
  // White is non-zero in every byte, so a drawn pixel differs from an untouched zero one. All
  // vertices made by At have source position 0, 0, the only pixel there is.
  src.Fill(0xFFFFFFFFu);
  WarpSampler s;
  s.bits = src.bits();
  s.shape = MakeSourceShape(1, 1);
  EXPECT_EQ(RasterizeTriangle(dst.bits(), dst.header(), a, b, c, s), S_OK);
  EXPECT_TRUE(dst.CanariesIntact());
  std::vector<std::string> rows;
  for (LONG r = 0; r < height; ++r) {
    std::string row;
    for (LONG x = 0; x < width; ++x) row += dst.Get32(x, r) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TexVertex At(double x, double y) {
  return {x, y, 1.0, 0.0, 0.0};
}

TEST(RasterizeTriangle, FillRuleDrawsUpperAndLeftEdgesOnly) {
  // The slanted edge runs along x = 4 - y. Row 0 covers columns 0 to 3 and leaves out column 4,
  // which lies on the right edge; row 4 has no width left.
  const std::vector<std::string> expected = {"####..", "###...", "##....", "#.....", "......", "......"};
  EXPECT_EQ(Coverage(6, 6, At(0, 0), At(4, 0), At(0, 4)), expected);
}

TEST(RasterizeTriangle, DrawsNothingForTheOtherWindingOrNoArea) {
  // Coverage also expects S_OK, so a triangle that draws nothing must still count as success.
  const std::vector<std::string> empty(6, "......");
  EXPECT_EQ(Coverage(6, 6, At(0, 0), At(0, 4), At(4, 0)), empty);  // counter-clockwise
  EXPECT_EQ(Coverage(6, 6, At(0, 2), At(3, 2), At(5, 2)), empty);  // one row
  EXPECT_EQ(Coverage(6, 6, At(0, 0), At(2, 2), At(4, 4)), empty);  // collinear
  EXPECT_EQ(Coverage(6, 6, At(1, 1), At(1, 1), At(4, 5)), empty);  // two equal vertices
}

TEST(RasterizeTriangle, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  // An axis-aligned square: together exactly columns 0-4 of rows 0-4.
  const auto a = Coverage(6, 6, At(0, 0), At(5, 0), At(0, 5));
  // The shared edge is x = 5 - y. Pixel 4, 1 lies exactly on it: it is on the right edge of the
  // first triangle, which leaves it out, and on the left edge of the second, which draws it.
  const auto b = Coverage(6, 6, At(5, 0), At(5, 5), At(0, 5));
  for (int r = 0; r < 6; ++r)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ((a[r][x] == '#') + (b[r][x] == '#'), (r < 5 && x < 5) ? 1 : 0) << "pixel " << x << ", " << r;
    }
  // Random convex quadrilaterals split along a diagonal never draw a pixel twice.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(0, 23);
  for (int i = 0; i < 300; ++i) {
    TexVertex p[4];
    for (auto& q : p) q = At(coord(rng), coord(rng));
    // The two vertex orders pass the diagonal p[1]-p[2] in opposite directions. If both triangles
    // have the drawn winding they lie on opposite sides of it, and one with the other winding
    // draws nothing, so the check holds for any four points.
    const auto first = Coverage(24, 24, p[2], p[1], p[0]);
    const auto second = Coverage(24, 24, p[2], p[3], p[1]);
    for (int r = 0; r < 24; ++r)
      for (int x = 0; x < 24; ++x) ASSERT_FALSE(first[r][x] == '#' && second[r][x] == '#') << "case " << i;
  }
}

// Random triangles inside a random destination, with source positions inside
// a random source holding transparent and key-coloured pixels.
struct TriangleCase {
  LONG dstWidth, dstHeight, srcWidth, srcHeight;
  TexVertex v[3];
  WarpFilter filter;
};

// The index is the seed, so the case number in a failure message is enough to rebuild the case.
// The random calls must keep their order, since moving or adding one changes the cases.
TriangleCase RandomTriangle(std::uint32_t index) {
  std::mt19937 rng(index);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TriangleCase c;
  c.dstWidth = integer(1, 48), c.dstHeight = integer(1, 48);
  c.srcWidth = integer(1, 24), c.srcHeight = integer(1, 24);
  // About one case in four has fractional positions and one in five has varying w. The rest have
  // whole coordinates, where vertices fall exactly on pixels and the fill rule decides.
  const bool fractional = integer(0, 3) == 0, perspective = integer(0, 4) == 0;
  for (auto& v : c.v) {
    // The upper limits are the last column and row, not the size. As w stays positive, positions
    // inside the triangle then map between the vertices' source positions, within the source.
    v.x = fractional ? uniform(0, c.dstWidth - 1) : integer(0, c.dstWidth - 1);
    v.y = fractional ? uniform(0, c.dstHeight - 1) : integer(0, c.dstHeight - 1);
    v.w = perspective ? uniform(0.25, 4) : 1.0;
    v.u = fractional ? uniform(0, c.srcWidth - 1) : integer(0, c.srcWidth - 1);
    v.v = fractional ? uniform(0, c.srcHeight - 1) : integer(0, c.srcHeight - 1);
  }
  c.filter = static_cast<WarpFilter>(integer(0, 2));
  return c;
}

// COLORREF keeps red in the low byte, pixels keep blue there: key 2 has blue 0x12, green 0x34 and
// red 0x56, so its pixel value is 0x563412. Key 1 reads the same both ways.
constexpr COLORREF kKey1 = 0x00FF00FF, kKey2 = 0x00123456;

void FillSource(CanaryImage& src, std::mt19937& rng) {
  src.FillRandom(rng);
  // Three of the six values change the pixel, so about half the source is transparent or
  // key-coloured and many bilinear samples mix both kinds.
  std::uniform_int_distribution<int> kind(0, 5);
  for (std::int64_t r = 0; r < src.rows(); ++r)
    for (LONG x = 0; x < src.width(); ++x) {
      const int k = kind(rng);
      const std::uint32_t p = src.Get32(x, r);
      if (k == 0) src.Set32(x, r, p & 0x00FFFFFFu);                // transparent
      if (k == 1) src.Set32(x, r, (p & 0xFF000000u) | 0xFF00FFu);  // key 1, any alpha
      if (k == 2) src.Set32(x, r, (p & 0xFF000000u) | 0x563412u);  // key 2
    }
}

TEST(RasterizeTriangle, MatchesTheLiteralWalkOnRandomTriangles) {
  for (std::uint32_t index = 0; index < 3000; ++index) {
    const TriangleCase c = RandomTriangle(index);
    std::mt19937 rng(index);
    CanaryImage src(c.srcWidth, c.srcHeight, 32);
    FillSource(src, rng);
    // Pixels that the reference does not draw stay zero, so the comparison also catches a pixel
    // drawn outside the triangle.
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(c.dstWidth) * c.dstHeight * 4, 0);
    test::RefSource ref{src.bits(), c.srcWidth, c.srcHeight, kKey1, kKey2};
    std::string problem;
    auto toRef = [](const TexVertex& v) { return test::RefVertex{v.x, v.y, v.w, v.u, v.v}; };
    // The model runs once per case, because each CPU level must give these same bytes.
    test::ReferenceTriangle(
        toRef(c.v[0]), toRef(c.v[1]), toRef(c.v[2]), [&](std::int64_t x, std::int64_t y, double u, double v) {
          bool outside = false;
          // The filter is converted by number, so WarpFilter and RefFilter must list their values
          // in the same order.
          const std::uint32_t p = test::ReferenceSample(ref, static_cast<test::RefFilter>(c.filter), u, v, &outside);
          if (outside) problem = "sample outside the source";
          // The lowest byte goes first, giving blue, green, red, alpha in memory.
          for (int k = 0; k < 4; ++k) expected[(y * c.dstWidth + x) * 4 + k] = static_cast<std::uint8_t>(p >> (8 * k));
        });
    ASSERT_EQ(problem, "") << "case " << index;
    for (cpu::Level level : test::RunnableLevels()) {
      test::LevelCap cap(level);
      CanaryImage dst(c.dstWidth, c.dstHeight, 32);
      WarpSampler s;
      s.filter = c.filter;
      s.bits = src.bits();
      s.shape = MakeSourceShape(c.srcWidth, c.srcHeight, kKey1, kKey2);
      RasterizeTriangle(dst.bits(), dst.header(), c.v[0], c.v[1], c.v[2], s);
      ASSERT_TRUE(dst.CanariesIntact()) << "case " << index;
      ASSERT_EQ(dst.FirstDifference(expected), "") << "case " << index << " level " << test::LevelName(level);
    }
  }
}

}  // namespace
}  // namespace iu::warp
