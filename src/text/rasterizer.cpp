#include "text/rasterizer.h"
#include "text/rasterizer_p.h"
#include "text/shadow.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace iu::text {
namespace {

// 32-bit arithmetic that wraps around, as the fixed-point steps do.
constexpr std::int32_t Wrap(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}
constexpr std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// Full 64-bit product shifted right (arithmetically) by 16, kept to 32 bits.
constexpr std::int32_t MulShr16(std::int32_t a, std::int32_t b) {
  return Wrap((std::int64_t{a} * b) >> 16);
}

// Half the 16.16 scale, at least 4 in magnitude.
constexpr std::int32_t HalfScale(std::int32_t scale) {
  const std::int32_t s = scale / 2;
  return (s > -4 && s < 4) ? 4 : s;
}

std::atomic<bool> g_generalSampling{false};

// Visits the pixels of a placed cell whose source point lies inside the
// texel bounds 0 <= u < uLimit, 0 <= v < vLimit: visit(pixel, u, v).
//
// Unrotated cells (b = c = 0, a > 0) take a shortcut with the same result:
// v is fixed along a row, so a row outside the bounds is skipped whole, and
// the columns inside them follow from u's start and step, as long as u does
// not wrap around along the row.
template <class Visit>
void VisitCell(const CellPlacement& p, std::uint8_t* pixels, std::int32_t targetWidth, std::int64_t uLimit,
               std::int64_t vLimit, Visit&& visit) {
  const std::int64_t rowStart = std::max<std::int64_t>(p.y0, 0);
  const std::int64_t colStart = std::max<std::int64_t>(p.x0, 0);
  if (colStart >= p.x1) return;
  const std::int64_t columns = p.x1 - colStart;
  const bool unrotated = p.b == 0 && p.c == 0 && p.a > 0 && !g_generalSampling.load(std::memory_order_relaxed);
  const std::int32_t i0 = Wrap(colStart - p.x0);
  for (std::int64_t r = rowStart; r < p.y1; ++r) {
    const std::int32_t j = Wrap(r - p.y0);
    std::int32_t u = WrapAdd(WrapAdd(p.uStart, WrapMul(j, p.b)), WrapMul(i0, p.a));
    std::int32_t v = WrapAdd(WrapAdd(p.vStart, WrapMul(j, p.d)), WrapMul(i0, p.c));
    std::uint8_t* px = pixels + (r * targetWidth + colStart) * 4;
    if (unrotated && std::int64_t{u} + (columns - 1) * p.a <= INT32_MAX) {
      if (v < 0 || v >= vLimit || u >= uLimit) continue;
      const std::int64_t first = u >= 0 ? 0 : (-std::int64_t{u} + p.a - 1) / p.a;
      const std::int64_t end = std::min(columns, (uLimit - 1 - u) / p.a + 1);
      u = Wrap(u + first * p.a);
      px += first * 4;
      for (std::int64_t k = first; k < end; ++k, px += 4) {
        visit(px, u, v);
        u += p.a;
      }
      continue;
    }
    for (std::int64_t k = 0; k < columns; ++k, px += 4) {
      if (u >= 0 && u < uLimit && v >= 0 && v < vLimit) visit(px, u, v);
      u = WrapAdd(u, p.a);
      v = WrapAdd(v, p.c);
    }
  }
}

// Shadow pass, per pixel: a texel above the threshold replaces the pixel
// with the shadow colour at alpha texel - threshold.
struct ShadowTexel {
  const std::uint8_t* cell;
  int shift;
  int threshold;
  std::uint8_t b, g, r;

  [[gnu::always_inline]] void operator()(std::uint8_t* px, std::int32_t u, std::int32_t v) const {
    const int t = cell[(std::int64_t{v >> 16} << shift) + (u >> 16)] - threshold;
    if (t > 0) {
      px[0] = b;
      px[1] = g;
      px[2] = r;
      px[3] = static_cast<std::uint8_t>(t);
    }
  }
};

// Glyph pass, per pixel: n of the 2 x 2 texels at (u, v) are ink; full
// coverage writes the text colour opaque, partial coverage (63, 127 or 191)
// blends with the pixel's alpha. Channels in the order blue, green, red.
struct GlyphTexel {
  const std::uint8_t* cell;
  std::int64_t cellWidth;
  int shift;
  int tb, tg, tr;

  [[gnu::always_inline]] void operator()(std::uint8_t* px, std::int32_t u, std::int32_t v) const {
    const std::uint8_t* o = cell + (std::int64_t{v >> 16} << shift) + (u >> 16);
    const int n = (o[0] == 0) + (o[1] == 0) + (o[cellWidth] == 0) + (o[cellWidth + 1] == 0);
    if (n == 0) return;
    if (n == 4) {
      px[0] = static_cast<std::uint8_t>(tb);
      px[1] = static_cast<std::uint8_t>(tg);
      px[2] = static_cast<std::uint8_t>(tr);
      px[3] = 255;
      return;
    }
    const int cover = (n * 255) >> 2;
    const int alpha = px[3];
    const int keep = alpha - ((cover * alpha) >> 8);
    const int out = keep + cover;
    if (out > 255) {
      px[0] = static_cast<std::uint8_t>(std::min(255, (px[0] * keep + cover * tb) / 255));
      px[1] = static_cast<std::uint8_t>(std::min(255, (px[1] * keep + cover * tg) / 255));
      px[2] = static_cast<std::uint8_t>(std::min(255, (px[2] * keep + cover * tr) / 255));
      px[3] = 255;
    } else {
      px[0] = static_cast<std::uint8_t>((px[0] * keep + cover * tb) / out);
      px[1] = static_cast<std::uint8_t>((px[1] * keep + cover * tg) / out);
      px[2] = static_cast<std::uint8_t>((px[2] * keep + cover * tr) / out);
      px[3] = static_cast<std::uint8_t>(out);
    }
  }
};

}  // namespace

CellPlacement PlaceRotatedCell(std::int32_t ws, std::int32_t hs, std::int64_t x, std::int64_t top,
                               std::int32_t targetWidth, std::int32_t targetHeight, std::int32_t scaleX,
                               std::int32_t scaleY, int angle) {
  const RotationTables& rotation = Rotation();
  const std::int32_t s = rotation.sine[angle];
  const std::int32_t k = rotation.cosine[angle];
  const std::int32_t absS = std::abs(s), absK = std::abs(k);
  const std::int32_t sx = HalfScale(scaleX), sy = HalfScale(scaleY);

  // The destination box at half size.
  const std::int32_t wsx = WrapMul(ws, sx), hsy = WrapMul(hs, sy);
  const std::int32_t bw = WrapAdd(MulShr16(wsx, absK), MulShr16(hsy, absS)) >> 16;
  const std::int32_t bh = WrapAdd(MulShr16(hsy, absK), MulShr16(wsx, absS)) >> 16;

  // Source steps per target pixel: the inverse scale, rotated.
  const std::int32_t ix = Wrap((std::int64_t{1} << 32) / sx);
  const std::int32_t iy = Wrap((std::int64_t{1} << 32) / sy);
  CellPlacement p;
  p.a = MulShr16(ix, k);
  p.b = MulShr16(ix, s);
  p.c = MulShr16(iy, Wrap(-std::int64_t{s}));
  p.d = MulShr16(iy, k);

  // Centre the box on the cell's centre.
  const std::int32_t hw = bw >> 1, hh = bh >> 1;
  p.uStart = WrapSub(WrapSub(Wrap(std::int64_t{ws & ~1} << 15), WrapMul(hw, p.a)), WrapMul(hh, p.b));
  p.vStart = WrapSub(WrapSub(Wrap(std::int64_t{hs & ~1} << 15), WrapMul(hw, p.c)), WrapMul(hh, p.d));
  p.x0 = x + (ws >> 2) - hw;
  p.y0 = std::int64_t{hs >> 2} - (hs >> 1) - hh - top + targetHeight;  // lowest picture row, as a memory row
  p.x1 = std::min<std::int64_t>(p.x0 + bw, targetWidth);
  p.y1 = std::min<std::int64_t>(p.y0 + bh, targetHeight);
  p.visible = !(p.x0 >= targetWidth || p.x1 < 0 || p.y0 >= targetHeight || p.y1 < 0);
  return p;
}

void DrawGlyph(const TextDrawingContext& context, LONG x, LONG y, int index, COLORREF textColor, COLORREF shadowColor,
               LONG shadowStrength, LONG shadow, LONG scaleX, LONG scaleY, LONG angle) {
  if (index < 0 || static_cast<std::size_t>(index) >= context.cellOfPlacement.size() || !context.targetPixels) return;
  const int cell = context.cellOfPlacement[index];
  if (cell == kNoCell) return;
  const std::int32_t glyphWidth = context.cellGlyphWidth[cell];
  // A mark drawn right in its cells is placed as far left (half, in pixels).
  const std::size_t c = static_cast<std::size_t>(cell);
  const std::int32_t inkShift = c < context.cellInkShift.size() ? context.cellInkShift[c] : 0;
  const std::int64_t left = std::int64_t{x} - inkShift / 2;
  const int turn = NormalizeAngle(angle);
  const TEXTMETRICA& tm = context.metrics;
  const std::int32_t targetWidth = context.targetWidth, targetHeight = context.targetHeight;

  if (shadow && !context.shadowPixels.empty()) {
    const auto m = static_cast<std::int32_t>(ShadowReach(std::abs(tm.tmHeight)));
    const int threshold = 255 - ClampByte(shadowStrength);
    const std::int32_t ws =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{glyphWidth} + kShadowMargin, INT32_MAX));
    const std::int32_t hs = context.shadowCellHeight;
    const CellPlacement p = PlaceRotatedCell(ws, hs, left + m - kShadowMargin / 2,
                                             std::int64_t{y} + m + m / 2 - tm.tmAscent - kShadowMargin / 2, targetWidth,
                                             targetHeight, scaleX, scaleY, turn);
    if (p.visible) {
      // Texels are read inside the character's cell only.
      const std::int64_t uLimit = std::int64_t{std::min(ws, context.shadowCellWidth)} << 16;
      const std::int64_t vLimit = std::int64_t{hs} << 16;
      const std::uint8_t* cellPixels =
          context.shadowPixels.data() + std::int64_t{cell} * context.shadowCellWidth * context.shadowCellHeight;
      const int shift = context.shadowCellShift;
      const std::uint8_t b = (shadowColor >> 16) & 0xFF, g = (shadowColor >> 8) & 0xFF, r = shadowColor & 0xFF;
      VisitCell(p, context.targetPixels, targetWidth, uLimit, vLimit,
                ShadowTexel{cellPixels, shift, threshold, b, g, r});
    }
  }

  const std::int32_t hs = context.glyphCellHeight;
  const CellPlacement p = PlaceRotatedCell(glyphWidth, hs, left, std::int64_t{y} - tm.tmAscent, targetWidth,
                                           targetHeight, scaleX, scaleY, turn);
  if (p.visible) {
    // The 2 x 2 block at (u, v) lies inside the character's cell.
    const std::int64_t uLimit = (std::int64_t{std::min(glyphWidth, context.glyphCellWidth)} << 16) - 65536;
    const std::int64_t vLimit = (std::int64_t{hs} << 16) - 65536;
    const std::int64_t cellWidth = context.glyphCellWidth;
    const std::uint8_t* cellPixels = context.glyphPixels.data() + cell * cellWidth * context.glyphCellHeight;
    const int shift = context.glyphCellShift;
    const int tb = (textColor >> 16) & 0xFF, tg = (textColor >> 8) & 0xFF, tr = textColor & 0xFF;
    VisitCell(p, context.targetPixels, targetWidth, uLimit, vLimit,
              GlyphTexel{cellPixels, cellWidth, shift, tb, tg, tr});
  }
}

void SetGeneralSamplingForTesting(bool on) {
  g_generalSampling.store(on);
}

}  // namespace iu::text
