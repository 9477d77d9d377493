#include "text/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace iu::text {
namespace {

// The single-character extents of one layout, so that a character that occurs
// again is not measured again. Open addressing on the code unit; when the
// table is full, characters are simply measured every time.
class ExtentCache {
 public:
  ExtentCache() { std::memset(keys_, 0, sizeof(keys_)); }

  bool Measure(const FontSource& fonts, platform::Font* font, WCHAR code, SIZE* extent) {
    const std::uint32_t key = static_cast<std::uint32_t>(code) + 1;
    std::uint32_t slot = (static_cast<std::uint32_t>(code) * 2654435761u) >> (32 - kBits);
    for (int probe = 0; probe < kSlots; ++probe, slot = (slot + 1) & (kSlots - 1)) {
      if (keys_[slot] == key) {
        *extent = values_[slot];
        return true;
      }
      if (keys_[slot] == 0) {
        if (!fonts.extent(font, code, extent)) return false;
        keys_[slot] = key;
        values_[slot] = *extent;
        return true;
      }
    }
    return fonts.extent(font, code, extent);
  }

 private:
  static constexpr int kBits = 10;
  static constexpr int kSlots = 1 << kBits;
  std::uint32_t keys_[kSlots];
  SIZE values_[kSlots];
};

// Saturates a 64-bit coordinate into an int32 field.
std::int32_t Store32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Where the last space (or line break) left the layout: the line can be cut
// there when a later character does not fit.
struct BreakPoint {
  std::int64_t index = 0;
  int placements = 0;
  int lines = 0;
  std::int64_t width = 0;
};

}  // namespace

TextRequest MakeTextRequest(LONG maxWidth, LONG maxHeight, COLORREF textColor, LONG shadow, const LOGFONTW& font,
                            LONG lineSpacing, LONG alignment, const FontSource& fonts) {
  TextRequest request;
  request.font = font;
  request.textColor = textColor;
  request.lineSpacing = lineSpacing;
  request.alignment = alignment;
  request.shadow = shadow;
  request.maxWidth = std::max<LONG>(maxWidth, 1);
  request.maxHeight = std::max<LONG>(maxHeight, 1);
  if (shadow) {
    request.maxWidth = ShrinkForShadow(request.maxWidth);
    request.maxHeight = ShrinkForShadow(request.maxHeight);
  }
  request.fonts = &fonts;
  return request;
}

int LayoutText(TextRequest& request, const WCHAR* text, LayoutStorage& storage) {
  if (!text) return 0;
  const FontSource& fonts = *request.fonts;
  FontHolder font(fonts, OpenDoubledFont(fonts, request.font));
  if (!font) return 0;
  TEXTMETRICA tm{};
  if (!fonts.metrics(font.get(), &tm)) return 0;
  const std::int32_t height = tm.tmHeight / 2;
  const std::int32_t ascent = tm.tmAscent / 2;
  const std::int32_t descent = tm.tmDescent / 2;
  const std::int64_t italicPad = request.font.lfItalic ? tm.tmAveCharWidth / 2 : 0;

  // Baseline step: a 32-bit product (wrapping as such), divided truncating.
  const auto lineStep =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(request.lineSpacing) * static_cast<std::uint32_t>(height));
  const std::int64_t step = lineStep / 100;

  const std::int64_t maxWidth = request.maxWidth;
  const std::int64_t maxHeight = request.maxHeight;
  std::int64_t len = 0;
  while (text[len] != 0) ++len;

  GlyphPlacement* placements = storage.placements;
  std::int32_t* lineWidths = storage.lineWidths;
  ExtentCache extents;

  std::int64_t x = 0;
  std::int64_t y = ascent;
  std::int64_t index = 0;
  int placed = 0;
  int lines = 0;
  BreakPoint brk;
  bool overflow = false;
  int fit = 0;
  std::int64_t overflowHeight = 0;
  auto appendLine = [&](std::int64_t width) {
    if (lines < kMaxLines) lineWidths[lines++] = Store32(width);
  };

  while (index < len) {
    const WCHAR c = text[index];
    if (c == 0x000D && index + 1 < len && text[index + 1] == 0x000A) {
      if (x > 0) appendLine(x);
      x = 0;
      index += 2;
      y += step;
      brk = BreakPoint{index, placed, lines, 0};
      continue;
    }

    SIZE extent{};
    if (!extents.Measure(fonts, font.get(), c, &extent)) return 0;
    const std::int64_t w = extent.cx / 2;
    const std::int64_t h = extent.cy / 2;
    if (w + x + italicPad >= maxWidth && len > 1) {
      bool wentBack = false;
      if (x > 0) {
        if (brk.lines == lines && brk.placements < placed && brk.width > 0) {
          // Cut the line after its last space; the characters after it are laid
          // out again on the next line.
          index = brk.index;
          placed = brk.placements;
          x = brk.width;
          brk.width = 0;
          brk.lines += 1;
          wentBack = true;
        }
        appendLine(x);
      }
      // A character too wide for any line is left out. After going back the
      // character at the position is not the one measured: it is laid out
      // again, and the wide one is left out when the layout reaches it.
      if (!wentBack && w + italicPad >= maxWidth) ++index;
      x = 0;
      y += step;
      continue;
    }

    if (!overflow && (maxWidth < x || (maxHeight < y && lines > 0))) {
      overflow = true;
      fit = placed;
      overflowHeight = y + descent;
    }
    placements[placed] =
        GlyphPlacement{c, static_cast<std::uint16_t>(lines), Store32(x), Store32(y), Store32(w), Store32(h)};
    ++placed;
    x += w;
    ++index;
    if (c == 0x0020) brk = BreakPoint{index, placed, lines, x};
    if (placed == kMaxPlacements) break;
  }

  if (x > 0) appendLine(x);
  std::int64_t widest = 0;
  for (int i = 0; i < lines; ++i) widest = std::max<std::int64_t>(widest, lineWidths[i]);
  const std::int64_t width = widest + italicPad;
  std::int64_t blockHeight;
  if (!overflow) {
    fit = placed;
    blockHeight = y + descent;
  } else {
    blockHeight = overflowHeight;
  }

  // Alignment: each line is moved right by the room it leaves (or half of it).
  const bool right = (request.alignment & IU_TEXT_ALIGN_RIGHT) != 0;
  const bool centred = !right && (request.alignment & IU_TEXT_ALIGN_CENTER) != 0;
  if (right || centred) {
    std::int32_t* offsets = storage.lineOffsets;
    for (int i = 0; i < lines; ++i) {
      const std::int64_t room = width - lineWidths[i];
      offsets[i] = Store32(right ? room : room / 2);
    }
    for (int k = 0; k < placed; ++k) {
      GlyphPlacement& p = placements[k];
      // A line that never received a width (only zero advances) has width 0.
      const std::int64_t offset = p.line < lines ? offsets[p.line] : (right ? width : width / 2);
      p.x = Store32(std::int64_t{p.x} + offset);
    }
  }

  request.maxWidth = Store32(width);
  request.maxHeight = Store32(blockHeight);
  return fit;
}

}  // namespace iu::text
