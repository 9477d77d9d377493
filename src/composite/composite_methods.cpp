// Rectangle copy, alpha composite, colour-keyed and masked composites. The
// handle methods convert their destination and call their Raw twins through
// the interface; the Raw methods convert the source (then the mask) and call
// one primitive. A null handle gives E_INVALIDARG before any pixel is touched;
// raw destination pointers are passed through for the primitive to check.
#include "composite/composite_methods.h"

#include "composite/alpha_composite.h"
#include "composite/keyed.h"
#include "composite/masked.h"
#include "store/dib_image.h"

namespace iu::composite {
namespace {

// Points into the record itself, so the header is valid only as long as the record is. There is no
// null test here: callers check the result of RecordOf first.
const BITMAPINFOHEADER* HeaderOf(const DibImage* record) {
  return &record->info.bmiHeader;
}

}  // namespace

// Only the destination is resolved here. The source goes on as a handle and is checked by the Raw
// method, so a bad source gives the same E_INVALIDARG, one call later.
HRESULT BlendImage(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                   LONG sy) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  // Calling through `self` and not the function below means that an interface object with its own
  // BlendImageRaw has it used for the handle form too.
  return self.BlendImageRaw(d->bits, HeaderOf(d), x, y, width, height, src, sx, sy);
}

// The interface parameter has no name because the work ends in a primitive and no other method is
// called. Either image may be 24-bit or 32-bit, as AlphaCompositeRect picks its variant from the
// headers.
HRESULT BlendImageRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                      LONG height, DibImage* src, LONG sx, LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return AlphaCompositeRect(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy);
}

// Source and mask both stay handles at this level. The single offset sx, sy is passed on for the
// two of them; there is no separate mask offset.
HRESULT BlendImageMasked(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                         DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.BlendImageMaskedRaw(d->bits, HeaderOf(d), x, y, width, height, src, mask, sx, sy, key);
}

// The colour key goes through unchanged; how it is matched against pixels is up to
// KeyedCompositeRect, reached by way of the Raw method.
HRESULT BlendImageKeyed(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                        LONG sx, LONG sy, COLORREF key) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.BlendImageKeyedRaw(d->bits, HeaderOf(d), x, y, width, height, src, sx, sy, key);
}

// Both handles must resolve before the primitive runs, so a missing mask is an error and does not
// fall back to an unmasked composite. Callers without a mask use the keyed method.
HRESULT BlendImageMaskedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                            LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  return MaskedCompositeRect(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m), sx,
                             sy, key);
}

// Differs from the masked form in having no third image to resolve. The result of the primitive is
// returned as it is, so its argument errors reach the host unchanged.
HRESULT BlendImageKeyedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                           LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return KeyedCompositeRect(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy, key);
}

// Takes the same arguments as BlendImage, in the same order, so a swapped call still compiles; the
// difference is that this path ends in a plain copy with no blending.
HRESULT CopyImageRect(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                      LONG sx, LONG sy) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.CopyImageRectRaw(d->bits, HeaderOf(d), x, y, width, height, src, sx, sy);
}

// CopyRect32 demands 32 bits on both sides, so a 24-bit image that BlendImageRaw accepts gives an
// error here.
HRESULT CopyImageRectRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                         LONG height, DibImage* src, LONG sx, LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return CopyRect32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy);
}

// The extra `alpha` is handed on exactly as the host gave it, with no range check at this level or
// in the Raw method.
HRESULT BlendImageMaskedAlpha(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                              DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key, LONG alpha) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.BlendImageMaskedAlphaRaw(d->bits, HeaderOf(d), x, y, width, height, src, mask, sx, sy, key, alpha);
}

// Keep `key` before `alpha` when editing the call below: both are integers, so swapping them would
// compile silently and change the result.
HRESULT BlendImageKeyedAlpha(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                             LONG sx, LONG sy, COLORREF key, LONG alpha) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.BlendImageKeyedAlphaRaw(d->bits, HeaderOf(d), x, y, width, height, src, sx, sy, key, alpha);
}

// Has the same parameter list as BlendImageMasked but goes to a different Raw method, and from
// there to MaskedCopyRect32.
HRESULT CopyImageMasked(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                        DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.CopyImageMaskedRaw(d->bits, HeaderOf(d), x, y, width, height, src, mask, sx, sy, key);
}

// As in the other handle methods, the destination's pixels and header come from one record, so
// they describe the same image; a Raw caller has to ensure that itself.
HRESULT CopyImageKeyed(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                       LONG sx, LONG sy, COLORREF key) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.CopyImageKeyedRaw(d->bits, HeaderOf(d), x, y, width, height, src, sx, sy, key);
}

// Ends in the 32to32 primitive, not in the MaskedCompositeRect that the form without `alpha` uses.
// Passing 255 here therefore runs different code from calling BlendImageMaskedRaw.
HRESULT BlendImageMaskedAlphaRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                 LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key,
                                 LONG alpha) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  // Argument order matters: source pixels and header come before mask pixels and header, and the
  // two pairs have the same types, so the compiler would not notice an exchange.
  return MaskedCompositeRect32to32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m),
                                   sx, sy, key, alpha);
}

// The keyed counterpart of the method above, also bound to a 32to32 primitive of its own, so a
// change to KeyedCompositeRect does not carry over to it.
HRESULT BlendImageKeyedAlphaRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key, LONG alpha) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return KeyedCompositeRect32to32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy, key, alpha);
}

// The source is resolved before the mask, but both failures return the same code, so a host cannot
// tell from the result which handle was bad.
HRESULT CopyImageMaskedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                           LONG height, DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  DibImage* m = store::RecordOf(mask);
  if (!m) return E_INVALIDARG;
  return MaskedCopyRect32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), m->bits, HeaderOf(m), sx, sy,
                          key);
}

// The key is the only selector here: there is neither a mask nor an overall alpha to pass on.
HRESULT CopyImageKeyedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                          LONG height, DibImage* src, LONG sx, LONG sy, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  return KeyedCopyRect32(dstBits, dstHeader, x, y, width, height, s->bits, HeaderOf(s), sx, sy, key);
}

}  // namespace iu::composite
