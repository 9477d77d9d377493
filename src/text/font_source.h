// The font engine that layout and glyph drawing use.
//
// Production code uses the platform's fonts (platform/font.h); tests and
// benchmarks substitute engines of their own through the same table, so that
// layout, atlases and drawing can be checked against fonts whose every metric
// and pixel is known.
#ifndef IU_TEXT_FONT_SOURCE_H
#define IU_TEXT_FONT_SOURCE_H

#include <cstdint>

#include "base/types.h"
#include "platform/font.h"

namespace iu::text {

struct FontSource {
  platform::Font* (*openFont)(const LOGFONTW& font);
  void (*closeFont)(platform::Font* font);
  bool (*metrics)(platform::Font* font, TEXTMETRICA* metrics);
  bool (*extent)(platform::Font* font, char32_t code, SIZE* extent);
  bool (*abcWidths)(platform::Font* font, char32_t code, ABC* abc);
  platform::GlyphCanvas* (*createCanvas)(platform::Font* font, int width, int height);
  void (*destroyCanvas)(platform::GlyphCanvas* canvas);
  std::uint8_t* (*canvasPixels)(platform::GlyphCanvas* canvas);
  int (*canvasStride)(const platform::GlyphCanvas* canvas);
  bool (*drawChar)(platform::GlyphCanvas* canvas, char32_t code, int x, int baselineY);
};

// The platform's font engine.
const FontSource& PlatformFonts();

// Opens `font` at twice its lfHeight (the size every measurement and glyph
// mask is made at). Null when the doubled height does not fit 32 bits or the
// engine cannot open the font. The caller's LOGFONTW is not changed.
platform::Font* OpenDoubledFont(const FontSource& fonts, const LOGFONTW& font);

// Closes a font when it goes out of scope.
class FontHolder {
 public:
  FontHolder(const FontSource& fonts, platform::Font* font) : fonts_(fonts), font_(font) {}
  ~FontHolder() {
    if (font_) fonts_.closeFont(font_);
  }
  FontHolder(const FontHolder&) = delete;
  FontHolder& operator=(const FontHolder&) = delete;
  platform::Font* get() const { return font_; }
  explicit operator bool() const { return font_ != nullptr; }

 private:
  const FontSource& fonts_;
  platform::Font* font_;
};

// Destroys a canvas when it goes out of scope.
class CanvasHolder {
 public:
  CanvasHolder(const FontSource& fonts, platform::GlyphCanvas* canvas) : fonts_(fonts), canvas_(canvas) {}
  ~CanvasHolder() {
    if (canvas_) fonts_.destroyCanvas(canvas_);
  }
  CanvasHolder(const CanvasHolder&) = delete;
  CanvasHolder& operator=(const CanvasHolder&) = delete;
  platform::GlyphCanvas* get() const { return canvas_; }
  explicit operator bool() const { return canvas_ != nullptr; }

 private:
  const FontSource& fonts_;
  platform::GlyphCanvas* canvas_;
};

}  // namespace iu::text

#endif  // IU_TEXT_FONT_SOURCE_H
