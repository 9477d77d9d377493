// The perspective warp: its span kernels against the reference on hostile
// positions, the depths of the projective map and the quadrilaterals they
// refuse, and the method as a host calls it: checks, agreement with the
// affine warp where the map is affine, straight lines kept straight, and
// random quadrilaterals against an independently solved homography at every
// CPU level.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "canary_image.h"
#include "component.h"
#include "cpu_levels.h"
#include "warp/rasterizer.h"
#include "warp/warp_methods.h"
#include "warp/warp_projective_span_p.h"
#include "warp/warp_quad.h"
#include "warp/warp_quad_p.h"

namespace iu::warp {
namespace {

using test::CanaryImage;

// ---------------------------------------------------------------------------
// Span kernels

struct SpanVariant {
  const char* name;
  PerspectiveSpanFn fn[3];  // nearest, bilinear, keyed
};

std::vector<SpanVariant> SpanVariants() {
  std::vector<SpanVariant> v;
  for (cpu::Level level : test::SimdLevels()) {
    const PerspectiveSpanKernels& k = PerspectiveSpanKernelsFor(level);
    v.push_back({test::LevelName(level), {k.nearest, k.bilinear, k.bilinearKeyed}});
  }
  return v;
}

constexpr PerspectiveSpanFn kSpanReference[] = {PerspectiveSpanNearest32_Scalar, PerspectiveSpanBilinear32_Scalar,
                                                PerspectiveSpanBilinearKeyed32_Scalar};

// One span into a fenced row, one pixel in (misaligned).
std::vector<std::uint8_t> RunSpan(PerspectiveSpanFn fn, const CanaryImage& src, const SourceShape& shape, int count,
                                  const PerspectiveSteps& steps, bool* fencesIntact) {
  CanaryImage row(count + 1, 1, 32);
  fn(src.bits(), row.At(1, 0), count, shape, steps);
  *fencesIntact = row.CanariesIntact();
  return row.Pixels();
}

// Spans of 0-140 pixels (past one chunk of 64), 1/w mostly positive as the
// warp makes it, sometimes crossing 0 or starting at it, positions inside,
// beyond and far beyond the source, and NaN.
TEST(PerspectiveSpan, VariantsMatchTheReferenceOnRandomSpans) {
  const std::vector<SpanVariant> variants = SpanVariants();
  if (variants.empty()) GTEST_SKIP() << "no SIMD variant on this CPU or build";
  for (std::uint32_t index = 0; index < 3000; ++index) {
    std::mt19937 rng(index);
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const LONG w = integer(0, 3) == 0 ? integer(1, 2) : integer(1, 40), h = integer(0, 3) == 0 ? 1 : integer(1, 40);
    CanaryImage src(w, h, 32);
    src.FillRandom(rng);
    for (std::int64_t r = 0; r < src.rows(); ++r)
      for (LONG x = 0; x < w; ++x)
        if (integer(0, 3) == 0) src.Set32(x, r, integer(0, 1) ? src.Get32(x, r) & 0x00FFFFFFu : 0x40FF00FFu);
    const SourceShape shape = MakeSourceShape(w, h, 0x00FF00FF, 0x00000000);
    const int count = integer(0, 4) == 0 ? integer(65, 140) : integer(0, 67);
    PerspectiveSteps s;
    s.q = real(0.2, 4.0);
    s.dq = real(-0.02, 0.02);
    s.uq = real(0, w - 1) * s.q, s.vq = real(0, h - 1) * s.q;
    s.duq = real(-1, 1), s.dvq = real(-1, 1);
    switch (integer(0, 5)) {
      case 0:  // crossing 1/w = 0: positions run off to infinity and back
        s.q = real(0.0, 0.2), s.dq = -s.q / real(2, 30);
        break;
      case 1:
        s.q = 0.0;
        break;
      case 2:
        s.uq = std::numeric_limits<double>::quiet_NaN();
        break;
      case 3:
        s.uq = real(-1e12, 1e12), s.vq = real(-1e12, 1e12);
        break;
      default:
        break;
    }
    for (int f = 0; f < 3; ++f) {
      bool fences = true;
      const auto want = RunSpan(kSpanReference[f], src, shape, count, s, &fences);
      for (const SpanVariant& v : variants) {
        ASSERT_EQ(RunSpan(v.fn[f], src, shape, count, s, &fences), want)
            << v.name << " filter " << f << " case " << index;
        ASSERT_TRUE(fences) << v.name << " case " << index;
      }
    }
    ASSERT_TRUE(src.CanariesIntact());
  }
}

// ---------------------------------------------------------------------------
// Depths

// Vertices as QuadVertices places them: points taken as memory positions, the
// corners of a 9 x 5 source.
void Place(const double xy[4][2], TexVertex v[4]) {
  const double us[4] = {0, 8, 0, 8}, vs[4] = {4, 4, 0, 0};
  for (int i = 0; i < 4; ++i) v[i] = {xy[i][0], xy[i][1], 1.0, us[i], vs[i]};
}

TEST(PerspectiveDepths, RefuseQuadrilateralsThatAreNotStrictlyConvex) {
  const struct {
    const char* name;
    double xy[4][2];  // P0, P1, P2, P3
  } cases[] = {
      {"three on a line", {{0, 0}, {5, 0}, {10, 0}, {10, 10}}},
      {"two equal points", {{0, 0}, {0, 0}, {0, 10}, {10, 10}}},
      {"all on a line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"all equal", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}},
      {"P0 and P1 exchanged (crossing)", {{10, 0}, {0, 0}, {0, 10}, {10, 10}}},
      {"P1 and P3 exchanged (crossing)", {{0, 0}, {10, 10}, {0, 10}, {10, 0}}},
      {"reflex corner at P3", {{0, 0}, {10, 0}, {0, 10}, {2, 2}}},
      {"at the limits, on a line", {{0, 0}, {INT_MAX, 0}, {INT_MAX / 2.0 + 0.5, 0}, {INT_MAX, INT_MAX}}},
  };
  for (const auto& c : cases) {
    TexVertex v[4];
    Place(c.xy, v);
    EXPECT_FALSE(SetPerspectiveDepths(v)) << c.name;
  }
}

// Interpolating 1/w, u/w and v/w across either triangle, as the rasteriser
// does, gives every corner its own source position: the two triangles follow
// one map, and it takes the corners to the points exactly. The split into
// affine triangles passes at three corners of each triangle only.
TEST(PerspectiveDepths, BothTrianglesMapAllFourCornersExactly) {
  const double placements[][4][2] = {
      {{40, 10}, {60, 10}, {0, 90}, {100, 90}},                              // trapezoid, strong perspective
      {{3, 7}, {91, 2}, {11, 60}, {70, 77}},                                 // irregular
      {{60, 10}, {40, 10}, {100, 90}, {0, 90}},                              // mirrored (wound the other way)
      {{0, 0}, {2147483646, 5}, {3, 2147483640}, {2147483600, 2147483000}},  // near 2^31
  };
  for (int p = 0; p < 4; ++p) {
    TexVertex v[4];
    Place(placements[p], v);
    ASSERT_TRUE(SetPerspectiveDepths(v)) << "placement " << p;
    const TexVertex triangles[2][3] = {{v[2], v[1], v[0]}, {v[2], v[3], v[1]}};
    for (const auto& t : triangles) {
      const TexGradients g = ComputeGradients(t);
      for (int i = 0; i < 4; ++i) {
        const double dx = v[i].x - t[0].x, dy = v[i].y - t[0].y;
        const double q = g.oneOverW[0] + dx * g.dOneOverWdX + dy * g.dOneOverWdY;
        const double u = (g.uOverW[0] + dx * g.dUOverWdX + dy * g.dUOverWdY) / q;
        const double s = (g.vOverW[0] + dx * g.dVOverWdX + dy * g.dVOverWdY) / q;
        EXPECT_NEAR(u, v[i].u, 1e-6) << "placement " << p << " corner " << i;
        EXPECT_NEAR(s, v[i].v, 1e-6) << "placement " << p << " corner " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The method

// Through the interface that carries the method, as a host calls it.
class PerspectiveWarp : public test::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    ASSERT_EQ(utility->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&files)), S_OK);
  }
  void TearDown() override {
    if (files) files->Release();
    files = nullptr;
    ComponentTest::TearDown();
  }
  IImageFiles* files = nullptr;
};

constexpr std::uint32_t kMark = 0x5A5A5A5Au;

// Each pixel names its own column and memory row.
void FillNumbered(CanaryImage& src) {
  for (std::int64_t r = 0; r < src.rows(); ++r)
    for (LONG x = 0; x < src.width(); ++x) src.Set32(x, r, 0xFF000000u | static_cast<std::uint32_t>(r << 12 | x));
}

TEST_F(PerspectiveWarp, RefusesBadArgumentsWithoutWriting) {
  CanaryImage dst(16, 16, 32), src(4, 3, 32), src24(4, 3, 24), dst24(16, 16, 24), flatDst(16, 0, 32);
  const POINT good[4] = {{2, 1}, {12, 3}, {0, 14}, {15, 12}};
  const POINT line[4] = {{0, 0}, {5, 5}, {10, 10}, {15, 15}};
  const POINT crossing[4] = {{12, 3}, {2, 1}, {0, 14}, {15, 12}};
  const POINT reflex[4] = {{0, 0}, {15, 0}, {0, 15}, {3, 3}};
  // Far points clamped onto one border: a line.
  const POINT squeezed[4] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, -5}, {INT_MAX, -9}};
  struct Request {
    CanaryImage* dst;
    CanaryImage* src;
    const POINT* points;
    LONG count = 4, sx = 0, sy = 0, sw = 4, sh = 3, mode = IU_FILTER_BILINEAR;
    bool nullDst = false, nullSrc = false;
  };
  const struct {
    const char* name;
    std::function<void(Request&)> change;
  } cases[] = {
      {"null destination", [](Request& r) { r.nullDst = true; }},
      {"null source", [](Request& r) { r.nullSrc = true; }},
      {"null points", [](Request& r) { r.points = nullptr; }},
      {"three points", [](Request& r) { r.count = 3; }},
      {"mode 2", [](Request& r) { r.mode = 2; }},
      {"24-bit source", [&](Request& r) { r.src = &src24; }},
      {"24-bit destination", [&](Request& r) { r.dst = &dst24; }},
      {"destination height 0", [&](Request& r) { r.dst = &flatDst; }},
      {"negative sx", [](Request& r) { r.sx = -1, r.sw = 1; }},
      {"sy + sh overflows", [](Request& r) { r.sy = 2, r.sh = INT_MAX; }},
      {"points on a line", [&](Request& r) { r.points = line; }},
      {"crossing sides", [&](Request& r) { r.points = crossing; }},
      {"reflex corner", [&](Request& r) { r.points = reflex; }},
      {"squeezed onto a border", [&](Request& r) { r.points = squeezed; }},
  };
  std::mt19937 rng(5);
  for (CanaryImage* image : {&dst, &src, &src24, &dst24}) image->FillRandom(rng);
  auto run = [&](const Request& r) {
    return files->WarpImagePerspective(r.nullDst ? nullptr : r.dst->record(), r.points, r.count,
                                       r.nullSrc ? nullptr : r.src->record(), r.sx, r.sy, r.sw, r.sh, r.mode, 0, 0, 0);
  };
  for (const auto& c : cases) {
    Request r{&dst, &src, good};
    c.change(r);
    const std::vector<std::uint8_t> before = r.dst->Pixels();
    EXPECT_EQ(run(r), E_INVALIDARG) << c.name;
    EXPECT_EQ(r.dst->FirstDifference(before), "") << c.name;
    EXPECT_TRUE(r.dst->CanariesIntact() && r.src->CanariesIntact()) << c.name;
  }
  const std::vector<std::uint8_t> before = dst.Pixels();
  EXPECT_EQ(run(Request{&dst, &src, good}), S_OK);
  EXPECT_NE(dst.FirstDifference(before), "");
}

// Points anywhere in the 32-bit range, near-degenerate ones included: S_OK
// or E_INVALIDARG, nothing written outside the destination, and nothing at
// all on a refusal.
TEST_F(PerspectiveWarp, HostilePointsNeverWriteOutside) {
  std::mt19937 rng(17);
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto coordinate = [&](LONG size) -> LONG {
    switch (integer(0, 4)) {
      case 0:
        return INT_MIN + integer(0, 2);
      case 1:
        return INT_MAX - integer(0, 2);
      case 2:
        return integer(INT_MIN, INT_MAX);
      default:
        return integer(-3, size + 3);
    }
  };
  CanaryImage src(9, 7, 32);
  src.FillRandom(rng);
  for (int i = 0; i < 3000; ++i) {
    const LONG w = integer(1, 24), h = integer(1, 24) * (integer(0, 1) ? 1 : -1);
    CanaryImage dst(w, h, 32);
    dst.FillRandom(rng);
    const std::vector<std::uint8_t> before = dst.Pixels();
    POINT points[4];
    for (POINT& p : points) p = {coordinate(w), coordinate(std::abs(h))};
    const HRESULT hr =
        files->WarpImagePerspective(dst.record(), points, 4, src.record(), 0, 0, 9, 7, i % 2, 0, 0x00FF00FF, 0);
    ASSERT_TRUE(hr == S_OK || hr == E_INVALIDARG) << "case " << i;
    ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact()) << "case " << i;
    if (hr != S_OK) {
      ASSERT_EQ(dst.FirstDifference(before), "") << "case " << i;
    }
  }
}

// Where the points form a parallelogram the projective map is affine, and the
// perspective warp gives the keyed warp's bytes in both modes, in every
// orientation, mirrored (nothing drawn) and with far points clamped to the
// destination's corners.
TEST_F(PerspectiveWarp, MatchesTheKeyedWarpOnParallelograms) {
  CanaryImage src(7, 5, 32);
  std::mt19937 rng(2);
  src.FillRandom(rng);
  for (LONG x = 0; x < 7; x += 2) src.Set32(x, 1, 0xFFFF00FFu), src.Set32(x, 3, src.Get32(x, 3) & 0x00FFFFFF);
  const POINT placements[][4] = {
      {{1, 1}, {9, 1}, {1, 7}, {9, 7}},
      {{2, 0}, {11, 3}, {0, 6}, {9, 9}},
      {{9, 7}, {1, 7}, {9, 1}, {1, 1}},  // half a turn
      {{9, 1}, {1, 1}, {9, 7}, {1, 7}},  // mirrored
      {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}},
  };
  for (const auto& points : placements)
    for (LONG dstSign : {1, -1})
      for (LONG mode : {IU_FILTER_POINT, IU_FILTER_BILINEAR}) {
        CanaryImage want(12, 10 * dstSign, 32), got(12, 10 * dstSign, 32);
        want.Fill(kMark), got.Fill(kMark);
        ASSERT_EQ(utility->WarpImageKeyed(want.record(), points, 4, src.record(), 0, 0, 7, 5, mode, 0, 0x00FF00FF, 0),
                  S_OK);
        ASSERT_EQ(
            files->WarpImagePerspective(got.record(), points, 4, src.record(), 0, 0, 7, 5, mode, 0, 0x00FF00FF, 0),
            S_OK);
        EXPECT_EQ(got.FirstDifference(want.Pixels()), "") << "points " << points[1].x << " mode " << mode;
        EXPECT_TRUE(got.CanariesIntact());
      }
}

// An independent model: the homography from destination memory positions to
// source memory positions through the four correspondences, solved as an
// 8 x 8 linear system.
struct Homography {
  double h[8];
  void Map(double x, double y, double* u, double* v) const {
    const double d = h[6] * x + h[7] * y + 1.0;
    *u = (h[0] * x + h[1] * y + h[2]) / d;
    *v = (h[3] * x + h[4] * y + h[5]) / d;
  }
};

Homography Solve(const double x[4], const double y[4], const double u[4], const double v[4]) {
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    double* ru = a[2 * i];
    double* rv = a[2 * i + 1];
    const double eu[9] = {x[i], y[i], 1, 0, 0, 0, -x[i] * u[i], -y[i] * u[i], u[i]};
    const double ev[9] = {0, 0, 0, x[i], y[i], 1, -x[i] * v[i], -y[i] * v[i], v[i]};
    for (int k = 0; k < 9; ++k) ru[k] = eu[k], rv[k] = ev[k];
  }
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[pivot][k]);
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
    }
  }
  Homography m;
  for (int i = 0; i < 8; ++i) m.h[i] = a[i][8] / a[i][i];
  return m;
}

// Signed distance of (px, py) inside the convex ring P0 P1 P3 P2: the
// smallest distance to a side, negative outside.
double Inside(const double x[4], const double y[4], double px, double py) {
  const int ring[4] = {0, 1, 3, 2};
  double area = 0;
  for (int i = 0; i < 4; ++i) {
    const int a = ring[i], b = ring[(i + 1) % 4];
    area += x[a] * y[b] - x[b] * y[a];
  }
  const double sign = area > 0 ? 1.0 : -1.0;
  double least = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 4; ++i) {
    const int a = ring[i], b = ring[(i + 1) % 4];
    const double ex = x[b] - x[a], ey = y[b] - y[a];
    const double d = sign * (ex * (py - y[a]) - ey * (px - x[a])) / std::hypot(ex, ey);
    least = std::min(least, d);
  }
  return least;
}

struct Placement {
  LONG dstWidth, dstHeight, srcWidth, srcHeight;
  POINT points[4];
};

// A random convex quadrilateral inside the destination, upright on screen
// (so both triangles draw), with a random vanishing tilt.
Placement RandomPlacement(std::mt19937& rng) {
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Placement p;
  for (;;) {
    p.dstWidth = integer(8, 120), p.dstHeight = integer(8, 120) * (integer(0, 1) ? 1 : -1);
    p.srcWidth = integer(2, 60), p.srcHeight = integer(2, 60) * (integer(0, 1) ? 1 : -1);
    const LONG w = p.dstWidth, h = std::abs(p.dstHeight);
    // Corners in quadrants of the destination, rows counted from the
    // origin edge.
    p.points[0] = {integer(0, w / 3), integer(0, h / 3)};
    p.points[1] = {integer(2 * w / 3, w - 1), integer(0, h / 3)};
    p.points[2] = {integer(0, w / 3), integer(2 * h / 3, h - 1)};
    p.points[3] = {integer(2 * w / 3, w - 1), integer(2 * h / 3, h - 1)};
    TexVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {double(p.points[i].x), double(h - p.points[i].y - 1), 1, 0, 0};
    if (SetPerspectiveDepths(v)) return p;
  }
}

// Every pixel the warp writes (nearest, numbered source) holds the source
// cell under the model's position, within a millionth of a pixel; pixels a
// pixel or more inside the quadrilateral are written, those a pixel or more
// outside are not. The result is the same at every CPU level.
TEST_F(PerspectiveWarp, RandomQuadrilateralsFollowTheHomographyAtEveryLevel) {
  for (std::uint32_t index = 0; index < 400; ++index) {
    SCOPED_TRACE(::testing::Message() << "case " << index);
    std::mt19937 rng(index);
    const Placement p = RandomPlacement(rng);
    CanaryImage src(p.srcWidth, p.srcHeight, 32);
    FillNumbered(src);
    const LONG mode = index % 2;
    std::vector<std::uint8_t> first;
    for (cpu::Level level : test::RunnableLevels()) {
      CanaryImage dst(p.dstWidth, p.dstHeight, 32);
      dst.Fill(kMark);
      {
        test::LevelCap cap(level);
        ASSERT_EQ(files->WarpImagePerspective(dst.record(), p.points, 4, src.record(), 0, 0, p.srcWidth, p.srcHeight,
                                              mode, 0, 0x00FF00FF, 0x00000000),
                  S_OK);
      }
      ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
      if (level != cpu::Level::kScalar) {
        ASSERT_EQ(dst.FirstDifference(first), "") << test::LevelName(level);
        continue;
      }
      first = dst.Pixels();
      if (mode != IU_FILTER_POINT) continue;
      const std::int64_t hd = dst.rows(), hs = src.rows();
      double x[4], y[4];
      for (int i = 0; i < 4; ++i) x[i] = p.points[i].x, y[i] = static_cast<double>(hd - p.points[i].y - 1);
      const double uL = 0, uR = p.srcWidth - 1, vT = static_cast<double>(hs - 1), vB = 0;
      const double us[4] = {uL, uR, uL, uR}, vs[4] = {vT, vT, vB, vB};
      const Homography m = Solve(x, y, us, vs);
      for (std::int64_t r = 0; r < hd; ++r)
        for (LONG c = 0; c < p.dstWidth; ++c) {
          const std::uint32_t got = dst.Get32(c, r);
          const double depth = Inside(x, y, c, static_cast<double>(r));
          if (got == kMark) {
            ASSERT_LT(depth, 1.0) << "pixel " << c << ", " << r << " not drawn";
            continue;
          }
          ASSERT_GT(depth, -1.0) << "pixel " << c << ", " << r << " drawn outside";
          double u, v;
          m.Map(c, static_cast<double>(r), &u, &v);
          const auto cell = [](double q, double max) {
            return std::pair<double, double>(std::floor(std::clamp(q - 1e-6, 0.0, max)),
                                             std::floor(std::clamp(q + 1e-6, 0.0, max)));
          };
          const auto [u0, u1] = cell(u, p.srcWidth - 1.0);
          const auto [v0, v1] = cell(v, hs - 1.0);
          const double gotU = got & 0xFFF, gotV = (got >> 12) & 0xFFF;
          ASSERT_TRUE(gotU >= u0 && gotU <= u1 && gotV >= v0 && gotV <= v1)
              << "pixel " << c << ", " << r << " has cell " << gotU << ", " << gotV << " for " << u << ", " << v;
        }
    }
  }
}

// Column 40 and row 20 of a 64 x 64 source drawn onto a strong trapezoid:
// the centre of the line's pixels on each destination row (column) lies
// within a pixel of the straight line through its first and last. The
// affine split bends both lines at the diagonal by more than that.
double LargestBend(const CanaryImage& dst, bool column, std::uint32_t which) {
  std::vector<std::pair<double, double>> centres;  // (along, across)
  const std::int64_t along = column ? dst.rows() : dst.width(), across = column ? dst.width() : dst.rows();
  for (std::int64_t a = 0; a < along; ++a) {
    double sum = 0;
    int n = 0;
    for (std::int64_t b = 0; b < across; ++b) {
      const std::uint32_t p = column ? dst.Get32(b, a) : dst.Get32(a, b);
      if (p >> 24 == 0xFF && (column ? (p & 0xFFF) : ((p >> 12) & 0xFFF)) == which) sum += static_cast<double>(b), ++n;
    }
    if (n) centres.push_back({static_cast<double>(a), sum / n});
  }
  EXPECT_GT(centres.size(), 100u);
  if (centres.size() < 2) return 0;
  const auto [a0, b0] = centres.front();
  const auto [a1, b1] = centres.back();
  double largest = 0;
  for (const auto& [a, b] : centres) largest = std::max(largest, std::abs(b - (b0 + (b1 - b0) * (a - a0) / (a1 - a0))));
  return largest;
}

TEST_F(PerspectiveWarp, KeepsStraightLinesStraight) {
  CanaryImage src(64, 64, 32);
  FillNumbered(src);
  const POINT trapezoid[4] = {{70, 10}, {130, 40}, {2, 190}, {197, 150}};
  CanaryImage perspective(200, 200, 32), affine(200, 200, 32);
  ASSERT_EQ(files->WarpImagePerspective(perspective.record(), trapezoid, 4, src.record(), 0, 0, 64, 64, 0, 0, 0, 0),
            S_OK);
  ASSERT_EQ(utility->WarpImage(affine.record(), trapezoid, 4, src.record(), 0, 0, 64, 64, IU_FILTER_POINT, 0), S_OK);
  EXPECT_LE(LargestBend(perspective, true, 40), 1.0);
  EXPECT_LE(LargestBend(perspective, false, 20), 1.0);
  EXPECT_GT(LargestBend(affine, true, 40), 1.0);
  EXPECT_GT(LargestBend(affine, false, 20), 1.0);
}

}  // namespace
}  // namespace iu::warp
