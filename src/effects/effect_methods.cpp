// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "effects/effect_methods.h"

namespace iu::effects {

DibImage* ApplyImageEffect(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, LONG, LONG) {
  return nullptr;
}

HRESULT FillShapeAlphaRange(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, COLORREF, LONG,
                            COLORREF, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT FillShapeAlphaRangeRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                               LONG, COLORREF, LONG, COLORREF, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT FillShape(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, COLORREF, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT FillShapeRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG,
                     COLORREF, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT FillRect(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, COLORREF, LONG) {
  return E_NOTIMPL;
}

HRESULT FillRectRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, COLORREF, LONG) {
  return E_NOTIMPL;
}

HRESULT CompositeOver(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT CompositeOverRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                         LONG) {
  return E_NOTIMPL;
}

}  // namespace iu::effects
