// Pixel-level helpers shared by the compositing, scaling, warping, effects
// and alpha folders. Each states its rounding rule; all are exact integer
// arithmetic and are tested on every input.
#ifndef IU_DIB_PIXEL_H
#define IU_DIB_PIXEL_H

#include <cstdint>

#include "base/types.h"

namespace iu {

// Blend weight from an 8-bit alpha: (alpha + 1) with the lowest bit cleared,
// 0 ... 256 (0 -> 0, 1 and 2 -> 2, 127 and 128 -> 128, 255 -> 256).
constexpr int AlphaWeight(int alpha) {
  return (alpha + 1) & ~1;
}

// d + ((s - d) * a) >> 8 with an arithmetic shift (rounds toward minus
// infinity); a in 0 ... 256. The result lies between d and s.
constexpr std::uint8_t BlendChannel(int d, int s, int a) {
  return static_cast<std::uint8_t>(d + (((s - d) * a) >> 8));
}

// The key colour (COLORREF 0x00BBGGRR) as the low three bytes of a pixel word
// read little-endian from blue, green, red: 0x00RRGGBB.
constexpr std::uint32_t KeyToPixel(COLORREF key) {
  return ((key >> 16) & 0xFFu) | (key & 0xFF00u) | ((key & 0xFFu) << 16);
}

// A fill colour (COLORREF) with an alpha as a 32-bit pixel word:
// (alpha << 24) | (red << 16) | (green << 8) | blue.
constexpr std::uint32_t ColorToPixel(COLORREF color, int alpha) {
  return (static_cast<std::uint32_t>(alpha) << 24) | KeyToPixel(color);
}

inline constexpr std::uint32_t kColorMask = 0x00FFFFFFu;

// Reads and writes pixel words without alignment assumptions.
inline std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void Store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16), p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uint32_t Load24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}

}  // namespace iu

#endif  // IU_DIB_PIXEL_H
