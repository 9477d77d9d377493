// Glyph atlases: every character of a laid-out text drawn once, bi-level, at
// twice the requested size into a strip of cells (the glyph atlas), and for a
// shadowed text a soft coverage mask of each into a second strip (the shadow
// atlas). The rasteriser reads both strips and reduces them by two.
//
// Cells are shared by the placements of the same code unit: a cell holds only
// what that code draws, so sharing changes no byte of any image.
#ifndef IU_TEXT_ATLAS_H
#define IU_TEXT_ATLAS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "base/types.h"
#include "text/layout.h"

namespace iu::text {

inline constexpr std::uint16_t kNoCell = 0xFFFF;

// Everything one text drawing uses; it lives for one CreateTextImage call.
// Its strips' memory goes back to the thread when it is destroyed, for the
// thread's next drawing.
struct TextDrawingContext {
  TextDrawingContext() = default;
  TextDrawingContext(const TextDrawingContext&) = delete;
  TextDrawingContext& operator=(const TextDrawingContext&) = delete;
  ~TextDrawingContext();

  // Metrics of the doubled font, which every atlas size is computed from, and
  // the same halved (height, ascent, descent, internal leading, average and
  // maximum width, overhang; truncating), which drawing places cells by.
  TEXTMETRICA doubledMetrics{};
  TEXTMETRICA metrics{};

  // The 32-bit bottom-up target image.
  LONG targetWidth = 0;
  LONG targetHeight = 0;
  std::uint8_t* targetPixels = nullptr;

  // Shadow atlas: cells of shadowCellWidth (a power of two, 1 << shift) by
  // shadowCellHeight bytes, packed (a row is the cell width). Empty when the
  // text has no shadow: nothing would read it.
  int shadowCellShift = 0;
  int shadowCellWidth = 0;
  int shadowCellHeight = 0;
  std::int64_t shadowStripHeight = 0;
  std::vector<std::uint8_t> shadowPixels;

  // Glyph atlas: cells of glyphCellWidth (1 << shift) by glyphCellHeight bytes;
  // 0 where ink covers the pixel, 255 elsewhere.
  int glyphCellShift = 0;
  int glyphCellWidth = 0;
  int glyphCellHeight = 0;
  std::int64_t glyphStripHeight = 0;
  std::vector<std::uint8_t> glyphPixels;

  // The cell of each placement (kNoCell for the second record of a surrogate
  // pair, which draws nothing), and per cell its glyph width in atlas pixels
  // (ABC widths of the doubled font: B, plus A and C where positive, plus the
  // ink shift) and how far right its ink was drawn in the cell (even; non-zero
  // only for a combining mark, whose ink lies left of its origin).
  std::vector<std::uint16_t> cellOfPlacement;
  std::vector<std::int32_t> cellGlyphWidth;
  std::vector<std::int32_t> cellInkShift;
  int cellCount = 0;
};

// Builds both atlases for the first `count` placements (their codes) with the
// request's font, for drawing into the given target. Null on failure, with
// nothing left behind.
std::unique_ptr<TextDrawingContext> PrepareTextDrawing(const TextRequest& request, const GlyphPlacement* placements,
                                                       int count, std::uint8_t* targetPixels, LONG targetWidth,
                                                       LONG targetHeight);

// Turns every cell of both strips upside down, so that row 0 of a cell holds
// the bottom row of its character, as the bottom-up target wants it.
void FlipAtlasCells(TextDrawingContext& context);

}  // namespace iu::text

#endif  // IU_TEXT_ATLAS_H
