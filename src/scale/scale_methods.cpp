// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "scale/scale_methods.h"

namespace iu::scale {

DibImage* CreateScaledImageKeyed(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, COLORREF, COLORREF) {
  return nullptr;
}

DibImage* CreateScaledImage(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG) {
  return nullptr;
}

DibImage* CreateAspectFillImageKeyed(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, LONG, LONG, COLORREF,
                                     COLORREF) {
  return nullptr;
}

DibImage* CreateAspectFitImage(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, LONG, LONG) {
  return nullptr;
}

HRESULT BlendImageScaledEx(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, LONG, LONG, LONG,
                           LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT BlendImageScaled(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, LONG, LONG, LONG,
                         LONG) {
  return E_NOTIMPL;
}

HRESULT BlendImageScaledExRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                              LONG, LONG, LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT BlendImageScaledRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                            LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT CopyImageScaledKeyed(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, LONG, LONG, LONG,
                             LONG, COLORREF, COLORREF) {
  return E_NOTIMPL;
}

HRESULT CopyImageScaled(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, DibImage*, LONG, LONG, LONG, LONG, LONG,
                        LONG) {
  return E_NOTIMPL;
}

HRESULT CopyImageScaledKeyedRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                                LONG, LONG, LONG, LONG, LONG, COLORREF, COLORREF) {
  return E_NOTIMPL;
}

HRESULT CopyImageScaledRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, DibImage*, LONG,
                           LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

}  // namespace iu::scale
