// Fills, the over composite and the image effects. Handle forms call their
// raw forms through the interface; raw forms convert the source handle and
// dispatch on the destination depth.
#include "effects/effect_methods.h"

#include "effects/fill.h"
#include "effects/image_effects.h"
#include "effects/over.h"
#include "store/dib_image.h"

namespace iu::effects {

// The meaning of p1 to p5 depends on the effect: the drop shadow uses all five, the bevel the
// first three and the blurred silhouette the first two. Slots an effect does not use are ignored,
// so a stray value there changes nothing. An effect number without a case gives null, and the
// image is not touched.
DibImage* ApplyImageEffect(IImageUtility& self, DibImage* image, LONG effect, LONG p1, LONG p2, LONG p3, LONG p4,
                           LONG p5) {
  switch (effect) {
    case IU_EFFECT_DROP_SHADOW:
      // Colours travel in LONG slots and are cast back to the unsigned COLORREF with their bits
      // unchanged: a p3 of -1 arrives as 0xFFFFFFFF.
      return MakeDropShadow(self, image, p1, p2, static_cast<COLORREF>(p3), static_cast<COLORREF>(p4), p5);
    case IU_EFFECT_BEVEL:
      return MakeBevel(self, image, p1, p2, p3);
    case IU_EFFECT_BLURRED_SILHOUETTE:
      return MakeBlurredSilhouette(self, image, p1, static_cast<COLORREF>(p2));
    default:
      return nullptr;
  }
}

// Only the destination is resolved here; src goes on as a handle because the raw form looks it up
// itself. The bits and header passed on point into the destination's record, so that record must
// stay alive until the call returns.
HRESULT FillShapeAlphaRange(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                            LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key, LONG low, LONG high) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.FillShapeAlphaRangeRaw(d->bits, &d->info.bmiHeader, x, y, width, height, src, sx, sy, color, alpha, key,
                                     low, high);
}

HRESULT FillShapeAlphaRangeRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                               LONG width, LONG height, DibImage* src, LONG sx, LONG sy, COLORREF color, LONG alpha,
                               COLORREF key, LONG low, LONG high) {
  DibImage* s = store::RecordOf(src);
  // The header must be known to be non-null before the switch reads its bit count.
  if (!s || !dstBits || !dstHeader) return E_INVALIDARG;
  switch (dstHeader->biBitCount) {
    case 32:
      return FillShapeAlphaRange32(dstBits, dstHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy, color,
                                   alpha, key, low, high);
    case 24:
      return FillShapeAlphaRange24(dstBits, dstHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy, color,
                                   alpha, key, low, high);
    // A destination of another depth, such as 8 or 16 bits, is refused before a pixel is written.
    default:
      return E_INVALIDARG;
  }
}

HRESULT FillShape(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                  LONG sy, COLORREF color, LONG alpha, COLORREF key) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  // Going through self rather than calling the function below directly lets the interface's own
  // implementation of the raw form run.
  return self.FillShapeRaw(d->bits, &d->info.bmiHeader, x, y, width, height, src, sx, sy, color, alpha, key);
}

HRESULT FillShapeRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                     LONG height, DibImage* src, LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key) {
  DibImage* s = store::RecordOf(src);
  if (!s || !dstBits || !dstHeader) return E_INVALIDARG;
  // The source's depth is not examined here; its header goes along with its bits to the chosen
  // routine.
  switch (dstHeader->biBitCount) {
    case 32:
      return FillShape32(dstBits, dstHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy, color, alpha,
                         key);
    case 24:
      return FillShape24(dstBits, dstHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy, color, alpha,
                         key);
    default:
      return E_INVALIDARG;
  }
}

HRESULT FillRect(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF color,
                 LONG alpha) {
  DibImage* d = store::RecordOf(image);
  if (!d) return E_INVALIDARG;
  return self.FillRectRaw(d->bits, &d->info.bmiHeader, x, y, width, height, color, alpha);
}

// A fill reads no source image, so there is no handle to resolve and the two pointers are the only
// things to check before the depth.
HRESULT FillRectRaw(IImageUtility&, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                    COLORREF color, LONG alpha) {
  if (!bits || !header) return E_INVALIDARG;
  switch (header->biBitCount) {
    case 32:
      return FillRect32(bits, header, x, y, width, height, color, alpha);
    case 24:
      return FillRect24(bits, header, x, y, width, height, color, alpha);
    default:
      return E_INVALIDARG;
  }
}

HRESULT CompositeOver(IImageUtility& self, DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                      LONG sx, LONG sy) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.CompositeOverRaw(d->bits, &d->info.bmiHeader, x, y, width, height, src, sx, sy);
}

HRESULT CompositeOverRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                         LONG height, DibImage* src, LONG sx, LONG sy) {
  DibImage* s = store::RecordOf(src);
  if (!s) return E_INVALIDARG;
  // There is a single routine here, so no switch on depth: the destination pointers go on as
  // given, and the routine's result is returned unchanged.
  return CompositeOverRect32(dstBits, dstHeader, x, y, width, height, s->bits, &s->info.bmiHeader, sx, sy);
}

}  // namespace iu::effects
