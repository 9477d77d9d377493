// MeasureText and CreateTextImage: lay the text out, and for an image build
// the atlases and draw every character that fits.
#include "text/text_methods.h"

#include <algorithm>
#include <memory>

#include "store/dib_image.h"
#include "store/new_image.h"
#include "text/atlas.h"
#include "text/layout.h"
#include "text/rasterizer.h"
#include "text/text_image.h"

namespace iu::text {
namespace {

// 1.0 in the rasteriser's 16.16 scale; with angle 0 it draws every cell upright at its laid-out
// size.
constexpr LONG kUnitScale = 65536;

}  // namespace

// Returns null for a missing text or font, when no character fits, or when the image or its
// atlases can't be made. On success the caller takes over the image.
DibImage* CreateTextImageWith(const FontSource& fonts, IImageUtility& self, LONG maxWidth, LONG maxHeight,
                              const WCHAR* text, COLORREF textColor, COLORREF shadowColor, LONG shadow,
                              const LOGFONTW* font, LONG lineSpacing, LONG alignment, LONG shadowStrength) {
  if (!text || !font) return nullptr;
  TextRequest request = MakeTextRequest(maxWidth, maxHeight, textColor, shadow, *font, lineSpacing, alignment, fonts);
  // Layout writes the placements here, and both the atlas build and the drawing loop read them, so
  // it must outlive them.
  auto storage = std::make_unique<LayoutStorage>();
  const TextLayout layout = LayoutText(request, text, *storage);
  const int fit = layout.fit;
  if (fit == 0) return nullptr;

  const LONG width = shadow ? GrowForShadow(layout.width) : layout.width;
  const LONG height = shadow ? GrowForShadow(layout.height) : layout.height;
  // A block that is not at least one pixel each way (negative line spacing
  // can make it so) has nothing to draw into.
  if (width < 1 || height < 1) return nullptr;
  // The wrapper holds the new image through the early returns below; only Release() at the end
  // hands it out.
  store::NewImage image(self, self.CreateImage(width, height, 32));
  if (!image) return nullptr;
  DibImage* record = store::RecordOf(image.get());
  // The rasteriser addresses a bottom-up target, so a top-down image (negative biHeight) is
  // refused.
  if (!record || !record->bits || record->info.bmiHeader.biHeight < 1) return nullptr;

  const std::unique_ptr<TextDrawingContext> drawing =
      PrepareTextDrawing(request, storage->placements, fit, static_cast<std::uint8_t*>(record->bits),
                         record->info.bmiHeader.biWidth, record->info.bmiHeader.biHeight);
  if (!drawing) return nullptr;
  // Needed once, after the atlases are built and before the first DrawGlyph reads them.
  FlipAtlasCells(*drawing);
  // k selects both the placement and the context's entry for it, so the two must keep the same
  // order. Each call draws shadow then glyph, so a later character's shadow can fall on an earlier
  // glyph.
  for (int k = 0; k < fit; ++k) {
    const GlyphPlacement& p = storage->placements[k];
    DrawGlyph(*drawing, p.x, p.y, k, textColor, shadowColor, shadowStrength, shadow, kUnitScale, kUnitScale, 0);
  }
  return image.Release();
}

// The size covers every character that fits, while records and count stop at maxGlyphs: with 10
// fitting and maxGlyphs 4, four records are written, *count is 4 and *size spans all 10. The cap
// applies to *count even when glyphs is null.
HRESULT MeasureTextWith(const FontSource& fonts, LONG maxWidth, LONG maxHeight, const WCHAR* text, COLORREF textColor,
                        LONG shadow, const LOGFONTW* font, LONG lineSpacing, LONG alignment, SIZE* size,
                        GlyphInfo* glyphs, LONG maxGlyphs, LONG* count) {
  // Checked before any output is written, so a failed call leaves size, glyphs and count
  // untouched.
  if (!size || !text || !font) return E_INVALIDARG;
  TextRequest request = MakeTextRequest(maxWidth, maxHeight, textColor, shadow, *font, lineSpacing, alignment, fonts);
  auto storage = std::make_unique<LayoutStorage>();
  const TextLayout layout = LayoutText(request, text, *storage);
  const int fit = layout.fit;
  // A negative capacity reports no records rather than a negative count.
  const int n = std::max(0, std::min<int>(fit, maxGlyphs));
  if (glyphs) {
    for (int k = 0; k < n; ++k) {
      const GlyphPlacement& p = storage->placements[k];
      GlyphInfo& g = glyphs[k];
      g.code = p.code;
      g.line = p.line;  // the two bytes after it stay as the caller had them
      g.x = p.x;
      g.y = p.y;
      g.width = p.width;
      g.height = p.height;
      g.x2 = p.x;
      g.y2 = p.y;
      g.reserved = 0;
    }
  }
  if (count) *count = n;
  // Nothing fitting is still S_OK, and no shadow room is added to the empty size.
  if (fit == 0) {
    *size = SIZE{0, 0};
  } else {
    // Must stay the same rule as in CreateTextImageWith, or the measured size would differ from
    // the image's.
    size->cx = shadow ? GrowForShadow(layout.width) : layout.width;
    size->cy = shadow ? GrowForShadow(layout.height) : layout.height;
  }
  return S_OK;
}

// The unnamed LONG is the reserved argument and is ignored.
DibImage* CreateTextImage(IImageUtility& self, LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG,
                          COLORREF textColor, COLORREF shadowColor, LONG shadow, const LOGFONTW* font, LONG lineSpacing,
                          LONG alignment, LONG shadowStrength) {
  return CreateTextImageWith(PlatformFonts(), self, maxWidth, maxHeight, text, textColor, shadowColor, shadow, font,
                             lineSpacing, alignment, shadowStrength);
}

// Measuring creates no image, so the interface and the shadow colour go unused; only whether
// shadow is nonzero affects the final growth.
HRESULT MeasureText(IImageUtility&, LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG, COLORREF textColor,
                    COLORREF, LONG shadow, const LOGFONTW* font, LONG lineSpacing, LONG alignment, SIZE* size,
                    GlyphInfo* glyphs, LONG maxGlyphs, LONG* count) {
  return MeasureTextWith(PlatformFonts(), maxWidth, maxHeight, text, textColor, shadow, font, lineSpacing, alignment,
                         size, glyphs, maxGlyphs, count);
}

}  // namespace iu::text
