// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "composite/composite_methods.h"

namespace iu::composite {

HRESULT BlendImage(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT BlendImageRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG) {
  return E_NOTIMPL;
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

HRESULT CopyImageRect(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT CopyImageRectRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                         LONG) {
  return E_NOTIMPL;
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
