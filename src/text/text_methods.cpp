// Not built yet: every method reports E_NOTIMPL (or a null handle).
#include "text/text_methods.h"

namespace iu::text {

DibImage* CreateTextImage(IImageUtility&, LONG, LONG, const WCHAR*, LONG, COLORREF, COLORREF, LONG, const LOGFONTW*,
                          LONG, LONG, LONG) {
  return nullptr;
}

HRESULT MeasureText(IImageUtility&, LONG, LONG, const WCHAR*, LONG, COLORREF, COLORREF, LONG, const LOGFONTW*, LONG,
                    LONG, SIZE*, GlyphInfo*, LONG, LONG*) {
  return E_NOTIMPL;
}

}  // namespace iu::text
