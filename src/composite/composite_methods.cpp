// Rectangle copy, alpha composite, colour-keyed and masked composites.
// Methods convert the source handle first, then the destination handle.
#include "composite/composite_methods.h"

#include "composite/alpha_composite.h"
#include "store/dib_image.h"

namespace iu::composite {

HRESULT BlendImage(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                   LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return AlphaCompositeRect(d->bits, &d->info.bmiHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy);
}

HRESULT BlendImageRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                      LONG height, DibImage* src, LONG sx, LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return AlphaCompositeRect(dstBits, dstHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy);
}

HRESULT BlendImageMasked(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, DibImage*, LONG, LONG,
                         COLORREF) {
  return E_NOTIMPL;
}

HRESULT BlendImageKeyed(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT BlendImageMaskedRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*,
                            DibImage*, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT BlendImageKeyedRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                           LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT CopyImageRect(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                      LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return CopyRect32(d->bits, &d->info.bmiHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy);
}

HRESULT CopyImageRectRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                         LONG height, DibImage* src, LONG sx, LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return CopyRect32(dstBits, dstHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy);
}

HRESULT BlendImageMaskedAlpha(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, DibImage*, LONG, LONG,
                              COLORREF, LONG) {
  return E_NOTIMPL;
}

HRESULT BlendImageKeyedAlpha(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, COLORREF, LONG) {
  return E_NOTIMPL;
}

HRESULT CopyImageMasked(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, DibImage*, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT CopyImageKeyed(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT BlendImageMaskedAlphaRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*,
                                 DibImage*, LONG, LONG, COLORREF, LONG) {
  return E_NOTIMPL;
}

HRESULT BlendImageKeyedAlphaRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                                LONG, COLORREF, LONG) {
  return E_NOTIMPL;
}

HRESULT CopyImageMaskedRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, DibImage*,
                           LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT CopyImageKeyedRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG,
                          COLORREF) {
  return E_NOTIMPL;
}

}  // namespace iu::composite
