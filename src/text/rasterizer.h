// The glyph rasteriser: draws one character of a laid-out text from the
// atlases into the 32-bit bottom-up target, its soft shadow first (when the
// text has one) and then the glyph with 2 x 2 supersampled coverage.
//
// A cell can be rotated about its centre (tenths of a degree) and scaled
// (16.16); text images use angle 0 and scale 1.0.
#ifndef IU_TEXT_RASTERIZER_H
#define IU_TEXT_RASTERIZER_H

#include <cstdint>

#include "base/types.h"
#include "text/atlas.h"

namespace iu::text {

inline constexpr int kAngleSteps = 3600;

// sine[i] and cosine[i] of i tenths of a degree (i * 0.0017453292222222223
// radians) times 65536, truncated toward zero. Built once, on first use, by
// our own double-double evaluation, so every platform has the same bits.
struct RotationTables {
  std::int32_t sine[kAngleSteps];
  std::int32_t cosine[kAngleSteps];
};
const RotationTables& Rotation();

// Any angle in tenths of a degree, brought into 0 ... 3599.
constexpr int NormalizeAngle(std::int32_t angle) {
  const int r = angle % kAngleSteps;
  return r < 0 ? r + kAngleSteps : r;
}

// Where a source cell lands in the target, and how the target pixels step
// through it. Texel (u >> 16, v >> 16) of pixel (x0 + i, y0 + j) is at
// u = uStart + i * a + j * b, v = vStart + i * c + j * d (16.16, wrapping in
// 32 bits); rows y count memory rows of the bottom-up target. Pixels to visit
// are columns max(x0, 0) ... x1 - 1 of rows max(y0, 0) ... y1 - 1.
struct CellPlacement {
  bool visible = false;
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int32_t uStart = 0, vStart = 0;
  std::int32_t a = 0, b = 0, c = 0, d = 0;
};

// Maps a cell of ws x hs atlas pixels anchored at left `x`, top `top`
// (picture coordinates, y down) onto a target of targetWidth x targetHeight,
// at half size, rotated by `angle` (0 ... 3599) and scaled by scaleX, scaleY.
CellPlacement PlaceRotatedCell(std::int32_t ws, std::int32_t hs, std::int64_t x, std::int64_t top,
                               std::int32_t targetWidth, std::int32_t targetHeight, std::int32_t scaleX,
                               std::int32_t scaleY, int angle);

// Draws placement `index` of the context with its left edge at x and its
// baseline at y (picture coordinates of the target).
void DrawGlyph(const TextDrawingContext& context, LONG x, LONG y, int index, COLORREF textColor, COLORREF shadowColor,
               LONG shadowStrength, LONG shadow, LONG scaleX, LONG scaleY, LONG angle);

}  // namespace iu::text

#endif  // IU_TEXT_RASTERIZER_H
