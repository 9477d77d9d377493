/*
 * Draws textured triangles in plain scalar code, as the expected result for the rasterizer.
 * ReferenceTriangle sorts the vertices, sets up gradients and three edges, and walks row by row;
 * Span then calls back for each pixel with its source position. ReferenceWarpQuad turns a source
 * rectangle and four points into two such triangles and colours them through ReferenceSample.
 * Tests compare bytes, so the order of the floating-point operations is part of the result:
 * regrouping an expression can change a pixel.
 */
#include "reference_warp.h"

#include <cmath>
#include <sstream>

#include "scale/transparent_bilinear.h"

namespace iu::test {
namespace {

// With perspective, u and v do not change evenly across the screen, but 1/w, u/w and v/w do. These
// are stepped by addition, and u and v are recovered by a division at each pixel.
struct Gradients {
  double q[3][3];  // [quantity: 1/w, u/w, v/w][vertex]
  double dqdx[3], dqdy[3];
};

// The state of an edge at row y: x is the exact crossing, not rounded to a pixel, and height is
// the number of rows left.
struct Edge {
  double x, xStep;
  int y, height;
  double q[3], qStep[3];
};

Gradients MakeGradients(const RefVertex* v) {
  Gradients g;
  // Twice the signed area; ReferenceTriangle has already returned if it is zero. For (0,0), (4,0),
  // (0,4) it is -16, and a quantity equal to x, with values 0, 4, 0, gets dqdx = -1/16 * -16 = 1.
  const double d = (v[1].x - v[2].x) * (v[0].y - v[2].y) - (v[0].x - v[2].x) * (v[1].y - v[2].y);
  const double oneOverDX = 1 / d, oneOverDY = -oneOverDX;
  for (int i = 0; i < 3; ++i) {
    const double oneOverW = 1 / v[i].w;
    g.q[0][i] = oneOverW;
    g.q[1][i] = v[i].u * oneOverW;
    g.q[2][i] = v[i].v * oneOverW;
  }
  for (int k = 0; k < 3; ++k) {
    const double* q = g.q[k];
    g.dqdx[k] = oneOverDX * (((q[1] - q[2]) * (v[0].y - v[2].y)) - ((q[0] - q[2]) * (v[1].y - v[2].y)));
    g.dqdy[k] = oneOverDY * (((q[1] - q[2]) * (v[0].x - v[2].x)) - ((q[0] - q[2]) * (v[1].x - v[2].x)));
  }
  return g;
}

Edge MakeEdge(const Gradients& g, const RefVertex* v, int top, int bottom) {
  Edge e;
  // Rounding up both ends includes the top row and leaves out the bottom one. From 1.25 to 4 the
  // edge starts at row 2 with height 2, covering rows 2 and 3, and yPrestep is 0.75.
  e.y = static_cast<int>(std::ceil(v[top].y));
  e.height = static_cast<int>(std::ceil(v[bottom].y)) - e.y;
  const double yPrestep = e.y - v[top].y;
  // A level edge has realHeight 0 and gets unusable x values, but its height is 0 too, so its rows
  // are never walked.
  const double realHeight = v[bottom].y - v[top].y, realWidth = v[bottom].x - v[top].x;
  e.x = ((realWidth * yPrestep) / realHeight) + v[top].x;
  e.xStep = realWidth / realHeight;
  const double xPrestep = e.x - v[top].x;
  for (int k = 0; k < 3; ++k) {
    e.q[k] = xPrestep * g.dqdx[k] + g.q[k][top] + yPrestep * g.dqdy[k];
    e.qStep[k] = e.xStep * g.dqdx[k] + g.dqdy[k];
  }
  return e;
}

// Values are added up row by row, not worked out afresh, so the rounding that gathers down the
// edge belongs to the expected result.
void Step(Edge& e) {
  e.x += e.xStep;
  e.y += 1;
  e.height -= 1;
  for (int k = 0; k < 3; ++k) e.q[k] += e.qStep[k];
}

void Span(const Gradients& g, const Edge& left, const Edge& right, const RefPixelFn& pixel) {
  // The left end is included and the right end left out: from 1.5 to 4 the pixels are 2 and 3.
  const int xStart = static_cast<int>(std::ceil(left.x));
  const int width = static_cast<int>(std::ceil(right.x) - xStart);
  // This is also how the other winding draws nothing: left and right are then swapped and the
  // width is never positive.
  if (width < 1) return;
  const double xPrestep = xStart - left.x;
  double q[3];
  for (int k = 0; k < 3; ++k) q[k] = xPrestep * g.dqdx[k] + left.q[k];
  for (int i = 0; i < width; ++i) {
    const double z = 1 / q[0];
    pixel(xStart + i, left.y, z * q[1], z * q[2]);
    for (int k = 0; k < 3; ++k) q[k] += g.dqdx[k];
  }
}

}  // namespace

void ReferenceTriangle(const RefVertex& v0, const RefVertex& v1, const RefVertex& v2, const RefPixelFn& pixel) {
  const RefVertex v[3] = {v0, v1, v2};
  if ((v1.x - v2.x) * (v0.y - v2.y) - (v0.x - v2.x) * (v1.y - v2.y) == 0) return;
  // Rows of the sort table: top, middle, bottom, middle code, bottom code.
  int t, m, b, mc, bc;
  const double y0 = v0.y, y1 = v1.y, y2 = v2.y;
  if (y0 < y1 && y2 < y0) {
    t = 2, m = 0, b = 1, mc = 0, bc = 1;
  } else if (y0 < y1 && !(y2 < y0) && y1 < y2) {
    t = 0, m = 1, b = 2, mc = 1, bc = 2;
  } else if (y0 < y1 && !(y2 < y0) && !(y1 < y2)) {
    t = 0, m = 2, b = 1, mc = 2, bc = 1;
  } else if (!(y0 < y1) && y2 < y1) {
    t = 2, m = 1, b = 0, mc = 1, bc = 0;
  } else if (!(y0 < y1) && !(y2 < y1) && y0 < y2) {
    t = 1, m = 0, b = 2, mc = 3, bc = 2;
  } else {
    t = 1, m = 2, b = 0, mc = 2, bc = 3;
  }
  const Gradients g = MakeGradients(v);
  Edge topToBottom = MakeEdge(g, v, t, b), topToMiddle = MakeEdge(g, v, t, m), middleToBottom = MakeEdge(g, v, m, b);
  // Codes number the vertices in order round the triangle, with vertex 0 written as 3 when vertex
  // 1 is the top. A bottom code below the middle code means the order is top, bottom, middle,
  // which puts the middle vertex on the left. For (0,0), (4,0), (0,4) the top is vertex 1, mc is 3
  // and bc is 2, so the left side passes through (0,0).
  const bool middleLeft = bc <= mc;
  for (int h = topToMiddle.height; h > 0; --h) {
    if (middleLeft)
      Span(g, topToMiddle, topToBottom, pixel);
    else
      Span(g, topToBottom, topToMiddle, pixel);
    Step(topToMiddle);
    Step(topToBottom);
  }
  // topToBottom carries on from the row where the first loop left it, the same row where
  // middleToBottom starts, so no row is missed or drawn twice.
  for (int h = middleToBottom.height; h > 0; --h) {
    if (middleLeft)
      Span(g, middleToBottom, topToBottom, pixel);
    else
      Span(g, topToBottom, middleToBottom, pixel);
    Step(middleToBottom);
    Step(topToBottom);
  }
}

std::uint32_t ReferenceSample(const RefSource& s, RefFilter filter, double u, double v, bool* outside) {
  constexpr double kSlack = 1.0 / 256;
  // Rounding during the walk may carry a position slightly past the border, so less than 1/256 of
  // a pixel is accepted. Written as a negated test, it also rejects NaN.
  if (!(u > -kSlack && u < s.width - 1 + kSlack && v > -kSlack && v < s.height - 1 + kSlack)) {
    *outside = true;
    return 0;
  }
  auto at = [&](std::int64_t c, std::int64_t r) {
    const std::uint8_t* p = s.bits + (r * s.width + c) * 4;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  };
  // The cast cuts towards zero, so a position within the slack below 0 still gives column 0, with
  // fraction 0.
  const auto c = static_cast<std::int64_t>(u), r = static_cast<std::int64_t>(v);
  if (filter == RefFilter::kNearest) return at(c, r);
  // Fractions are in 1/256 steps: u = 2.5 gives column 2 and fx = 128.
  const int fx = static_cast<int>((u - c) * 256.0), fy = static_cast<int>((v - r) * 256.0);
  QuadSamples q;
  q.p00 = at(c, r);
  // At the last column or row the neighbours are replaced by samples already read, so nothing is
  // read past the source.
  q.p01 = c == s.width - 1 ? q.p00 : at(c + 1, r);
  q.p10 = r == s.height - 1 ? q.p00 : at(c, r + 1);
  q.p11 = (c == s.width - 1 || r == s.height - 1) ? q.p01 : at(c + 1, r + 1);
  auto transparent = [&](std::uint32_t p) {
    // Zero alpha counts as transparent for both bilinear filters, the keys only for the keyed one.
    // The nearest filter has returned above and gives its pixel unchanged.
    if ((p >> 24) == 0) return true;
    if (filter != RefFilter::kBilinearKeyed) return false;
    // COLORREF 0x00BBGGRR against the pixel's blue, green, red bytes.
    auto matches = [&](COLORREF k) {
      return (p & 0xFF) == ((k >> 16) & 0xFF) && ((p >> 8) & 0xFF) == ((k >> 8) & 0xFF) &&
             ((p >> 16) & 0xFF) == (k & 0xFF);
    };
    return matches(s.key1) || matches(s.key2);
  };
  q.t00 = transparent(q.p00), q.t01 = transparent(q.p01), q.t10 = transparent(q.p10), q.t11 = transparent(q.p11);
  return TransparentBilinear(q, fx, fy);
}

std::string ReferenceWarpQuad(std::uint8_t* dst, std::int64_t wd, std::int64_t hd, const POINT points[4],
                              const RefSource& src, LONG sx, LONG sy, LONG sw, LONG sh, RefFilter filter) {
  auto clamp = [](std::int64_t a, std::int64_t lo, std::int64_t hi) { return a < lo ? lo : (a > hi ? hi : a); };
  const std::int64_t ws = src.width, hs = src.height;
  const std::int64_t aw = sw < 0 ? -std::int64_t{sw} : sw, ah = sh < 0 ? -std::int64_t{sh} : sh;
  // Positions are inclusive: sx = 2 with width 5 ends at column 6. A negative width or height
  // counts by its size only.
  const double uL = double(clamp(sx, 0, ws - 1)), uR = double(clamp(sx + aw - 1, 0, ws - 1));
  // Rows are counted from the top by the caller but stored bottom first: with hs = 10, sy = 0 and
  // height 10, vT is 9 and vB is 0. The destination points are flipped the same way.
  const double vT = double(clamp(hs - sy - 1, 0, hs - 1)), vB = double(clamp(hs - sy - ah, 0, hs - 1));
  RefVertex v[4];
  const double us[4] = {uL, uR, uL, uR}, vs[4] = {vT, vT, vB, vB};
  for (int i = 0; i < 4; ++i)
    v[i] = {double(clamp(points[i].x, 0, wd - 1)), double(clamp(hd - points[i].y - 1, 0, hd - 1)), 1.0, us[i], vs[i]};
  std::string problem;
  auto draw = [&](std::int64_t column, std::int64_t row, double u, double vv) {
    bool outside = false;
    const std::uint32_t p = ReferenceSample(src, filter, u, vv, &outside);
    if (outside && problem.empty()) {
      std::ostringstream o;
      // 17 digits are enough to give back the exact double. Only the first problem is kept.
      o.precision(17);
      o << "pixel (" << column << ", " << row << ") samples (" << u << ", " << vv << ")";
      problem = o.str();
    }
    // Reported and skipped before the write, so a wrong walk cannot write outside dst.
    if (column < 0 || column >= wd || row < 0 || row >= hd) {
      if (problem.empty()) problem = "pixel outside the destination";
      return;
    }
    std::uint8_t* d = dst + (row * wd + column) * 4;
    for (int k = 0; k < 4; ++k) d[k] = static_cast<std::uint8_t>(p >> (8 * k));
  };
  // Points 0 to 3 are top left, top right, bottom left and bottom right of the source. These
  // orders have the drawn winding once the rows are flipped, so a mirrored quadrilateral draws
  // nothing.
  ReferenceTriangle(v[2], v[1], v[0], draw);
  ReferenceTriangle(v[2], v[3], v[1], draw);
  return problem;
}

}  // namespace iu::test
