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

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// BilinearStep(a, b, f) as the SSE2 filter computes it on 16-bit lanes: a
// plus the high half of the signed product 2 (b - a) * 128 f (both factors
// fit 16 bits); taking the high half rounds toward minus infinity, as the
// arithmetic shift does.
constexpr int MulHiLerp(int a, int b, int f) {
  return a + ((2 * (b - a) * (128 * f)) >> 16);
}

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

// What the SIMD group kernels share, over the operations `V` of one
// instruction set (defined in its file, so each instantiation is its own):
//   V::Chains, V::Bound      the four spans' position chains of u (or v); a
//                            bound broadcast to be compared with them
//   V::Load(p), V::Store(p, chains)   four doubles, 32-byte aligned
//   V::Inside(chains, lo, hi)         every position in (lo, hi), not NaN
//   V::Steps<kFilter>(src, shape, group, common, &u, &v)
//       the pixels side by side, at most `common` of each span from its
//       start, advancing the chains; returns how many
//
// Runs the first pass of a chunk without clamping the positions, and again
// with clamping if a position left the range where that makes no difference.
// Positions move monotonically along a chain (adding the same step never
// reverses the order under rounding), so checking where each chain starts
// and ends checks every position between.
template <class V, class Pass>
inline void PositionsOfChunk(typename V::Chains* u, typename V::Chains* v, typename V::Bound uLow,
                             typename V::Bound uHigh, typename V::Bound vLow, typename V::Bound vHigh,
                             const Pass& pass) {
  const typename V::Chains u0 = *u, v0 = *v;
  pass(std::false_type{}, u, v);
  if (V::Inside(u0, uLow, uHigh) && V::Inside(*u, uLow, uHigh) && V::Inside(v0, vLow, vHigh) &&
      V::Inside(*v, vLow, vHigh))
    return;
  *u = u0, *v = v0;
  pass(std::true_type{}, u, v);
}

// A group through V::Steps, then whatever the side-by-side steps left: the
// rest of each span through the reference, from the position its chain has
// reached. Pixel indices are 32-bit; the filters' scaled positions need sides
// below 2^23, and their pairs of pixels a width of two; groups of fewer than
// four spans and sources beyond that go to the reference entirely.
template <class V, WarpFilter kFilter>
void WarpGroupOf(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g) {
  constexpr WarpSpanFn kSpan = kFilter == WarpFilter::kNearest    ? WarpSpanNearest32_Scalar
                               : kFilter == WarpFilter::kBilinear ? WarpSpanBilinear32_Scalar
                                                                  : WarpSpanBilinearKeyed32_Scalar;
  int done = 0;
  alignas(32) double u[SpanGroup::kMax], v[SpanGroup::kMax];
  for (int i = 0; i < SpanGroup::kMax; ++i) u[i] = g.u[i], v[i] = g.v[i];
  bool fits = g.size == SpanGroup::kMax && s.width * s.height <= INT_MAX;
  if (kFilter != WarpFilter::kNearest) fits = fits && s.width >= 2 && s.width <= (1 << 23) && s.height <= (1 << 23);
  if (fits) {
    int common = g.count[0];
    for (int i = 1; i < SpanGroup::kMax; ++i) common = g.count[i] < common ? g.count[i] : common;
    typename V::Chains pu = V::Load(u), pv = V::Load(v);
    done = V::template Steps<kFilter>(src, s, g, common, &pu, &pv);
    V::Store(u, pu);
    V::Store(v, pv);
  }
  for (int i = 0; i < g.size; ++i)
    kSpan(src, g.dst[i] + static_cast<std::ptrdiff_t>(done) * 4, g.count[i] - done, s, {u[i], v[i], g.du, g.dv});
}

}  // namespace iu::warp

#endif  // IU_WARP_WARP_SPAN_P_H
