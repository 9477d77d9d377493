// Fonts for text layout and glyph drawing.
//
// Windows: real GDI (CreateFontIndirectW with NONANTIALIASED_QUALITY, a
// memory DC, 8-bit top-down DIB sections with a grey palette, TextOutW with
// TA_BASELINE and a transparent background, GetTextMetricsA,
// GetTextExtentPoint32W, GetCharABCWidthsW). Linux: fontconfig picks the font
// file and FreeType computes GDI's metrics and draws the same bi-level pixels.
//
// Glyphs are always bi-level: drawing never touches a system setting.
#ifndef IU_PLATFORM_FONT_H
#define IU_PLATFORM_FONT_H

#include <cstdint>

#include "base/types.h"

namespace iu::platform {

struct Font;
struct GlyphCanvas;

// Opens the font `font` describes, with its lfHeight as given (the caller
// doubles it where it draws at twice the size). Null on failure.
Font* OpenFont(const LOGFONTW& font);
void CloseFont(Font* font);

// The font's text metrics, as GetTextMetricsA reports them.
bool GetFontMetrics(Font* font, TEXTMETRICA* metrics);
// Characters are Unicode code points; a surrogate code point (a lone
// surrogate of the text) is measured and drawn as the font's default glyph.
// A character the font lacks comes from the best installed font that has it
// (on the same baseline, at the size the same height gives that font); the
// font's text metrics stay its own.

// Cell width and height of one character, as GetTextExtentPoint32W reports.
bool GetCharExtent(Font* font, char32_t code, SIZE* extent);
// ABC widths of one character, as GetCharABCWidthsW reports.
bool GetCharAbcWidths(Font* font, char32_t code, ABC* abc);

// An 8-bit top-down surface of width x height pixels (rows `stride` bytes
// apart, stride a multiple of 4) that `font` draws into. Its pixels are not
// initialised. Null on failure.
GlyphCanvas* CreateGlyphCanvas(Font* font, int width, int height);
void DestroyGlyphCanvas(GlyphCanvas* canvas);
std::uint8_t* CanvasPixels(GlyphCanvas* canvas);
int CanvasStride(const GlyphCanvas* canvas);

// Draws one character with ink value 0 (nothing else changes), its origin at
// column x on the baseline row y, clipped to the canvas.
bool DrawCharOnCanvas(GlyphCanvas* canvas, char32_t code, int x, int baselineY);

}  // namespace iu::platform

#endif  // IU_PLATFORM_FONT_H
