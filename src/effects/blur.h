// Box blur of 32-bit images.
#ifndef IU_EFFECTS_BLUR_H
#define IU_EFFECTS_BLUR_H

#include <cstdint>

#include "base/types.h"

namespace iu {

// Writes into the destination rectangle, for each destination pixel, the
// mean of the square window of source pixels within `radius` columns and
// memory rows of its paired source pixel (rectangle rule of
// dib/geometry.h). The window is clipped to the whole source image, not
// to the rectangle, and the mean is taken over the pixels it holds: each of
// blue, green, red and alpha is the window's sum divided by its pixel count,
// truncating. A radius of 0 or below copies the pixels. Both images must be
// exactly 32-bit and must not be the same buffer. Returns E_OUTOFMEMORY when
// the per-call scratch cannot be allocated.
HRESULT BoxBlurRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                      const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG radius);

// A 32-bit source of `width` x `rows` pixels that is transparent black (all
// bytes 0) except for the image `bits` / `header`, whose pixel (0, memory
// row 0) lies at `column`, memory row `row` of the source, wholly inside it.
struct PaddedSource {
  const void* bits = nullptr;
  const BITMAPINFOHEADER* header = nullptr;
  std::int64_t width = 0, rows = 0;
  std::int64_t column = 0, row = 0;
};

// The blur of BoxBlurRect32 from a padded source whose zeros are not held in
// memory, in memory rows: destination pixel (column x + i, memory row y + j)
// of the width x height rectangle takes the mean of the window within
// `radius` (0 or more) of source pixel (column sx + i, memory row sy + j),
// clipped to the whole source and counting its zeros, with the bytes
// BoxBlurRect32 gives. The cost follows the rectangle and the held image, not
// the source's size. E_INVALIDARG for a null pointer, a bit count other than
// 32, a rectangle or held image not inside its image, or a source larger than
// an image may be (2^31 - 1 bytes); E_OUTOFMEMORY when the scratch cannot be
// had.
HRESULT BoxBlurPaddedRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, std::int64_t x, std::int64_t y,
                            std::int64_t width, std::int64_t height, const PaddedSource& src, std::int64_t sx,
                            std::int64_t sy, LONG radius);

// Receives rows first .. first + count - 1 of a blurred rectangle (rows
// counted from its first), `stride` bytes apart, valid only during the call.
struct BlurBands {
  void (*put)(void* context, std::int32_t first, std::int32_t count, const std::uint8_t* rows,
              std::ptrdiff_t stride) = nullptr;
  void* context = nullptr;
};

// The blur of BoxBlurPaddedRect32 handed to `bands` a few rows at a time, in
// order, instead of written into an image: for a caller that consumes the
// blur at once, so that it never holds a blurred image. Row j, pixel i is
// the mean of the window around source pixel (column sx + i, memory row
// sy + j). E_INVALIDARG as BoxBlurPaddedRect32 for the source and the
// rectangle, or without `bands.put`; E_OUTOFMEMORY when the scratch cannot
// be had (before any band is handed on).
HRESULT BoxBlurPaddedBands32(std::int64_t width, std::int64_t height, const PaddedSource& src, std::int64_t sx,
                             std::int64_t sy, LONG radius, const BlurBands& bands);

}  // namespace iu

#endif  // IU_EFFECTS_BLUR_H
