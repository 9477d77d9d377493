// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "alpha/bounds_methods.h"

namespace iu::alpha {

HRESULT GetContentBounds(IImageBounds&, DibImage*, LONG, LONG, LONG, LONG, COLORREF, LONG, LONG, RECT*) {
  return E_NOTIMPL;
}

HRESULT GetContentBoundsRaw(IImageBounds&, const void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, COLORREF, LONG,
                            LONG, RECT*) {
  return E_NOTIMPL;
}

HRESULT GetAlphaBounds(IImageBounds&, DibImage*, LONG, LONG, LONG, LONG, LONG, LONG, RECT*) {
  return E_NOTIMPL;
}

HRESULT GetAlphaBoundsRaw(IImageBounds&, const void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, LONG, LONG,
                          RECT*) {
  return E_NOTIMPL;
}

HRESULT GetKeyBounds(IImageBounds&, DibImage*, LONG, LONG, LONG, LONG, COLORREF, RECT*) {
  return E_NOTIMPL;
}

HRESULT GetKeyBoundsRaw(IImageBounds&, const void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, COLORREF, RECT*) {
  return E_NOTIMPL;
}

}  // namespace iu::alpha
