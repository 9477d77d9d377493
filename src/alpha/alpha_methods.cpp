// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "alpha/alpha_methods.h"

namespace iu::alpha {

HRESULT SoftenKeyEdges(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT SoftenKeyEdgesRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT SetAlpha(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT SetAlphaRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT InvertAlpha(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT InvertAlphaRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

}  // namespace iu::alpha
