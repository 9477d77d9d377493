// Text layout: places the characters of a UTF-16 string in a box, line by
// line, with the font a host describes.
//
// Every measurement is made with the font at twice the requested height and
// halved, so that layout agrees with the glyph masks, which are drawn at the
// doubled size and reduced by two when drawn.
#ifndef IU_TEXT_LAYOUT_H
#define IU_TEXT_LAYOUT_H

#include <cstdint>

#include "base/types.h"
#include "text/font_source.h"
#include "text/shadow.h"

namespace iu::text {

// Limits of one layout: characters placed and lines recorded.
inline constexpr int kMaxPlacements = 1024;
inline constexpr int kMaxLines = 1024;

// What both text methods fill from their arguments.
struct TextRequest {
  LOGFONTW font{};
  COLORREF textColor = 0;
  LONG lineSpacing = 100;               // distance between baselines, percent of the font height
  LONG alignment = IU_TEXT_ALIGN_LEFT;  // IU_TEXT_ALIGN_* flags; right wins over centre
  LONG shadow = 0;                      // non-zero: soft shadow and its box allowance
  LONG maxWidth = 0;                    // the box
  LONG maxHeight = 0;
  const FontSource* fonts = &PlatformFonts();
};

// One placed character, in text order.
struct GlyphPlacement {
  std::uint16_t code;   // UTF-16 code unit
  std::uint16_t line;   // index among the lines that received a width
  std::int32_t x;       // left edge from the block's left, alignment included
  std::int32_t y;       // baseline from the block's top
  std::int32_t width;   // advance
  std::int32_t height;  // cell height, as measured
};
static_assert(sizeof(GlyphPlacement) == 20);

// The working storage of one layout; each call owns its own.
struct LayoutStorage {
  GlyphPlacement placements[kMaxPlacements];
  std::int32_t lineWidths[kMaxLines];
  std::int32_t lineOffsets[kMaxLines];
};

// The box allowance a shadow needs: the box shrinks by its ShadowReach before
// layout and the block grows by its own afterwards (the grown size saturates
// at the int32 maximum).
constexpr LONG ShrinkForShadow(LONG value) {
  return static_cast<LONG>(value - ShadowReach(value));
}
constexpr LONG GrowForShadow(LONG value) {
  const std::int64_t grown = std::int64_t{value} + ShadowReach(value);
  return grown > INT32_MAX ? INT32_MAX : static_cast<LONG>(grown);
}

// Fills a request from the arguments the text methods share: the box is raised
// to at least 1 x 1 and, with a shadow, shrunk by the allowance.
TextRequest MakeTextRequest(LONG maxWidth, LONG maxHeight, COLORREF textColor, LONG shadow, const LOGFONTW& font,
                            LONG lineSpacing, LONG alignment, const FontSource& fonts);

// A laid-out text: the number of leading placements that fit the box, and
// the size of the block.
struct TextLayout {
  int fit = 0;
  LONG width = 0;
  LONG height = 0;
};

// Lays `text` (zero-terminated) out in the request's box. Nothing fits (and
// the size is 0 x 0) when the font cannot be opened or measured. At most
// kMaxPlacements characters are laid out.
TextLayout LayoutText(const TextRequest& request, const WCHAR* text, LayoutStorage& storage);

}  // namespace iu::text

#endif  // IU_TEXT_LAYOUT_H
