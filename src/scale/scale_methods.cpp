// The scale methods: new scaled images, scaled composites and scaled copies.
// The handle methods convert their destination and call their Raw twins
// through the interface; the Raw methods convert the source and call one
// primitive. Equal signed extents need no resampling and use the equal-size
// primitives, whatever the mode; otherwise IU_FILTER_POINT samples points and
// IU_FILTER_BILINEAR filters.
#include "scale/scale_methods.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "composite/alpha_composite.h"
#include "dib/layout.h"
#include "scale/bilinear_scale.h"
#include "scale/point_scale.h"
#include "store/dib_image.h"
#include "store/new_image.h"

namespace iu::scale {
namespace {

HRESULT BlendScaled(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                    const DibImage& s, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode) {
  const BITMAPINFOHEADER* srcHeader = &s.info.bmiHeader;
  if (dw == sw && dh == sh) return AlphaCompositeRect(dstBits, dstHeader, x, y, dw, dh, s.bits, srcHeader, sx, sy);
  if (mode == IU_FILTER_POINT)
    return PointScaleCompositeRect(dstBits, dstHeader, x, y, dw, dh, s.bits, srcHeader, sx, sy, sw, sh);
  if (mode == IU_FILTER_BILINEAR)
    return BilinearScaleCompositeRect(dstBits, dstHeader, x, y, dw, dh, s.bits, srcHeader, sx, sy, sw, sh);
  return E_INVALIDARG;
}

// keyed: the filtered copy treats key1 and key2 as transparent.
HRESULT CopyScaled(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                   const DibImage& s, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, bool keyed, COLORREF key1,
                   COLORREF key2) {
  const BITMAPINFOHEADER* srcHeader = &s.info.bmiHeader;
  if (dw == sw && dh == sh) return CopyRect32(dstBits, dstHeader, x, y, dw, dh, s.bits, srcHeader, sx, sy);
  if (mode == IU_FILTER_POINT)
    return PointScaleCopyRect32(dstBits, dstHeader, x, y, dw, dh, s.bits, srcHeader, sx, sy, sw, sh);
  if (mode != IU_FILTER_BILINEAR) return E_INVALIDARG;
  if (keyed)
    return BilinearKeyedScaleCopyRect32(dstBits, dstHeader, x, y, dw, dh, s.bits, srcHeader, sx, sy, sw, sh, key1,
                                        key2);
  return BilinearScaleCopyRect32(dstBits, dstHeader, x, y, dw, dh, s.bits, srcHeader, sx, sy, sw, sh);
}

struct Placement {
  LONG x = 0, y = 0, width = 0, height = 0;
};

// aspect * ratio truncated toward zero; false when it is not a finite value
// that a 32-bit extent can hold.
bool Scaled(LONG aspect, double ratio, LONG* out) {
  const double v = std::trunc(static_cast<double>(aspect) * ratio);
  if (!(v >= static_cast<double>(std::numeric_limits<LONG>::min()) &&
        v <= static_cast<double>(std::numeric_limits<LONG>::max())))
    return false;
  *out = static_cast<LONG>(v);
  return true;
}

// The largest (fit) or smallest (fill) aspectWidth : aspectHeight rectangle
// inside or around width x height; fit centres it, fill puts it at the
// origin. False for a zero aspect or a size out of range.
bool AspectPlacement(LONG width, LONG height, LONG aspectWidth, LONG aspectHeight, bool fill, Placement* p) {
  if (aspectWidth == 0 || aspectHeight == 0) return false;
  const double rw = static_cast<double>(width) / aspectWidth, rh = static_cast<double>(height) / aspectHeight;
  p->width = width, p->height = height;
  if (fill) {
    if (rw > rh && !Scaled(aspectHeight, rw, &p->height)) return false;
    if (rw < rh && !Scaled(aspectWidth, rh, &p->width)) return false;
    return true;
  }
  if (rw > rh && !Scaled(aspectWidth, rh, &p->width)) return false;
  if (rw < rh && !Scaled(aspectHeight, rw, &p->height)) return false;
  // The margins, halved toward zero; 64-bit so that no difference wraps.
  const std::int64_t px = (std::int64_t{width} - p->width) / 2, py = (std::int64_t{height} - p->height) / 2;
  if (px < std::numeric_limits<LONG>::min() || px > std::numeric_limits<LONG>::max() ||
      py < std::numeric_limits<LONG>::min() || py > std::numeric_limits<LONG>::max())
    return false;
  p->x = static_cast<LONG>(px), p->y = static_cast<LONG>(py);
  return true;
}

// True when drawing a sw x sh source at `p` writes every byte of a new
// width x height 32-bit image or fails. The image's rows are width * 4 bytes
// with no padding, and each draw below clips its rectangle to the image and
// writes every pixel it keeps: so a rectangle at the origin that reaches the
// right and far edges, sampling a source with pixels, covers the whole image.
// Widths are compared signed (the equal-size copy takes its width so), the
// heights by their absolute values as every draw counts them.
bool CoversImage(LONG width, LONG height, const Placement& p, LONG sw, LONG sh) {
  return p.x == 0 && p.y == 0 && p.width >= width && Abs64(p.height) >= Abs64(height) && sw != 0 && sh != 0;
}

// Creates a width x height 32-bit image and draws the source at the
// placement; destroys the image and returns null on any failure. The image is
// cleared first (as CreateImage would) unless the draw covers all of it.
DibImage* CreatePlaced(IImageUtility&, const DibImage& s, LONG width, LONG height, const Placement& p, LONG mode,
                       bool keyed, COLORREF key1, COLORREF key2) {
  const BITMAPINFOHEADER* srcHeader = &s.info.bmiHeader;
  const LONG sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  store::NewImage image(store::NewImageRecord(width, height, 32, !CoversImage(width, height, p, sw, sh)));
  if (!image) return nullptr;
  HRESULT hr = E_INVALIDARG;
  if (p.width == sw && p.height == sh)
    hr = CopyRect32(image.bits(), image.header(), p.x, p.y, p.width, p.height, s.bits, srcHeader, 0, 0);
  else if (mode == IU_FILTER_POINT)
    hr = PointScaleCopyRect32(image.bits(), image.header(), p.x, p.y, p.width, p.height, s.bits, srcHeader, 0, 0, sw,
                              sh);
  else if (mode == IU_FILTER_BILINEAR && keyed)
    hr = BilinearKeyedScaleCopyRect32(image.bits(), image.header(), p.x, p.y, p.width, p.height, s.bits, srcHeader, 0,
                                      0, sw, sh, key1, key2);
  else if (mode == IU_FILTER_BILINEAR)
    hr = BilinearScaleCopyRect32(image.bits(), image.header(), p.x, p.y, p.width, p.height, s.bits, srcHeader, 0, 0, sw,
                                 sh);
  if (FAILED(hr)) return nullptr;
  return image.Release();
}

}  // namespace

DibImage* CreateScaledImageKeyed(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG mode, LONG,
                                 COLORREF key1, COLORREF key2) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return nullptr;
  return CreatePlaced(self, *s, width, height, Placement{0, 0, width, height}, mode, true, key1, key2);
}

DibImage* CreateScaledImage(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG mode, LONG) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return nullptr;
  return CreatePlaced(self, *s, width, height, Placement{0, 0, width, height}, mode, false, 0, 0);
}

DibImage* CreateAspectFillImageKeyed(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG aspectWidth,
                                     LONG aspectHeight, LONG mode, LONG, COLORREF key1, COLORREF key2) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return nullptr;
  Placement p;
  if (!AspectPlacement(width, height, aspectWidth, aspectHeight, true, &p)) return nullptr;
  return CreatePlaced(self, *s, width, height, p, mode, true, key1, key2);
}

DibImage* CreateAspectFitImage(IImageUtility& self, DibImage* src, LONG width, LONG height, LONG aspectWidth,
                               LONG aspectHeight, LONG mode, LONG) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return nullptr;
  Placement p;
  if (!AspectPlacement(width, height, aspectWidth, aspectHeight, false, &p)) return nullptr;
  return CreatePlaced(self, *s, width, height, p, mode, false, 0, 0);
}

HRESULT BlendImageScaledEx(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                           LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, LONG ignored1, LONG ignored2) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.BlendImageScaledExRaw(d->bits, &d->info.bmiHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved,
                                    ignored1, ignored2);
}

HRESULT BlendImageScaled(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                         LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.BlendImageScaledRaw(d->bits, &d->info.bmiHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved);
}

HRESULT BlendImageScaledExRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw,
                              LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG, LONG, LONG) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return BlendScaled(dstBits, dstHeader, x, y, dw, dh, *s, sx, sy, sw, sh, mode);
}

HRESULT BlendImageScaledRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw,
                            LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return BlendScaled(dstBits, dstHeader, x, y, dw, dh, *s, sx, sy, sw, sh, mode);
}

HRESULT CopyImageScaledKeyed(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                             LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1,
                             COLORREF key2) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.CopyImageScaledKeyedRaw(d->bits, &d->info.bmiHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved,
                                      key1, key2);
}

HRESULT CopyImageScaled(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                        LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.CopyImageScaledRaw(d->bits, &d->info.bmiHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved);
}

HRESULT CopyImageScaledKeyedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG,
                                COLORREF key1, COLORREF key2) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return CopyScaled(dstBits, dstHeader, x, y, dw, dh, *s, sx, sy, sw, sh, mode, true, key1, key2);
}

HRESULT CopyImageScaledRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw,
                           LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG) {
  const DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return CopyScaled(dstBits, dstHeader, x, y, dw, dh, *s, sx, sy, sw, sh, mode, false, 0, 0);
}

}  // namespace iu::scale
