// Source frames of the scale benchmarks: 32-bit bottom-up noise, opaque, with
// random alpha, or as a sprite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "imageutility/imageutility.h"

namespace iu_bench {

// Opaque noise; a sprite with a quarter of its pixels transparent; or noise
// with random alpha (0 ... 255: about one pixel in 256 transparent, so every
// row holds a few transparent pixels among partly transparent ones).
enum class Content { kOpaque, kSprite, kRandomAlpha };

struct Frame {
  Frame(int width, int height, Content content) : pixels(static_cast<std::size_t>(width) * height) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::mt19937 rng(width * 31 + height);
    for (std::uint32_t& p : pixels) {
      p = static_cast<std::uint32_t>(rng());
      if (content != Content::kRandomAlpha) p |= 0xFF000000u;
      if (content == Content::kSprite && (rng() & 3) == 0) p &= 0x00FFFFFFu;
    }
  }
  int width() const { return header.biWidth; }
  int height() const { return header.biHeight; }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  BITMAPINFOHEADER header{};
  std::vector<std::uint32_t> pixels;
};

}  // namespace iu_bench
