// The perspective warp: the quadrilateral's two triangles drawn with the
// depths of the projective map of the source rectangle, so that both
// interpolate one map and straight lines stay straight across the diagonal.
#include <cmath>
#include <cstdint>

#include "dib/layout.h"
#include "warp/warp_quad.h"
#include "warp/warp_quad_p.h"

namespace iu::warp {
namespace {

// Turn at b on the way a -> b -> c. Coordinates are clamped pixel indices
// (0 ... 2^31 - 1), so each product is below 2^62 and the difference fits.
std::int64_t Turn(const TexVertex& a, const TexVertex& b, const TexVertex& c) {
  const auto ax = static_cast<std::int64_t>(a.x), ay = static_cast<std::int64_t>(a.y);
  const auto bx = static_cast<std::int64_t>(b.x), by = static_cast<std::int64_t>(b.y);
  const auto cx = static_cast<std::int64_t>(c.x), cy = static_cast<std::int64_t>(c.y);
  return (bx - ax) * (cy - by) - (by - ay) * (cx - bx);
}

}  // namespace

bool SetPerspectiveDepths(TexVertex v[4]) {
  // Around the quadrilateral the corners come in the order P0 P1 P3 P2. It is
  // strictly convex when all four turns have one sign; either sign is
  // accepted here (a mirrored placement is wound the other way and the
  // rasteriser draws nothing of it, as for the affine warp).
  const TexVertex* ring[4] = {&v[0], &v[1], &v[3], &v[2]};
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const std::int64_t t = Turn(*ring[i], *ring[(i + 1) % 4], *ring[(i + 2) % 4]);
    positive += t > 0;
    negative += t < 0;
  }
  if (positive != 4 && negative != 4) return false;

  // The map from the unit square, (s, t) = (0, 0) at P0, (1, 0) at P1,
  // (0, 1) at P2 and (1, 1) at P3, is x = X / d, y = Y / d with X, Y and
  // d = g s + h t + 1 affine in (s, t). Its inverse makes s / d, t / d and
  // 1 / d affine in (x, y), so w = d at each corner makes 1/w, u/w and v/w
  // affine across the whole quadrilateral.
  const double sumX = v[0].x - v[1].x + v[3].x - v[2].x, sumY = v[0].y - v[1].y + v[3].y - v[2].y;
  const double dx1 = v[1].x - v[3].x, dx2 = v[2].x - v[3].x;
  const double dy1 = v[1].y - v[3].y, dy2 = v[2].y - v[3].y;
  const double det = dx1 * dy2 - dx2 * dy1;
  const double g = (sumX * dy2 - sumY * dx2) / det, h = (dx1 * sumY - dy1 * sumX) / det;
  const double w[4] = {1.0, 1.0 + g, 1.0 + h, 1.0 + g + h};
  // Positive at every corner of a convex quadrilateral; rounding on one that
  // is all but degenerate may say otherwise.
  for (double d : w)
    if (!(d > 0.0) || !std::isfinite(d)) return false;
  for (int i = 0; i < 4; ++i) v[i].w = w[i];
  return true;
}

HRESULT WarpQuadPerspective(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count,
                            const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw, LONG sh,
                            WarpFilter filter, COLORREF key1, COLORREF key2) {
  TexVertex v[4];
  const HRESULT hr = QuadVertices(dstBits, dstHeader, points, count, srcBits, srcHeader, sx, sy, sw, sh, v);
  if (hr != S_OK) return hr;
  if (!SetPerspectiveDepths(v)) return E_INVALIDARG;
  WarpSampler sampler;
  sampler.filter = filter;
  sampler.bits = static_cast<const std::uint8_t*>(srcBits);
  sampler.shape = MakeSourceShape(srcHeader->biWidth, Abs64(srcHeader->biHeight), key1, key2);
  RasterizeTriangle(dstBits, dstHeader, v[2], v[1], v[0], sampler);
  RasterizeTriangle(dstBits, dstHeader, v[2], v[3], v[1], sampler);
  return S_OK;
}

}  // namespace iu::warp
