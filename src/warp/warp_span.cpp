#include <cstddef>

#include "warp/warp_span_p.h"

namespace iu::warp {

SourceShape MakeSourceShape(std::int64_t width, std::int64_t height, COLORREF key1, COLORREF key2) {
  SourceShape s;
  s.width = width;
  s.height = height;
  s.stride = static_cast<std::ptrdiff_t>(width * 4);
  s.maxU = static_cast<double>(width - 1);
  s.maxV = static_cast<double>(height - 1);
  s.key1 = KeyToPixel(key1);
  s.key2 = KeyToPixel(key2);
  return s;
}

namespace {

template <std::uint32_t (*kSample)(const std::uint8_t*, const SourceShape&, double, double)>
void SpanLoop(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape, const SpanSteps& steps) {
  double u = steps.u, v = steps.v;
  for (int i = 0; i < count; ++i) {
    Store32(dst + static_cast<std::ptrdiff_t>(i) * 4, kSample(src, shape, u, v));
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

WarpSpanFn SelectWarpSpan(WarpFilter filter, cpu::Level level) {
  (void)level;
  switch (filter) {
    case WarpFilter::kNearest:
      return WarpSpanNearest32_Scalar;
    case WarpFilter::kBilinear:
      return WarpSpanBilinear32_Scalar;
    case WarpFilter::kBilinearKeyed:
      return WarpSpanBilinearKeyed32_Scalar;
  }
  return WarpSpanNearest32_Scalar;
}

}  // namespace iu::warp
