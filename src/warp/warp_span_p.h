// Span kernels of the warp: one horizontal run of destination pixels, each
// produced by a sampler from a source position that starts at (u, v) and
// advances by (du, dv) per pixel. The position is carried by addition, pixel
// after pixel, so every variant sees exactly the doubles the scalar loop
// sees; the variants give the same bytes. Source and destination must not
// overlap.
#ifndef IU_WARP_WARP_SPAN_P_H
#define IU_WARP_WARP_SPAN_P_H

#include <cstdint>

#include "base/cpu.h"
#include "warp/samplers.h"

namespace iu::warp {

struct SpanSteps {
  double u = 0.0, v = 0.0;    // position of the first pixel
  double du = 0.0, dv = 0.0;  // change per pixel
};

enum class WarpFilter { kNearest, kBilinear, kBilinearKeyed };

using WarpSpanFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                            const SpanSteps& steps);

// SampleNearest per pixel.
void WarpSpanNearest32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                              const SpanSteps& steps);
// SampleBilinear per pixel (transparent colour substitution).
void WarpSpanBilinear32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                               const SpanSteps& steps);
// SampleBilinearKeyed per pixel (alpha 0 or either key is transparent).
void WarpSpanBilinearKeyed32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                    const SpanSteps& steps);

// The kernel for `filter` at CPU level `level` (the best one this build has
// at or below it).
WarpSpanFn SelectWarpSpan(WarpFilter filter, cpu::Level level);

}  // namespace iu::warp

#endif  // IU_WARP_WARP_SPAN_P_H
