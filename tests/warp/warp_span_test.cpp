// Span kernels: every group variant against the reference row kernel, byte
// for byte, on random groups of spans (lengths 0-67, starts off by one pixel,
// positions inside, at the edges of and beyond the source), for each filter.
#include "warp/warp_span_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "canary_image.h"
#include "cpu_levels.h"

namespace iu::warp {
namespace {

using test::CanaryImage;

struct Variant {
  const char* name;
  WarpGroupFn fn[3];  // nearest, bilinear, keyed
};

std::vector<Variant> Variants() {
  std::vector<Variant> v;
  for (cpu::Level level : test::SimdLevels()) {
    const WarpSpanKernels& k = WarpSpanKernelsFor(level);
    v.push_back({test::LevelName(level), {k.nearest, k.bilinear, k.bilinearKeyed}});
  }
  return v;
}

constexpr WarpSpanFn kReference[] = {WarpSpanNearest32_Scalar, WarpSpanBilinear32_Scalar,
                                     WarpSpanBilinearKeyed32_Scalar};

void FillSource(CanaryImage& src, std::mt19937& rng) {
  src.FillRandom(rng);
  std::uniform_int_distribution<int> kind(0, 4);
  for (std::int64_t r = 0; r < src.rows(); ++r)
    for (LONG x = 0; x < src.width(); ++x) {
      const std::uint32_t p = src.Get32(x, r);
      switch (kind(rng)) {
        case 0:
          src.Set32(x, r, p & 0x00FFFFFFu);
          break;  // transparent
        case 1:
          src.Set32(x, r, (p & 0xFF000000u) | 0xFF00FFu);
          break;  // key colour
        default:
          break;
      }
    }
}

// Runs `fn` on the groups with each span written into its own fenced row,
// one pixel in (misaligned), and returns the rows' pixels, span after span.
std::vector<std::vector<std::uint8_t>> RunGroups(WarpGroupFn fn, const CanaryImage& src, const SourceShape& shape,
                                                 std::vector<SpanGroup> groups, bool* fencesIntact) {
  std::vector<std::unique_ptr<CanaryImage>> rows;
  for (SpanGroup& g : groups)
    for (int i = 0; i < g.size; ++i) {
      rows.push_back(std::make_unique<CanaryImage>(g.count[i] + 1, 1, 32));
      g.dst[i] = rows.back()->At(1, 0);
    }
  for (const SpanGroup& g : groups) fn(src.bits(), shape, g);
  std::vector<std::vector<std::uint8_t>> out;
  for (auto& r : rows) {
    *fencesIntact = *fencesIntact && r->CanariesIntact();
    out.push_back(r->Pixels());
  }
  return out;
}

// The same spans through the reference row kernel.
std::vector<std::vector<std::uint8_t>> Reference(int filter, const CanaryImage& src, const SourceShape& shape,
                                                 const std::vector<SpanGroup>& groups) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const SpanGroup& g : groups)
    for (int i = 0; i < g.size; ++i) {
      CanaryImage row(g.count[i] + 1, 1, 32);
      kReference[filter](src.bits(), row.At(1, 0), g.count[i], shape, {g.u[i], g.v[i], g.du, g.dv});
      out.push_back(row.Pixels());
    }
  return out;
}

// A group of spans of lengths 0-67, mostly about equally long and inside a
// w x h source; sometimes starting at, just beyond or far beyond its edges.
SpanGroup RandomGroup(std::mt19937& rng, LONG w, LONG h) {
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  SpanGroup g;
  g.size = integer(0, 5) == 0 ? integer(1, 3) : 4;
  // Steps as a triangle makes them, and exact ones (0, +-1, +-0.5).
  const double steps[] = {0.0, 1.0, -1.0, 0.5, -0.5};
  g.du = integer(0, 3) == 0 ? steps[integer(0, 4)] : real(-2, 2);
  g.dv = integer(0, 3) == 0 ? steps[integer(0, 4)] : real(-2, 2);
  const int common = integer(0, 67);
  const int where = integer(0, 9);
  // Near an edge, all spans start beyond the same edges and move inward.
  const bool lowU = integer(0, 1), lowV = integer(0, 1);
  if (where == 1) g.du = lowU ? std::abs(g.du) : -std::abs(g.du), g.dv = lowV ? std::abs(g.dv) : -std::abs(g.dv);
  for (int i = 0; i < g.size; ++i) {
    g.count[i] = integer(0, 2) == 0 ? integer(0, 67) : common + integer(0, 3);
    const double ends = g.count[i] > 0 ? g.count[i] - 1 : 0;
    double u = real(0, w - 1), v = real(0, h - 1);
    if (where == 0) u = real(-3, w + 2), v = real(-3, h + 2);
    if (where == 1) {
      // Just beyond an edge: by rounding, or by a few 1/512ths, on either
      // side of the 1/256 up to which the filter's fraction stays 0.
      const double off = integer(0, 1) ? 1e-12 : integer(1, 3) / 512.0;
      u = lowU ? -off : w - 1 + off;
      v = lowV ? -off : h - 1 + off;
    }
    if (where == 2 && i == 0) u = std::numeric_limits<double>::quiet_NaN();
    if (where >= 3) {
      // The whole span inside, as the rasteriser makes it.
      u = real(std::max(0.0, -g.du * ends), std::min(w - 1.0, w - 1 - g.du * ends));
      v = real(std::max(0.0, -g.dv * ends), std::min(h - 1.0, h - 1 - g.dv * ends));
      if (!(u >= 0 && u <= w - 1)) u = 0;
      if (!(v >= 0 && v <= h - 1)) v = 0;
    }
    g.u[i] = u, g.v[i] = v;
  }
  return g;
}

TEST(WarpGroup, MulHiLerpIsTheBilinearStepOnEveryInput) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int f = 0; f < 256; ++f) ASSERT_EQ(MulHiLerp(a, b, f), BilinearStep(a, b, f)) << a << " " << b << " " << f;
}

TEST(WarpGroup, VariantsMatchTheReferenceOnRandomGroups) {
  const std::vector<Variant> variants = Variants();
  if (variants.empty()) GTEST_SKIP() << "no SIMD variant on this CPU or build";
  for (std::uint32_t index = 0; index < 4000; ++index) {
    std::mt19937 rng(index);
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const LONG w = integer(0, 3) == 0 ? integer(1, 2) : integer(1, 40), h = integer(0, 3) == 0 ? 1 : integer(1, 40);
    CanaryImage src(w, h, 32);
    FillSource(src, rng);
    const SourceShape shape = MakeSourceShape(w, h, 0x00FF00FF, 0x00000000);
    std::vector<SpanGroup> groups(integer(1, 3));
    for (SpanGroup& g : groups) g = RandomGroup(rng, w, h);
    for (int f = 0; f < 3; ++f) {
      const auto want = Reference(f, src, shape, groups);
      for (const Variant& v : variants) {
        bool fences = true;
        const auto got = RunGroups(v.fn[f], src, shape, groups, &fences);
        ASSERT_TRUE(fences) << v.name << " case " << index;
        ASSERT_EQ(got, want) << v.name << " filter " << f << " case " << index;
      }
    }
    ASSERT_TRUE(src.CanariesIntact());
  }
}

// Sides at which the kernels change how they index a pixel (2^15: a row and
// a column no longer fit one 16-bit multiply-add) or must take the reference
// path (2^23: the filters' scaled positions would overflow), wide and tall.
// The spans run through the far corner and out past the last column or row.
TEST(WarpGroup, LongSidesMatchTheReference) {
  const std::vector<Variant> variants = Variants();
  if (variants.empty()) GTEST_SKIP() << "no SIMD variant on this CPU or build";
  struct Case {
    LONG w, h;
  };
  for (const Case c : {Case{1 << 15, 2}, Case{2, 1 << 15}, Case{1 << 23, 2}, Case{(1 << 23) + 1, 2}}) {
    const bool wide = c.w > c.h;
    CanaryImage src(c.w, c.h, 32);
    std::mt19937 rng(static_cast<std::uint32_t>(c.w + c.h));
    // Random pixels in the corner, every other one transparent.
    for (LONG r = std::max<LONG>(0, c.h - 80); r < c.h; ++r)
      for (LONG x = std::max<LONG>(0, c.w - 80); x < c.w; ++x)
        src.Set32(x, r, (x + r) & 1 ? rng() : rng() & 0x00FFFFFFu);
    const SourceShape shape = MakeSourceShape(c.w, c.h);
    SpanGroup g;
    g.size = 4;
    const double along = 1.3, across = 0.01;
    g.du = wide ? along : across, g.dv = wide ? across : along;
    for (int i = 0; i < 4; ++i) {
      g.count[i] = 50;
      g.u[i] = wide ? c.w - 60 + i * 0.3 : 0.25 * i;
      g.v[i] = wide ? 0.25 * i : c.h - 60 + i * 0.3;
    }
    for (int f = 0; f < 3; ++f) {
      const auto want = Reference(f, src, shape, {g});
      for (const Variant& v : variants) {
        bool fences = true;
        EXPECT_EQ(RunGroups(v.fn[f], src, shape, {g}, &fences), want)
            << v.name << " " << c.w << " x " << c.h << " filter " << f;
        EXPECT_TRUE(fences);
      }
    }
  }
}

}  // namespace
}  // namespace iu::warp
