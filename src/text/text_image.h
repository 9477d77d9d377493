// The two text methods over any font engine: the interface methods pass the
// platform's; tests and benchmarks pass their own.
#ifndef IU_TEXT_TEXT_IMAGE_H
#define IU_TEXT_TEXT_IMAGE_H

#include "base/types.h"
#include "text/font_source.h"

namespace iu::text {

DibImage* CreateTextImageWith(const FontSource& fonts, IImageUtility& self, LONG maxWidth, LONG maxHeight,
                              const WCHAR* text, COLORREF textColor, COLORREF shadowColor, LONG shadow,
                              const LOGFONTW* font, LONG lineSpacing, LONG alignment, LONG shadowStrength);

HRESULT MeasureTextWith(const FontSource& fonts, LONG maxWidth, LONG maxHeight, const WCHAR* text, COLORREF textColor,
                        LONG shadow, const LOGFONTW* font, LONG lineSpacing, LONG alignment, SIZE* size,
                        GlyphInfo* glyphs, LONG maxGlyphs, LONG* count);

}  // namespace iu::text

#endif  // IU_TEXT_TEXT_IMAGE_H
