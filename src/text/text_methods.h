// Text measurement and text images.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
#ifndef IU_TEXT_TEXT_METHODS_H
#define IU_TEXT_TEXT_METHODS_H

#include "base/types.h"

namespace iu::text {

DibImage* CreateTextImage(IImageUtility& self, LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved,
                          COLORREF textColor, COLORREF shadowColor, LONG shadow, const LOGFONTW* font, LONG lineSpacing,
                          LONG alignment, LONG shadowStrength);
HRESULT MeasureText(IImageUtility& self, LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved,
                    COLORREF textColor, COLORREF shadowColor, LONG shadow, const LOGFONTW* font, LONG lineSpacing,
                    LONG alignment, SIZE* size, GlyphInfo* glyphs, LONG maxGlyphs, LONG* count);

}  // namespace iu::text

#endif  // IU_TEXT_TEXT_METHODS_H
