/*
 * Holds the reference span loops, which the SIMD kernels must match byte for byte and to which
 * they hand their leftover pixels. A group call runs its spans one after another through a row
 * kernel, which samples the source once per destination pixel. WarpSpanKernelsFor selects the set
 * of group kernels for a CPU level.
 */
#include <cstddef>

#include "warp/warp_span_p.h"

namespace iu::warp {

SourceShape MakeSourceShape(std::int64_t width, std::int64_t height, COLORREF key1, COLORREF key2) {
  SourceShape s;
  s.width = width;
  s.height = height;
  // Rows are taken as packed 4-byte pixels without padding: a width of 5 gives a stride of 20 and
  // a maxU of 4.
  s.stride = static_cast<std::ptrdiff_t>(width * 4);
  s.maxU = static_cast<double>(width - 1);
  s.maxV = static_cast<double>(height - 1);
  s.key1 = KeyToPixel(key1);
  s.key2 = KeyToPixel(key2);
  return s;
}

namespace {

// The sampler is a template argument, so each instantiation has a fixed call target that can be
// inlined into the loop.
template <std::uint32_t (*kSample)(const std::uint8_t*, const SourceShape&, double, double)>
void SpanLoop(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape, const SpanSteps& steps) {
  double u = steps.u, v = steps.v;
  for (int i = 0; i < count; ++i) {
    Store32(dst + static_cast<std::ptrdiff_t>(i) * 4, kSample(src, shape, u, v));
    // Accumulate rather than compute u + i * du: the rounding differs, and the SIMD chains repeat
    // exactly these additions. A count of 0 writes nothing, which happens when the side-by-side
    // steps used up a span.
    u += steps.du;
    v += steps.dv;
  }
}

}  // namespace

void WarpSpanNearest32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                              const SpanSteps& steps) {
  SpanLoop<SampleNearest>(src, dst, count, shape, steps);
}

void WarpSpanBilinear32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                               const SpanSteps& steps) {
  SpanLoop<SampleBilinear>(src, dst, count, shape, steps);
}

void WarpSpanBilinearKeyed32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                    const SpanSteps& steps) {
  SpanLoop<SampleBilinearKeyed>(src, dst, count, shape, steps);
}

namespace {

template <void (*kSpan)(const std::uint8_t*, std::uint8_t*, int, const SourceShape&, const SpanSteps&)>
void GroupLoop(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& g) {
  for (int i = 0; i < g.size; ++i) kSpan(src, g.dst[i], g.count[i], shape, {g.u[i], g.v[i], g.du, g.dv});
}

}  // namespace

void WarpGroupNearest32_Scalar(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  GroupLoop<WarpSpanNearest32_Scalar>(src, shape, group);
}

void WarpGroupBilinear32_Scalar(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  GroupLoop<WarpSpanBilinear32_Scalar>(src, shape, group);
}

void WarpGroupBilinearKeyed32_Scalar(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  GroupLoop<WarpSpanBilinearKeyed32_Scalar>(src, shape, group);
}

const WarpSpanKernels& WarpSpanKernelsFor(cpu::Level level) {
  // The three entries share one function type, so a swapped order would still compile; keep
  // nearest, bilinear, keyed. Static storage keeps the returned reference valid after the call.
  static constexpr WarpSpanKernels kScalar{WarpGroupNearest32_Scalar, WarpGroupBilinear32_Scalar,
                                           WarpGroupBilinearKeyed32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr WarpSpanKernels kSSE2{WarpGroupNearest32_SSE2, WarpGroupBilinear32_SSE2,
                                         WarpGroupBilinearKeyed32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr WarpSpanKernels kAVX2{WarpGroupNearest32_AVX2, WarpGroupBilinear32_AVX2,
                                         WarpGroupBilinearKeyed32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

}  // namespace iu::warp
