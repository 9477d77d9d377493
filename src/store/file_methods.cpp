// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "store/file_methods.h"

namespace iu::store {

DibImage* LoadImageFile(IImageUtility&, const WCHAR*, LONG) {
  return nullptr;
}

HRESULT SaveImageFile(IImageUtility&, const WCHAR*, DibImage*, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT SaveAlphaMaskFile(IImageUtility&, const WCHAR*, DibImage*, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT GetImageFileInfo(IImageUtility&, const WCHAR*, BITMAPINFO*) {
  return E_NOTIMPL;
}

}  // namespace iu::store
