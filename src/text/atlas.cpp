#include "text/atlas.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/thread_owned.h"
#include "text/atlas_p.h"
#include "text/combining.h"
#include "text/shadow.h"

namespace iu::text {
namespace {

// Largest strip, in bytes, the atlases accept: every offset into a strip then
// fits 32 bits.
constexpr std::int64_t kMaxStripBytes = INT32_MAX;

// Largest cell width accepted (a font whose maximum width is beyond any real
// glyph).
constexpr std::int64_t kMaxCellWidth = std::int64_t{1} << 16;

// The strips' memory of this thread's last drawing and its table of cells by
// code unit. Every text call builds strips of much the same size; memory
// taken from the allocator afresh each time is handed back to the system and
// faulted in again, which serialises the process's threads on its address
// space. Strips beyond kKeptStripBytes are not kept.
constexpr std::size_t kKeptStripBytes = std::size_t{4} << 20;

struct ThreadStrips {
  std::vector<std::uint8_t> glyph, shadow;
  // -1 for every code unit between drawings; a drawing puts back each entry
  // it set.
  std::vector<std::int16_t> cellOfCode;
};

// Puts back the cells a drawing entered, on every path out of it.
struct CellsReset {
  std::vector<std::int16_t>& cellOfCode;
  const std::vector<char32_t>& codes;
  ~CellsReset() {
    for (char32_t code : codes)
      if (code < cellOfCode.size()) cellOfCode[code] = -1;
  }
};

// A strip of `bytes` zeroed bytes, on the memory of the thread's spare one.
void TakeStrip(std::vector<std::uint8_t>& spare, std::vector<std::uint8_t>& strip, std::size_t bytes) {
  strip.swap(spare);
  strip.clear();
  strip.resize(bytes);
}

void KeepStrip(std::vector<std::uint8_t>& strip, std::vector<std::uint8_t>& spare) {
  if (strip.capacity() > spare.capacity() && strip.capacity() <= kKeptStripBytes) strip.swap(spare);
}

void FillCanvas(std::uint8_t* pixels, int stride, int width, int height, std::uint8_t value) {
  for (int r = 0; r < height; ++r) std::memset(pixels + static_cast<std::int64_t>(r) * stride, value, width);
}

void FlipStrip(std::vector<std::uint8_t>& strip, int cellWidth, int cellHeight, int cells) {
  if (strip.empty() || cellHeight < 2) return;
  std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[cellWidth]);
  if (!row) return;  // the cells stay as drawn
  for (int k = 0; k < cells; ++k) {
    std::uint8_t* cell = strip.data() + static_cast<std::int64_t>(k) * cellWidth * cellHeight;
    for (int r = 0; r < cellHeight / 2; ++r) {
      std::uint8_t* top = cell + static_cast<std::int64_t>(r) * cellWidth;
      std::uint8_t* bottom = cell + static_cast<std::int64_t>(cellHeight - 1 - r) * cellWidth;
      std::memcpy(row.get(), top, cellWidth);
      std::memcpy(top, bottom, cellWidth);
      std::memcpy(bottom, row.get(), cellWidth);
    }
  }
}

// How a character sits in its cells: the glyph width in atlas pixels (B,
// plus A and C where positive; the font's widest cell when the ABC widths
// cannot be had) and how far right its ink is moved. A combining mark (zero
// advance, ink left of its origin, where the character before it stands) is
// drawn that far right in its cells, an even number of atlas pixels, and
// placed as far left, so that its ink lands where the font puts it.
struct CellShape {
  std::int32_t glyphWidth;
  std::int32_t inkShift;
};
CellShape ShapeOf(const FontSource& fonts, platform::Font* font, char32_t code, const TEXTMETRICA& tm) {
  ABC abc{};
  if (!fonts.abcWidths(font, code, &abc)) {
    return {static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::int64_t{tm.tmMaxCharWidth} + tm.tmOverhang, 0, kMaxCellWidth)),
            0};
  }
  std::int64_t w = abc.abcB;
  if (abc.abcA > 0) w += abc.abcA;
  if (abc.abcC > 0) w += abc.abcC;
  std::int64_t shift = 0;
  const std::int64_t advance = std::int64_t{abc.abcA} + abc.abcB + abc.abcC;
  if (advance == 0 && abc.abcA < 0 && IsCombiningMark(code))
    shift = std::min<std::int64_t>((-std::int64_t{abc.abcA} + 1) & ~std::int64_t{1}, kMaxCellWidth);
  return {static_cast<std::int32_t>(std::min<std::int64_t>(w + shift, INT32_MAX)), static_cast<std::int32_t>(shift)};
}

}  // namespace

void BoxCoverage(const std::uint8_t* work, int workStride, std::uint8_t* cell, int cellWidth, int cols, int rows) {
  for (int r = 0; r < rows; ++r) std::memset(cell + static_cast<std::int64_t>(r) * cellWidth, 0, cellWidth);
  if (cols <= 0 || rows <= 0) return;
  const int workCols = cols + kShadowMargin;
  const int workRows = rows + kShadowMargin;

  // Only the neighbourhood of the ink can be non-zero.
  int minX = workCols, maxX = -1, minY = workRows, maxY = -1;
  for (int r = 0; r < workRows; ++r) {
    const std::uint8_t* p = work + static_cast<std::int64_t>(r) * workStride;
    int first = -1, last = -1;
    for (int c = 0; c < workCols; ++c) {
      if (p[c] == 0) {
        if (first < 0) first = c;
        last = c;
      }
    }
    if (first < 0) continue;
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, r);
    maxY = r;
  }
  if (maxY < 0) return;

  // Ink at work (px, py) reaches cell columns px - 6 ... px - 1 and rows
  // py - 6 ... py.
  const int c0 = std::max(0, minX - kShadowMargin);
  const int c1 = std::min(cols - 1, maxX - 1);
  const int r0 = std::max(0, minY - kShadowMargin);
  const int r1 = std::min(rows - 1, maxY);
  if (c0 > c1 || r0 > r1) return;

  // counts[c]: ink pixels of work column c in rows row ... row + 6, for the
  // work columns the windows of columns c0 ... c1 read (c0 + 1 ... c1 + 6).
  std::vector<int> counts(workCols, 0);
  const int wc0 = c0 + 1, wc1 = c1 + kShadowMargin;
  for (int r = r0; r < r0 + kShadowWindowRows; ++r) {
    const std::uint8_t* p = work + static_cast<std::int64_t>(r) * workStride;
    for (int c = wc0; c <= wc1; ++c) counts[c] += p[c] == 0;
  }
  for (int row = r0;; ++row) {
    std::uint8_t* out = cell + static_cast<std::int64_t>(row) * cellWidth;
    int window = 0;
    for (int c = wc0; c < wc0 + kShadowWindowColumns; ++c) window += counts[c];
    for (int col = c0; col <= c1; ++col) {
      out[col] = kCoverageTable[window];
      if (col < c1) window += counts[col + 1 + kShadowWindowColumns] - counts[col + 1];
    }
    if (row == r1) break;
    const std::uint8_t* leaving = work + static_cast<std::int64_t>(row) * workStride;
    const std::uint8_t* entering = work + static_cast<std::int64_t>(row + kShadowWindowRows) * workStride;
    for (int c = wc0; c <= wc1; ++c) counts[c] += (entering[c] == 0) - (leaving[c] == 0);
  }
}

std::unique_ptr<TextDrawingContext> PrepareTextDrawing(const TextRequest& request, const GlyphPlacement* placements,
                                                       int count, std::uint8_t* targetPixels, LONG targetWidth,
                                                       LONG targetHeight) {
  if (!placements || count <= 0 || count > kMaxPlacements) return nullptr;
  std::unique_ptr<TextDrawingContext> context(new (std::nothrow) TextDrawingContext);
  if (!context) return nullptr;
  TextDrawingContext& ctx = *context;
  ctx.targetPixels = targetPixels;
  ctx.targetWidth = targetWidth;
  ctx.targetHeight = targetHeight;

  const FontSource& fonts = *request.fonts;
  FontHolder font(fonts, OpenDoubledFont(fonts, request.font));
  if (!font) return nullptr;
  TEXTMETRICA& tm = ctx.doubledMetrics;
  if (!fonts.metrics(font.get(), &tm)) return nullptr;

  // Cell sizes, from the doubled font's metrics.
  const std::int64_t widest = std::int64_t{tm.tmMaxCharWidth} + tm.tmOverhang;
  if (tm.tmHeight < 1 || tm.tmHeight > INT32_MAX - 2 * kShadowMargin || widest > kMaxCellWidth) return nullptr;
  const CellWidth glyphCell = PowerOfTwoAtLeast(widest);
  const CellWidth shadowCell = PowerOfTwoAtLeast(widest + kShadowMargin);
  ctx.glyphCellWidth = glyphCell.width;
  ctx.glyphCellShift = glyphCell.shift;
  ctx.glyphCellHeight = tm.tmHeight;
  ctx.shadowCellWidth = shadowCell.width;
  ctx.shadowCellShift = shadowCell.shift;
  ctx.shadowCellHeight = tm.tmHeight + kShadowMargin;

  // One cell per distinct character, in order of first occurrence. A
  // surrogate pair is one character: its first record has the cell, its
  // second none.
  ctx.cellOfPlacement.resize(count);
  // The thread's strips, or strips of this call alone once the thread's are
  // gone.
  ThreadStrips* kept = ThreadOwned<ThreadStrips>();
  ThreadStrips own;
  ThreadStrips& strips = kept ? *kept : own;
  std::vector<char32_t> cellCodes;
  {
    std::vector<std::int16_t>& cellOfCode = strips.cellOfCode;
    if (cellOfCode.empty()) cellOfCode.assign(65536, -1);
    const CellsReset reset{cellOfCode, cellCodes};
    std::vector<std::pair<char32_t, std::int16_t>> cellOfPair;
    for (int k = 0; k < count; ++k) {
      const std::uint16_t unit = placements[k].code;
      if (IsHighSurrogate(unit) && k + 1 < count && IsLowSurrogate(placements[k + 1].code)) {
        const char32_t code = CodePointOf(unit, placements[k + 1].code);
        auto it = std::find_if(cellOfPair.begin(), cellOfPair.end(), [code](const auto& e) { return e.first == code; });
        if (it == cellOfPair.end()) {
          it = cellOfPair.insert(cellOfPair.end(), {code, static_cast<std::int16_t>(cellCodes.size())});
          cellCodes.push_back(code);
        }
        ctx.cellOfPlacement[k] = static_cast<std::uint16_t>(it->second);
        ctx.cellOfPlacement[++k] = kNoCell;
        continue;
      }
      std::int16_t& cell = cellOfCode[unit];
      if (cell < 0) {
        cell = static_cast<std::int16_t>(cellCodes.size());
        cellCodes.push_back(unit);
      }
      ctx.cellOfPlacement[k] = static_cast<std::uint16_t>(cell);
    }
  }
  ctx.cellCount = static_cast<int>(cellCodes.size());
  ctx.glyphStripHeight = std::int64_t{ctx.glyphCellHeight} * ctx.cellCount;
  ctx.shadowStripHeight = std::int64_t{ctx.shadowCellHeight} * ctx.cellCount;
  const std::int64_t glyphCellBytes = std::int64_t{ctx.glyphCellWidth} * ctx.glyphCellHeight;
  const std::int64_t shadowCellBytes = std::int64_t{ctx.shadowCellWidth} * ctx.shadowCellHeight;
  if (glyphCellBytes * ctx.cellCount > kMaxStripBytes || shadowCellBytes * ctx.cellCount > kMaxStripBytes)
    return nullptr;

  ctx.cellGlyphWidth.resize(ctx.cellCount);
  ctx.cellInkShift.resize(ctx.cellCount);
  for (int k = 0; k < ctx.cellCount; ++k) {
    const CellShape shape = ShapeOf(fonts, font.get(), cellCodes[k], tm);
    ctx.cellGlyphWidth[k] = shape.glyphWidth;
    ctx.cellInkShift[k] = shape.inkShift;
  }

  // Shadow cells: each character drawn with a margin of 6 into a work buffer,
  // then reduced by the 6 x 7 box coverage.
  if (request.shadow) {
    TakeStrip(strips.shadow, ctx.shadowPixels, static_cast<std::size_t>(shadowCellBytes * ctx.cellCount));
    const int workWidth = (ctx.shadowCellWidth + kShadowMargin + 3) / 4 * 4;  // rows of whole words
    const int workHeight = ctx.shadowCellHeight + kShadowMargin;
    CanvasHolder work(fonts, fonts.createCanvas(font.get(), workWidth, workHeight));
    if (!work) return nullptr;
    const int stride = fonts.canvasStride(work.get());
    const int cols = std::min(workWidth - kShadowMargin, ctx.shadowCellWidth);
    const int rows = ctx.shadowCellHeight;
    for (int k = 0; k < ctx.cellCount; ++k) {
      FillCanvas(fonts.canvasPixels(work.get()), stride, workWidth, workHeight, 255);
      if (!fonts.drawChar(work.get(), cellCodes[k], kShadowMargin + ctx.cellInkShift[k], tm.tmAscent + kShadowMargin))
        return nullptr;
      BoxCoverage(fonts.canvasPixels(work.get()), stride, ctx.shadowPixels.data() + shadowCellBytes * k,
                  ctx.shadowCellWidth, cols, rows);
    }
  }

  // Glyph cells: each character drawn on its baseline in a canvas of one cell.
  TakeStrip(strips.glyph, ctx.glyphPixels, static_cast<std::size_t>(glyphCellBytes * ctx.cellCount));
  CanvasHolder canvas(fonts, fonts.createCanvas(font.get(), ctx.glyphCellWidth, ctx.glyphCellHeight));
  if (!canvas) return nullptr;
  const int stride = fonts.canvasStride(canvas.get());
  for (int k = 0; k < ctx.cellCount; ++k) {
    FillCanvas(fonts.canvasPixels(canvas.get()), stride, ctx.glyphCellWidth, ctx.glyphCellHeight, 255);
    if (!fonts.drawChar(canvas.get(), cellCodes[k], ctx.cellInkShift[k], tm.tmAscent)) return nullptr;
    const std::uint8_t* src = fonts.canvasPixels(canvas.get());
    std::uint8_t* dst = ctx.glyphPixels.data() + glyphCellBytes * k;
    for (int r = 0; r < ctx.glyphCellHeight; ++r)
      std::memcpy(dst + std::int64_t{r} * ctx.glyphCellWidth, src + std::int64_t{r} * stride, ctx.glyphCellWidth);
  }

  TEXTMETRICA& half = ctx.metrics;
  half = tm;
  half.tmHeight /= 2;
  half.tmAscent /= 2;
  half.tmDescent /= 2;
  half.tmInternalLeading /= 2;
  half.tmAveCharWidth /= 2;
  half.tmMaxCharWidth /= 2;
  half.tmOverhang /= 2;
  return context;
}

TextDrawingContext::~TextDrawingContext() {
  if (ThreadStrips* strips = ThreadOwned<ThreadStrips>()) {
    KeepStrip(glyphPixels, strips->glyph);
    KeepStrip(shadowPixels, strips->shadow);
  }
}

void FlipAtlasCells(TextDrawingContext& context) {
  FlipStrip(context.glyphPixels, context.glyphCellWidth, context.glyphCellHeight, context.cellCount);
  FlipStrip(context.shadowPixels, context.shadowCellWidth, context.shadowCellHeight, context.cellCount);
}

}  // namespace iu::text
