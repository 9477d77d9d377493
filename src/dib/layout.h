// How an image's rows follow from its BITMAPINFOHEADER: row bytes for any
// bit count, the decoded layout of a 24- or 32-bit image, and the limits
// every image the component makes or reads keeps to.
//
// All sizes are 64-bit so that widths and heights near 2^31 cannot wrap.
#ifndef IU_DIB_LAYOUT_H
#define IU_DIB_LAYOUT_H

#include <cstdint>

#include "base/types.h"

namespace iu {

// The largest pixel buffer an image may have: a DIB section holds at most
// 2^31 - 1 bytes.
inline constexpr std::int64_t kMaxSectionBytes = 0x7FFFFFFF;

// The resolution recorded in every header the component fills itself.
inline constexpr LONG kDefaultPixelsPerMetre = 100;

// Bytes per row for `width` pixels of `bitCount` bits: each row rounded up to
// whole 32-bit words. That is width * 4 at 32 bits and width * 3 rounded up to
// a multiple of 4 at 24. The shift floors, so a negative width gives the same
// (negative) value as those two forms.
constexpr std::int64_t RowBytes(std::int64_t width, int bitCount) {
  return ((width * bitCount + 31) >> 5) * 4;
}

// Bytes per pixel of the depths the pixel operations take: 3 or 4, else 0.
constexpr int PixelBytes(int bitCount) {
  return bitCount == 32 ? 4 : (bitCount == 24 ? 3 : 0);
}

// |v| of a 32-bit value without overflow (|INT32_MIN| = 2^31).
constexpr std::int64_t Abs64(LONG v) {
  return v < 0 ? -static_cast<std::int64_t>(v) : v;
}

// The three header fields that steer pixel operations, decoded.
struct ImageLayout {
  std::int64_t width = 0;   // biWidth
  std::int64_t rows = 0;    // |biHeight|
  bool topDown = false;     // biHeight < 0
  int bitCount = 0;         // biBitCount
  int pixelBytes = 0;       // 3 or 4 (0 for other bit counts)
  std::int64_t stride = 0;  // RowBytes(width, bitCount) for 24/32 bits, else 0
};

constexpr ImageLayout LayoutOf(const BITMAPINFOHEADER& header) {
  ImageLayout l;
  l.width = header.biWidth;
  l.rows = Abs64(header.biHeight);
  l.topDown = header.biHeight < 0;
  l.bitCount = header.biBitCount;
  l.pixelBytes = PixelBytes(l.bitCount);
  l.stride = l.pixelBytes ? RowBytes(l.width, l.bitCount) : 0;
  return l;
}

}  // namespace iu

#endif  // IU_DIB_LAYOUT_H
