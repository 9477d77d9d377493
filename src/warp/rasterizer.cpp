#include "warp/rasterizer.h"

#include <cmath>
#include <cstddef>

#include "dib/geometry.h"

namespace iu::warp {
namespace {

// The three vertices sorted by y, with the codes that say on which side the
// middle vertex lies (the middle is on the left when bottomCode <= middleCode).
struct Sorted {
  int top, middle, bottom;
  int middleCode, bottomCode;
};

// Every comparison is a strict less-than; equal rows keep the order below.
Sorted SortByRow(double y0, double y1, double y2) {
  if (y0 < y1) {
    if (y2 < y0) return {2, 0, 1, 0, 1};
    if (y1 < y2) return {0, 1, 2, 1, 2};
    return {0, 2, 1, 2, 1};
  }
  if (y2 < y1) return {2, 1, 0, 1, 0};
  if (y0 < y2) return {1, 0, 2, 3, 2};
  return {1, 2, 0, 2, 3};
}

void StepEdge(TexEdge& e) {
  e.X += e.XStep;
  e.Y += 1;
  e.Height -= 1;
  e.oneOverW += e.oneOverWStep;
  e.uOverW += e.uOverWStep;
  e.vOverW += e.vOverWStep;
}

// What a span needs besides its two edges.
struct SpanTarget {
  std::uint8_t* bits;
  std::int64_t width;  // destination columns
  std::int64_t rows;   // destination rows
  std::ptrdiff_t stride;
  const TexGradients* g;
  const WarpSampler* sampler;
  WarpGroupFn affineGroup;            // null: divide by 1/w per pixel
  SpanGroup* group;                   // spans waiting for affineGroup
  PerspectiveSpanFn perspectiveSpan;  // used when affineGroup is null
};

void Flush(const SpanTarget& t) {
  if (t.group->size == 0) return;
  t.affineGroup(t.sampler->bits, t.sampler->shape, *t.group);
  t.group->size = 0;
}

// Row Y of the left edge: pixels ceil(left.X) <= X < ceil(right.X). The span
// is also kept inside the destination, which for vertices inside it never
// removes a pixel: the carried X stays within far less than a pixel of the
// exact edge.
void DrawSpan(const SpanTarget& t, const TexEdge& left, const TexEdge& right) {
  if (left.Y < 0 || left.Y >= t.rows) return;
  const double start = std::ceil(left.X), end = std::ceil(right.X);
  const double first = start > 0.0 ? start : 0.0;
  const double last = end < static_cast<double>(t.width) ? end : static_cast<double>(t.width);
  if (!(last - first >= 1.0)) return;
  const auto xStart = static_cast<std::int64_t>(first);
  const auto width = static_cast<int>(last - first);
  const double xPrestep = first - left.X;
  const TexGradients& g = *t.g;
  std::uint8_t* dst = t.bits + static_cast<std::ptrdiff_t>(left.Y) * t.stride + static_cast<std::ptrdiff_t>(xStart) * 4;
  const WarpSampler& s = *t.sampler;
  if (t.affineGroup) {
    // With w = 1 everywhere, 1/w is exactly 1 and u/w, v/w are u and v.
    SpanGroup& group = *t.group;
    const int i = group.size++;
    group.dst[i] = dst;
    group.count[i] = width;
    group.u[i] = xPrestep * g.dUOverWdX + left.uOverW;
    group.v[i] = xPrestep * g.dVOverWdX + left.vOverW;
    if (group.size == SpanGroup::kMax) Flush(t);
    return;
  }
  PerspectiveSteps steps;
  steps.q = xPrestep * g.dOneOverWdX + left.oneOverW;
  steps.uq = xPrestep * g.dUOverWdX + left.uOverW;
  steps.vq = xPrestep * g.dVOverWdX + left.vOverW;
  steps.dq = g.dOneOverWdX, steps.duq = g.dUOverWdX, steps.dvq = g.dVOverWdX;
  t.perspectiveSpan(s.bits, dst, width, s.shape, steps);
}

}  // namespace

TexGradients ComputeGradients(const TexVertex v[3]) {
  TexGradients g;
  const double dx12 = v[1].x - v[2].x, dx02 = v[0].x - v[2].x;
  const double dy02 = v[0].y - v[2].y, dy12 = v[1].y - v[2].y;
  const double oneOverDX = 1.0 / (dx12 * dy02 - dx02 * dy12);
  const double oneOverDY = -oneOverDX;
  for (int i = 0; i < 3; ++i) {
    const double oneOverW = 1.0 / v[i].w;
    g.oneOverW[i] = oneOverW;
    g.uOverW[i] = v[i].u * oneOverW;
    g.vOverW[i] = v[i].v * oneOverW;
  }
  auto dX = [&](const double q[3]) { return oneOverDX * ((q[1] - q[2]) * dy02 - (q[0] - q[2]) * dy12); };
  auto dY = [&](const double q[3]) { return oneOverDY * ((q[1] - q[2]) * dx02 - (q[0] - q[2]) * dx12); };
  g.dOneOverWdX = dX(g.oneOverW), g.dOneOverWdY = dY(g.oneOverW);
  g.dUOverWdX = dX(g.uOverW), g.dUOverWdY = dY(g.uOverW);
  g.dVOverWdX = dX(g.vOverW), g.dVOverWdY = dY(g.vOverW);
  return g;
}

TexEdge SetUpEdge(const TexGradients& g, const TexVertex v[3], int topIndex, int bottomIndex) {
  const TexVertex& top = v[topIndex];
  const TexVertex& bottom = v[bottomIndex];
  TexEdge e{};
  e.Y = static_cast<std::int32_t>(std::ceil(top.y));
  e.Height = static_cast<std::int32_t>(std::ceil(bottom.y)) - e.Y;
  // An edge of no rows is never walked; leave it zero rather than divide by
  // a zero height.
  if (e.Height <= 0) return e;
  const double yPrestep = e.Y - top.y;
  const double realHeight = bottom.y - top.y, realWidth = bottom.x - top.x;
  e.X = (realWidth * yPrestep) / realHeight + top.x;
  e.XStep = realWidth / realHeight;
  const double xPrestep = e.X - top.x;
  e.oneOverW = xPrestep * g.dOneOverWdX + g.oneOverW[topIndex] + yPrestep * g.dOneOverWdY;
  e.oneOverWStep = e.XStep * g.dOneOverWdX + g.dOneOverWdY;
  e.uOverW = xPrestep * g.dUOverWdX + g.uOverW[topIndex] + yPrestep * g.dUOverWdY;
  e.uOverWStep = e.XStep * g.dUOverWdX + g.dUOverWdY;
  e.vOverW = xPrestep * g.dVOverWdX + g.vOverW[topIndex] + yPrestep * g.dVOverWdY;
  e.vOverWStep = e.XStep * g.dVOverWdX + g.dVOverWdY;
  return e;
}

HRESULT RasterizeTriangle(void* dstBits, const BITMAPINFOHEADER* dstHeader, const TexVertex& v0, const TexVertex& v1,
                          const TexVertex& v2, const WarpSampler& sampler) {
  const TexVertex v[3] = {v0, v1, v2};
  // Zero area: the gradients would be infinite or undefined.
  if ((v1.x - v2.x) * (v0.y - v2.y) - (v0.x - v2.x) * (v1.y - v2.y) == 0.0) return S_OK;

  const Sorted s = SortByRow(v0.y, v1.y, v2.y);
  const TexGradients g = ComputeGradients(v);
  TexEdge topToBottom = SetUpEdge(g, v, s.top, s.bottom);
  TexEdge topToMiddle = SetUpEdge(g, v, s.top, s.middle);
  TexEdge middleToBottom = SetUpEdge(g, v, s.middle, s.bottom);
  const bool middleIsLeft = s.bottomCode <= s.middleCode;

  SpanTarget t;
  t.bits = static_cast<std::uint8_t*>(dstBits);
  t.width = dstHeader->biWidth;
  t.rows = Abs64(dstHeader->biHeight);
  t.stride = static_cast<std::ptrdiff_t>(RowBytes(t.width, 32));
  t.g = &g;
  t.sampler = &sampler;
  t.affineGroup =
      (v0.w == 1.0 && v1.w == 1.0 && v2.w == 1.0) ? WarpSpanKernelsFor(cpu::Current()).For(sampler.filter) : nullptr;
  t.perspectiveSpan = PerspectiveSpanKernelsFor(cpu::Current()).For(sampler.filter);
  SpanGroup group;
  group.du = g.dUOverWdX;
  group.dv = g.dVOverWdX;
  t.group = &group;

  for (int rows = topToMiddle.Height; rows > 0; --rows) {
    if (middleIsLeft)
      DrawSpan(t, topToMiddle, topToBottom);
    else
      DrawSpan(t, topToBottom, topToMiddle);
    StepEdge(topToMiddle);
    StepEdge(topToBottom);
  }
  for (int rows = middleToBottom.Height; rows > 0; --rows) {
    if (middleIsLeft)
      DrawSpan(t, middleToBottom, topToBottom);
    else
      DrawSpan(t, topToBottom, middleToBottom);
    StepEdge(middleToBottom);
    StepEdge(topToBottom);
  }
  if (t.affineGroup) Flush(t);
  return S_OK;
}

}  // namespace iu::warp
