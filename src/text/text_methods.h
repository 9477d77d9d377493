// Text measurement and text images.
//
// Each function is one interface method: `self` is the interface it was called
// through, so that a method can call other methods the same way a host does.
// The list below declares them and makes the object's forwarders
// (base/method_list.h).
#ifndef IU_TEXT_TEXT_METHODS_H
#define IU_TEXT_TEXT_METHODS_H

#include "base/method_list.h"
#include "base/types.h"

// clang-format off
#define IU_TEXT_METHODS(X)                                                                                             \
  X(text, IImageUtility, DibImage*, CreateTextImage,                                                                   \
    (LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved, COLORREF textColor, COLORREF shadowColor,        \
     LONG shadow, const LOGFONTW* font, LONG lineSpacing, LONG alignment, LONG shadowStrength),                        \
    (maxWidth, maxHeight, text, reserved, textColor, shadowColor, shadow, font, lineSpacing, alignment,                \
     shadowStrength))                                                                                                  \
  X(text, IImageUtility, HRESULT, MeasureText,                                                                         \
    (LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved, COLORREF textColor, COLORREF shadowColor,        \
     LONG shadow, const LOGFONTW* font, LONG lineSpacing, LONG alignment, SIZE* size, GlyphInfo* glyphs,               \
     LONG maxGlyphs, LONG* count),                                                                                     \
    (maxWidth, maxHeight, text, reserved, textColor, shadowColor, shadow, font, lineSpacing, alignment, size, glyphs,  \
     maxGlyphs, count))
// clang-format on

namespace iu::text {

IU_TEXT_METHODS(IU_DECLARE_METHOD)

}  // namespace iu::text

#endif  // IU_TEXT_TEXT_METHODS_H
