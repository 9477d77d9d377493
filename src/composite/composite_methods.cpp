// Rectangle copy, alpha composite, colour-keyed and masked composites.
// Methods convert their handles in the order source, mask, destination; a
// null handle gives E_INVALIDARG before any pixel is touched. Raw destination
// pointers are passed through for the primitive to check.
#include "composite/composite_methods.h"

#include "composite/alpha_composite.h"
#include "composite/keyed.h"
#include "composite/masked.h"
#include "store/dib_image.h"

namespace iu::composite {
namespace {

const BITMAPINFOHEADER* HeaderOf(const DibImage* record) {
  return &record->info.bmiHeader;
}

}  // namespace

HRESULT BlendImage(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                   LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return AlphaCompositeRect(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), sx, sy);
}

HRESULT BlendImageRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                      LONG height, DibImage* src, LONG sx, LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return AlphaCompositeRect(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy);
}

HRESULT BlendImageMasked(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                         DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return MaskedCompositeRect(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m), sx,
                             sy, key);
}

HRESULT BlendImageKeyed(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                        LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return KeyedCompositeRect(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), sx, sy, key);
}

HRESULT BlendImageMaskedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                            LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  return MaskedCompositeRect(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m), sx,
                             sy, key);
}

HRESULT BlendImageKeyedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                           LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return KeyedCompositeRect(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy, key);
}

HRESULT CopyImageRect(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                      LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return CopyRect32(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), sx, sy);
}

HRESULT CopyImageRectRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                         LONG height, DibImage* src, LONG sx, LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return CopyRect32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy);
}

HRESULT BlendImageMaskedAlpha(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                              DibImage* mask, LONG sx, LONG sy, COLORREF key, LONG alpha) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return MaskedCompositeRect32to32(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), m->bits,
                                   HeaderOf(m), sx, sy, key, alpha);
}

HRESULT BlendImageKeyedAlpha(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                             LONG sx, LONG sy, COLORREF key, LONG alpha) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return KeyedCompositeRect32to32(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), sx, sy, key, alpha);
}

HRESULT CopyImageMasked(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                        DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return MaskedCopyRect32(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m), sx, sy,
                          key);
}

HRESULT CopyImageKeyed(IImageUtility&, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                       LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return KeyedCopyRect32(d->bits, HeaderOf(d), x, y, width, height, s->bits, HeaderOf(s), sx, sy, key);
}

HRESULT BlendImageMaskedAlphaRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                 LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key,
                                 LONG alpha) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  return MaskedCompositeRect32to32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m),
                                   sx, sy, key, alpha);
}

HRESULT BlendImageKeyedAlphaRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key, LONG alpha) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return KeyedCompositeRect32to32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy, key, alpha);
}

HRESULT CopyImageMaskedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                           LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  return MaskedCopyRect32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m), sx, sy,
                          key);
}

HRESULT CopyImageKeyedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                          LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return KeyedCopyRect32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy, key);
}

}  // namespace iu::composite
