#include "text/layout.h"

#include "text/combining.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace iu::text {
namespace {

// The single-character extents of one layout, so that a character that occurs
// again is not measured again. Open addressing on the code point; when the
// table is full, characters are simply measured every time.
class ExtentCache {
 public:
  ExtentCache() { std::memset(keys_, 0, sizeof(keys_)); }

  bool Measure(const FontSource& fonts, platform::Font* font, char32_t code, SIZE* extent) {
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

namespace {

// The halved metrics layout works with, the italic pad and the line step.
struct LayoutMetrics {
  std::int32_t height = 0, ascent = 0, descent = 0;
  std::int64_t italicPad = 0;
  std::int64_t step = 0;  // between baselines
};

bool ReadLayoutMetrics(const FontSource& fonts, platform::Font* font, const TextRequest& request, LayoutMetrics* m) {
  TEXTMETRICA tm{};
  if (!fonts.metrics(font, &tm)) return false;
  m->height = tm.tmHeight / 2;
  m->ascent = tm.tmAscent / 2;
  m->descent = tm.tmDescent / 2;
  m->italicPad = request.font.lfItalic ? tm.tmAveCharWidth / 2 : 0;
  // Baseline step: a 32-bit product (wrapping as such), divided truncating.
  const auto lineStep = static_cast<std::int32_t>(static_cast<std::uint32_t>(request.lineSpacing) *
                                                  static_cast<std::uint32_t>(m->height));
  m->step = lineStep / 100;
  return true;
}

// Where placing the characters ended: the placements and line widths made,
// the pen and the last baseline, and the first overflow of the box.
struct LineWalk {
  bool measured = true;  // false: a character could not be measured
  int placed = 0;
  int lines = 0;
  std::int64_t x = 0, y = 0;
  bool overflow = false;
  int fit = 0;
  std::int64_t overflowHeight = 0;
};

// Places the characters of `text` line by line: line breaks at CR LF, wraps
// at the last space (or between characters) before the right edge, and the
// fit count at the first character outside the box.
LineWalk PlaceCharacters(const FontSource& fonts, platform::Font* font, const TextRequest& request,
                         const LayoutMetrics& m, const WCHAR* text, LayoutStorage& storage) {
  const std::int64_t maxWidth = request.maxWidth;
  const std::int64_t maxHeight = request.maxHeight;
  std::int64_t len = 0;
  while (text[len] != 0) ++len;

  GlyphPlacement* placements = storage.placements;
  ExtentCache extents;
  LineWalk walk;
  walk.y = m.ascent;
  std::int64_t& x = walk.x;
  std::int64_t& y = walk.y;
  int& placed = walk.placed;
  int& lines = walk.lines;
  std::int64_t index = 0;
  BreakPoint brk;
  auto appendLine = [&](std::int64_t width) {
    if (lines < kMaxLines) storage.lineWidths[lines++] = Store32(width);
  };

  while (index < len) {
    const WCHAR c = text[index];
    if (c == 0x000D && index + 1 < len && text[index + 1] == 0x000A) {
      if (x > 0) appendLine(x);
      x = 0;
      index += 2;
      y += m.step;
      brk = BreakPoint{index, placed, lines, 0};
      continue;
    }

    // A surrogate pair is one character: measured as its code point and
    // placed as two records, the second of width 0. It is never split by a
    // wrap, the fit count or the end of the storage.
    const bool pair = IsHighSurrogate(c) && index + 1 < len && IsLowSurrogate(text[index + 1]);
    const int units = pair ? 2 : 1;
    if (placed + units > kMaxPlacements) break;
    const char32_t code = pair ? CodePointOf(c, text[index + 1]) : c;

    SIZE extent{};
    if (!extents.Measure(fonts, font, code, &extent)) {
      walk.measured = false;
      return walk;
    }
    const std::int64_t w = extent.cx / 2;
    const std::int64_t h = extent.cy / 2;
    if (w + x + m.italicPad >= maxWidth && len > 1) {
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
      if (!wentBack && w + m.italicPad >= maxWidth) index += units;
      x = 0;
      y += m.step;
      continue;
    }

    if (!walk.overflow && (maxWidth < x || (maxHeight < y && lines > 0))) {
      walk.overflow = true;
      walk.fit = placed;
      walk.overflowHeight = y + m.descent;
    }
    placements[placed++] =
        GlyphPlacement{c, static_cast<std::uint16_t>(lines), Store32(x), Store32(y), Store32(w), Store32(h)};
    if (pair)
      placements[placed++] =
          GlyphPlacement{text[index + 1], static_cast<std::uint16_t>(lines), Store32(x), Store32(y), 0, Store32(h)};
    x += w;
    index += units;
    if (c == 0x0020) brk = BreakPoint{index, placed, lines, x};
    if (placed == kMaxPlacements) break;
  }
  if (x > 0) appendLine(x);
  if (!walk.overflow) walk.fit = placed;
  return walk;
}

// The block's height: the last baseline plus the descent, or where the first
// line below the box ends. However far the line step carried the baseline,
// the block ends at most one line's height below the box.
std::int64_t BlockHeight(const LineWalk& walk, const LayoutMetrics& m, std::int64_t maxHeight) {
  const std::int64_t height = walk.overflow ? walk.overflowHeight : walk.y + m.descent;
  return std::min<std::int64_t>(height, maxHeight + m.ascent + m.descent);
}

// Moves each line right by the room it leaves in the block (or half of it).
void AlignLines(LONG alignment, std::int64_t width, const LineWalk& walk, LayoutStorage& storage) {
  const bool right = (alignment & IU_TEXT_ALIGN_RIGHT) != 0;
  const bool centred = !right && (alignment & IU_TEXT_ALIGN_CENTER) != 0;
  if (!right && !centred) return;
  std::int32_t* offsets = storage.lineOffsets;
  for (int i = 0; i < walk.lines; ++i) {
    const std::int64_t room = width - storage.lineWidths[i];
    offsets[i] = Store32(right ? room : room / 2);
  }
  for (int k = 0; k < walk.placed; ++k) {
    GlyphPlacement& p = storage.placements[k];
    // A line that never received a width (only zero advances) has width 0.
    const std::int64_t offset = p.line < walk.lines ? offsets[p.line] : (right ? width : width / 2);
    p.x = Store32(std::int64_t{p.x} + offset);
  }
}

}  // namespace

TextLayout LayoutText(const TextRequest& request, const WCHAR* text, LayoutStorage& storage) {
  if (!text) return {};
  const FontSource& fonts = *request.fonts;
  FontHolder font(fonts, OpenDoubledFont(fonts, request.font));
  LayoutMetrics metrics;
  if (!font || !ReadLayoutMetrics(fonts, font.get(), request, &metrics)) return {};
  const LineWalk walk = PlaceCharacters(fonts, font.get(), request, metrics, text, storage);
  if (!walk.measured) return {};
  std::int64_t widest = 0;
  for (int i = 0; i < walk.lines; ++i) widest = std::max<std::int64_t>(widest, storage.lineWidths[i]);
  const std::int64_t width = widest + metrics.italicPad;
  AlignLines(request.alignment, width, walk, storage);
  return TextLayout{walk.fit, Store32(width), Store32(BlockHeight(walk, metrics, request.maxHeight))};
}

}  // namespace iu::text
