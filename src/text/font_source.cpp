/*
 * Fills the engine table with the platform's font functions, and opens double-height fonts through
 * whichever table the caller passes.
 */
#include "text/font_source.h"

#include <cstdint>

namespace iu::text {

const FontSource& PlatformFonts() {
  // Entries are positional, so their order must follow FontSource's members.
  static constexpr FontSource kPlatform{
      platform::OpenFont,         platform::CloseFont,         platform::GetFontMetrics,     platform::GetCharExtent,
      platform::GetCharAbcWidths, platform::CreateGlyphCanvas, platform::DestroyGlyphCanvas, platform::CanvasPixels,
      platform::CanvasStride,     platform::DrawCharOnCanvas};
  return kPlatform;
}

platform::Font* OpenDoubledFont(const FontSource& fonts, const LOGFONTW& font) {
  // Widened before doubling: a height of -1200000000 gives -2400000000, below INT32_MIN, and
  // returns null without calling the engine.
  const std::int64_t doubled = std::int64_t{font.lfHeight} * 2;
  if (doubled < INT32_MIN || doubled > INT32_MAX) return nullptr;
  LOGFONTW copy = font;
  copy.lfHeight = static_cast<LONG>(doubled);
  return fonts.openFont(copy);
}

}  // namespace iu::text
