// Span kernels of the warp: horizontal runs of destination pixels, each
// pixel produced by a sampler from a source position that starts at (u, v)
// and advances by (du, dv) per pixel.
//
// The position is carried by addition, pixel after pixel, as the triangle
// walk defines it, so each pixel's position depends on every addition before
// it. That chain of additions is what limits a single span; the SIMD kernels
// therefore work on a group of up to four spans of one triangle at once, one
// chain per span side by side, and every variant sees exactly the doubles of
// the scalar loop and gives the same bytes. Source and destination must not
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

// Reference row kernels, one span each.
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

// Up to four spans sharing the per-pixel change (du, dv), as the rows of one
// triangle do. Span i writes count[i] pixels from dst[i], its first position
// (u[i], v[i]).
struct SpanGroup {
  static constexpr int kMax = 4;
  int size = 0;
  std::uint8_t* dst[kMax] = {};
  int count[kMax] = {};
  double u[kMax] = {}, v[kMax] = {};
  double du = 0.0, dv = 0.0;
};

using WarpGroupFn = void (*)(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);

// Each span of the group through the reference row kernel.
void WarpGroupNearest32_Scalar(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
void WarpGroupBilinear32_Scalar(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
void WarpGroupBilinearKeyed32_Scalar(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);

#if defined(IU_SIMD_SSE2)
// Four spans side by side, one pixel of each per step; otherwise as the AVX2
// kernels below.
void WarpGroupNearest32_SSE2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
void WarpGroupBilinear32_SSE2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
void WarpGroupBilinearKeyed32_SSE2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
#endif
#if defined(IU_SIMD_AVX2)
// Four spans side by side, two pixels of each per step; what is left of each
// span goes through the reference kernel. Groups of fewer than four spans,
// and sources of more than 2^31 - 1 pixels, go to the reference entirely.
void WarpGroupNearest32_AVX2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
void WarpGroupBilinear32_AVX2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
void WarpGroupBilinearKeyed32_AVX2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group);
#endif

struct WarpSpanKernels {
  WarpGroupFn nearest;
  WarpGroupFn bilinear;
  WarpGroupFn bilinearKeyed;

  WarpGroupFn For(WarpFilter filter) const {
    return filter == WarpFilter::kNearest ? nearest : filter == WarpFilter::kBilinear ? bilinear : bilinearKeyed;
  }
};

// The kernels for `level`, falling back to lower levels this build lacks.
const WarpSpanKernels& WarpSpanKernelsFor(cpu::Level level);

}  // namespace iu::warp

#endif  // IU_WARP_WARP_SPAN_P_H
