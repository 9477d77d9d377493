// The warp samplers: each turns a source position (u a column, v a memory
// row, both doubles) into one 32-bit destination pixel word (blue in bits
// 0-7, green 8-15, red 16-23, alpha 24-31).
//
// Positions are clamped into [0, W - 1] x [0, H - 1] first. The rasteriser
// interpolates between vertices inside the source, so positions leave that
// range only by rounding; an excess below 1/256 gives the same pixel and
// fractions with or without the clamp, and whatever the rounding the clamp
// keeps every read inside the source and every fraction in 0 ... 255.
#ifndef IU_WARP_SAMPLERS_H
#define IU_WARP_SAMPLERS_H

#include <cstddef>
#include <cstdint>

#include "dib/pixel.h"
#include "scale/transparent_bilinear.h"

namespace iu::warp {

// A 32-bit source image as the samplers read it. width and height are at
// least 1; keys are pixel-order colour words (KeyToPixel), used by the keyed
// sampler only.
struct SourceShape {
  std::int64_t width = 0;
  std::int64_t height = 0;  // |biHeight|
  std::ptrdiff_t stride = 0;
  double maxU = 0.0;  // width - 1
  double maxV = 0.0;  // height - 1
  std::uint32_t key1 = 0, key2 = 0;
};

SourceShape MakeSourceShape(std::int64_t width, std::int64_t height, COLORREF key1 = 0, COLORREF key2 = 0);

// p limited to [0, max]; NaN becomes 0.
inline double ClampPosition(double p, double max) {
  return p >= 0.0 ? (p <= max ? p : max) : 0.0;
}

// Source pixel (trunc(u), trunc(v)), alpha included.
inline std::uint32_t SampleNearest(const std::uint8_t* src, const SourceShape& s, double u, double v) {
  const auto c = static_cast<std::int32_t>(ClampPosition(u, s.maxU));
  const auto r = static_cast<std::int32_t>(ClampPosition(v, s.maxV));
  return Load32(src + static_cast<std::ptrdiff_t>(r) * s.stride + static_cast<std::ptrdiff_t>(c) * 4);
}

// The four samples around (c, r): P01 the next column, P10 the next memory
// row. At the last column P01 is a copy of P00, at the last row P10 is; when
// either holds P11 is a copy of P01.
template <bool kKeyed>
inline QuadSamples LoadQuad(const std::uint8_t* src, const SourceShape& s, std::int32_t c, std::int32_t r) {
  const std::uint8_t* p = src + static_cast<std::ptrdiff_t>(r) * s.stride + static_cast<std::ptrdiff_t>(c) * 4;
  const bool lastColumn = c >= s.width - 1, lastRow = r >= s.height - 1;
  QuadSamples q;
  q.p00 = Load32(p);
  q.p01 = lastColumn ? q.p00 : Load32(p + 4);
  q.p10 = lastRow ? q.p00 : Load32(p + s.stride);
  q.p11 = (lastColumn || lastRow) ? q.p01 : Load32(p + s.stride + 4);
  if constexpr (kKeyed) {
    q.t00 = IsTransparentKeyed(q.p00, s.key1, s.key2), q.t01 = IsTransparentKeyed(q.p01, s.key1, s.key2);
    q.t10 = IsTransparentKeyed(q.p10, s.key1, s.key2), q.t11 = IsTransparentKeyed(q.p11, s.key1, s.key2);
  } else {
    q.t00 = IsTransparent(q.p00), q.t01 = IsTransparent(q.p01);
    q.t10 = IsTransparent(q.p10), q.t11 = IsTransparent(q.p11);
  }
  return q;
}

// c = trunc(u), r = trunc(v), fx = trunc((u - c) * 256), fy likewise, then
// the transparent-colour filter of the four samples.
template <bool kKeyed>
inline std::uint32_t SampleBilinearAt(const std::uint8_t* src, const SourceShape& s, double u, double v) {
  u = ClampPosition(u, s.maxU);
  v = ClampPosition(v, s.maxV);
  const auto c = static_cast<std::int32_t>(u), r = static_cast<std::int32_t>(v);
  const auto fx = static_cast<int>((u - c) * 256.0), fy = static_cast<int>((v - r) * 256.0);
  return TransparentBilinear(LoadQuad<kKeyed>(src, s, c, r), fx, fy);
}

// Transparent samples (alpha 0) take the colour of visible neighbours.
inline std::uint32_t SampleBilinear(const std::uint8_t* src, const SourceShape& s, double u, double v) {
  return SampleBilinearAt<false>(src, s, u, v);
}

// As SampleBilinear; samples of either key colour also count as transparent
// and their alpha as 0.
inline std::uint32_t SampleBilinearKeyed(const std::uint8_t* src, const SourceShape& s, double u, double v) {
  return SampleBilinearAt<true>(src, s, u, v);
}

}  // namespace iu::warp

#endif  // IU_WARP_SAMPLERS_H
