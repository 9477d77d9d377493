// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "warp/warp_methods.h"

namespace iu::warp {

DibImage* WarpToNewImageKeyed(IImageUtility&, DibImage*, LONG, LONG, const POINT*, LONG, LONG, LONG, COLORREF,
                              COLORREF) {
  return nullptr;
}

DibImage* WarpToNewImage(IImageUtility&, DibImage*, LONG, LONG, const POINT*, LONG, LONG, LONG) {
  return nullptr;
}

HRESULT WarpImageKeyed(IImageUtility&, DibImage*, const POINT*, LONG, DibImage*, LONG, LONG, LONG, LONG, LONG, LONG,
                       COLORREF, COLORREF) {
  return E_NOTIMPL;
}

HRESULT WarpImageKeyedRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, const POINT*, LONG, DibImage*, LONG, LONG,
                          LONG, LONG, LONG, LONG, COLORREF, COLORREF) {
  return E_NOTIMPL;
}

HRESULT WarpImage(IImageUtility&, DibImage*, const POINT*, LONG, DibImage*, LONG, LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT WarpImageRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, const POINT*, LONG, DibImage*, LONG, LONG, LONG,
                     LONG, LONG, LONG) {
  return E_NOTIMPL;
}

}  // namespace iu::warp
