/*
 * Scales images row by row with a bilinear filter. ScaledWalk validates and maps the request,
 * ColumnsOf gathers its horizontal tables, and each destination row is then filtered from the two
 * source rows in its RowSample. Work with a 24-bit side in the composite function runs in the
 * plain loops here, while 32-bit to 32-bit work goes to a row kernel picked by the current CPU
 * level. Above the scalar level, a BilinearPlan has to be built from the columns before the first
 * row runs.
 */
#include "scale/bilinear_scale.h"

#include <algorithm>

#include "dib/pixel.h"
#include "scale/scale_kernels_p.h"
#include "scale/scaled_walk.h"
#include "scale/transparent_bilinear.h"

namespace iu {
namespace {

using scale::BilinearColumns;
using scale::BilinearPlan;
using scale::Request;
using scale::ScaledRequest;
using scale::ScaledWalk;

BilinearColumns ColumnsOf(const ScaledWalk& walk) {
  BilinearColumns c;
  c.count = walk.cols();
  c.x0 = walk.XPositions();
  c.fx = walk.XFractions();
  c.lastX = walk.LastColumn();
  return c;
}

// Filters the `channels` first channels of one destination pixel's four
// samples (pixel size `bytes`) into s.
inline void FilterPixel(const std::uint8_t* top, const std::uint8_t* bottom, int bytes, int channels, std::int32_t x0,
                        std::int32_t lastX, int fx, int fy, int s[4]) {
  const std::ptrdiff_t a = static_cast<std::ptrdiff_t>(x0) * bytes;
  // The right neighbour clamps to the last column: with lastX 9 and 4-byte pixels, x0 = 9 gives
  // offset 36 for both a and b, so the edge pixel is filtered with itself.
  const std::ptrdiff_t b = static_cast<std::ptrdiff_t>(std::min(x0 + 1, lastX)) * bytes;
  for (int ch = 0; ch < channels; ++ch)
    s[ch] = Bilinear(top[a + ch], top[b + ch], bottom[a + ch], bottom[b + ch], fx, fy);
}

// 32 -> 24: the filtered colour blended by the filtered alpha.
void BilinearCompositeRow32to24(const scale::RowSample& row, std::uint8_t* dst, const BilinearColumns& c) {
  for (int j = 0; j < c.count; ++j, dst += 3) {
    int s[4];
    // Alpha is filtered as a fourth channel with the same fractions as the colour, so it matches
    // the colour it weights; only the three colour bytes are written back.
    FilterPixel(row.row, row.next, 4, 4, c.x0[j], c.lastX, c.fx[j], row.fy, s);
    const int a = AlphaWeight(s[3]);
    for (int ch = 0; ch < 3; ++ch) dst[ch] = BlendChannel(dst[ch], s[ch], a);
  }
}

// 24 -> 32 and 24 -> 24: the filtered colour stored; a 32-bit destination
// becomes opaque.
void BilinearRow24(const scale::RowSample& row, std::uint8_t* dst, int dstBytes, const BilinearColumns& c) {
  for (int j = 0; j < c.count; ++j, dst += dstBytes) {
    int s[4];
    // The source pixel is 3 bytes here whatever dstBytes is; only the destination step varies.
    FilterPixel(row.row, row.next, 3, 3, c.x0[j], c.lastX, c.fx[j], row.fy, s);
    for (int ch = 0; ch < 3; ++ch) dst[ch] = static_cast<std::uint8_t>(s[ch]);
    if (dstBytes == 4) dst[3] = 255;
  }
}

HRESULT TransparentCopy(const ScaledRequest& request, bool keyed, COLORREF key1, COLORREF key2) {
  ScaledWalk walk;
  const HRESULT hr = walk.Map(request);
  // An empty walk returns its S_OK, so drawing nothing counts as success.
  if (hr != S_OK || walk.Empty()) return hr;
  BilinearColumns c = ColumnsOf(walk);
  // Black is also key value 0, so a separate flag tells whether keys apply.
  c.keyed = keyed;
  c.key1 = KeyToPixel(key1);
  c.key2 = KeyToPixel(key2);
  const cpu::Level level = cpu::Current();
  BilinearPlan plan;
  // Build gets the columns by pointer, after the keys are set and before any row uses them. The
  // scalar level needs no plan, so it cannot fail here.
  if (level != cpu::Level::kScalar && !plan.Build(BilinearPlan::Kind::kTransparent, &c)) return E_OUTOFMEMORY;
  const scale::BilinearRowFn row = scale::ScaleKernelsFor(level).transparentBilinear;
  for (std::int32_t k = 0; k < walk.rows(); ++k) {
    const scale::RowSample r = walk.Row(k);
    row(r.row, r.next, walk.DstRow(k), c.count, r.fy, c);
  }
  return S_OK;
}

}  // namespace

HRESULT BilinearScaleCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                   const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                   LONG sh) {
  // The bit counts are read before the walk runs its own checks, so null headers must be caught
  // first.
  if (!dstHeader || !srcHeader) return E_INVALIDARG;
  // A 16-bit header asks for 24 and a 48-bit one for 32; the walk then refuses both, because the
  // header does not match the requested depth.
  const int dstBitCount = dstHeader->biBitCount > 24 ? 32 : 24;
  const int srcBitCount = srcHeader->biBitCount > 24 ? 32 : 24;
  ScaledWalk walk;
  const HRESULT hr =
      walk.Map(Request(dstBits, dstHeader, dstBitCount, x, y, dw, dh, srcBits, srcHeader, srcBitCount, sx, sy, sw, sh));
  if (hr != S_OK || walk.Empty()) return hr;
  BilinearColumns c = ColumnsOf(walk);
  // A 24-bit source has no alpha to blend by, so compositing comes down to storing the filtered
  // colour, for either destination depth.
  if (srcBitCount == 24) {
    for (std::int32_t k = 0; k < walk.rows(); ++k) BilinearRow24(walk.Row(k), walk.DstRow(k), walk.dstPixelBytes(), c);
    return S_OK;
  }
  if (dstBitCount == 24) {
    for (std::int32_t k = 0; k < walk.rows(); ++k) BilinearCompositeRow32to24(walk.Row(k), walk.DstRow(k), c);
    return S_OK;
  }
  // Both sides are 32-bit from here on.
  const cpu::Level level = cpu::Current();
  BilinearPlan plan;
  if (level != cpu::Level::kScalar && !plan.Build(BilinearPlan::Kind::kComposite, &c)) return E_OUTOFMEMORY;
  const scale::BilinearRowFn row = scale::ScaleKernelsFor(level).bilinearComposite;
  for (std::int32_t k = 0; k < walk.rows(); ++k) {
    const scale::RowSample r = walk.Row(k);
    row(r.row, r.next, walk.DstRow(k), c.count, r.fy, c);
  }
  return S_OK;
}

HRESULT BilinearScaleCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                LONG sh) {
  return TransparentCopy(Request(dstBits, dstHeader, 32, x, y, dw, dh, srcBits, srcHeader, 32, sx, sy, sw, sh), false,
                         0, 0);
}

HRESULT BilinearKeyedScaleCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                     const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                     LONG sh, COLORREF key1, COLORREF key2) {
  return TransparentCopy(Request(dstBits, dstHeader, 32, x, y, dw, dh, srcBits, srcHeader, 32, sx, sy, sw, sh), true,
                         key1, key2);
}

}  // namespace iu
