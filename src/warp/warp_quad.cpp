/*
 * Validates a warp request, converts it to four textured vertices, and draws them as two
 * triangles. WarpQuad returns any failure of QuadVertices before it draws, so a rejected request
 * leaves the destination untouched. Both vertical axes are flipped from origin-edge rows to memory
 * rows here, and the rasterizer works in memory rows throughout.
 */
#include "warp/warp_quad.h"

#include <cstdint>

#include "dib/geometry.h"
#include "warp/rasterizer.h"
#include "warp/warp_quad_p.h"

namespace iu::warp {
namespace {

// All in 64 bits, so that points and extents near +-2^31 cannot overflow.
constexpr std::int64_t Clamp(std::int64_t a, std::int64_t lo, std::int64_t hi) {
  return a < lo ? lo : (a > hi ? hi : a);
}

}  // namespace

HRESULT QuadVertices(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count,
                     const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw, LONG sh,
                     TexVertex v[4]) {
  if (!dstBits || !dstHeader || !srcBits || !srcHeader || !points) return E_INVALIDARG;
  if (count != 4) return E_INVALIDARG;
  if (dstHeader->biBitCount != 32 || srcHeader->biBitCount != 32) return E_INVALIDARG;
  const std::int64_t ws = srcHeader->biWidth, hs = Abs64(srcHeader->biHeight);
  // A negative sw passes this signed comparison; the corners below then use its magnitude and rely
  // on the clamps to stay inside the source.
  if (sx < 0 || std::int64_t{sx} + sw > ws) return E_INVALIDARG;
  if (sy < 0 || std::int64_t{sy} + sh > hs) return E_INVALIDARG;
  // An image without pixels leaves the clamps below no valid range.
  const std::int64_t wd = dstHeader->biWidth, hd = Abs64(dstHeader->biHeight);
  if (wd <= 0 || hd == 0 || ws <= 0 || hs == 0) return E_INVALIDARG;

  const double uL = static_cast<double>(Clamp(sx, 0, ws - 1));
  const double uR = static_cast<double>(Clamp(sx + Abs64(sw) - 1, 0, ws - 1));
  // With hs = 100, sy = 10 and sh = 20, the rectangle's first row is memory row 89 and its last is
  // 70, so vT is the larger value.
  const double vT = static_cast<double>(Clamp(hs - sy - 1, 0, hs - 1));
  const double vB = static_cast<double>(Clamp(hs - sy - Abs64(sh), 0, hs - 1));
  const double us[4] = {uL, uR, uL, uR}, vs[4] = {vT, vT, vB, vB};
  for (int i = 0; i < 4; ++i) {
    v[i].x = static_cast<double>(Clamp(points[i].x, 0, wd - 1));
    v[i].y = static_cast<double>(Clamp(hd - points[i].y - 1, 0, hd - 1));
    v[i].w = 1.0;
    v[i].u = us[i];
    v[i].v = vs[i];
  }
  return S_OK;
}

HRESULT WarpQuad(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count, const void* srcBits,
                 const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw, LONG sh, WarpFilter filter,
                 COLORREF key1, COLORREF key2) {
  TexVertex v[4];
  const HRESULT hr = QuadVertices(dstBits, dstHeader, points, count, srcBits, srcHeader, sx, sy, sw, sh, v);
  if (hr != S_OK) return hr;
  WarpSampler sampler;
  sampler.filter = filter;
  sampler.bits = static_cast<const std::uint8_t*>(srcBits);
  sampler.shape = MakeSourceShape(srcHeader->biWidth, Abs64(srcHeader->biHeight), key1, key2);
  // The triangles share the diagonal v[2]-v[1] and list their corners in the same rotational
  // sense. Reversing one order would make that half count as mirrored, and mirrored placements
  // draw nothing.
  RasterizeTriangle(dstBits, dstHeader, v[2], v[1], v[0], sampler);
  RasterizeTriangle(dstBits, dstHeader, v[2], v[3], v[1], sampler);
  return S_OK;
}

}  // namespace iu::warp
