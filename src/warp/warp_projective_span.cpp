/*
 * Fills a run of 32-bit destination pixels, finding each source position by dividing two running
 * sums by a third. The scalar kernels do this pixel by pixel in SpanLoop. The SIMD kernels go
 * through CellSpan, which stores a chunk of sums, has a cell kernel turn them into source cells
 * and then copies or filters the samples. Both paths must add in the same order, or their bytes
 * would drift apart. PerspectiveSpanKernelsFor hands out the set of three kernels for a CPU level.
 */
#include <cstddef>

#include "warp/warp_projective_span_p.h"

namespace iu::warp {
namespace {

// The sampler is a template argument, so each filter gets its own loop. With q = 1, dq = 1, uq = 0
// and duq = 4, the first three pixels sample u = 0, 4 / 2 = 2 and 8 / 3 = 2.67: equal steps in the
// sums, unequal steps in the source.
template <std::uint32_t (*kSample)(const std::uint8_t*, const SourceShape&, double, double)>
void SpanLoop(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
              const PerspectiveSteps& steps) {
  double q = steps.q, uq = steps.uq, vq = steps.vq;
  for (int i = 0; i < count; ++i) {
    // One reciprocal and two products, not two quotients: uq / q can round differently from z *
    // uq, and the vector kernels compute the latter.
    const double z = 1.0 / q;
    Store32(dst + static_cast<std::ptrdiff_t>(i) * 4, kSample(src, shape, z * uq, z * vq));
    // Stepping after the store makes pixel 0 use the starting values. Computing q + i * dq instead
    // would round differently from the repeated sum.
    q += steps.dq;
    uq += steps.duq;
    vq += steps.dvq;
  }
}

// The chain of n pixels from *s, padded to whole vectors, and *s advanced
// past them by the same additions as SpanLoop.
void AdvanceChain(PerspectiveSteps* s, int n, PerspectiveChain* chain) {
  double q = s->q, uq = s->uq, vq = s->vq;
  for (int i = 0; i < n; ++i) {
    chain->q[i] = q, chain->uq[i] = uq, chain->vq[i] = vq;
    q += s->dq, uq += s->duq, vq += s->dvq;
  }
  // Fills the last group of four, the widest vector used. For n = 5, lanes 5 to 7 get q = 1, so
  // the kernel divides by a harmless value instead of stale memory. A full chunk of 64 needs no
  // padding.
  for (int i = n; i < kPerspectiveChunk && i % 4 != 0; ++i) chain->q[i] = 1.0, chain->uq[i] = 0.0, chain->vq[i] = 0.0;
  // The locals stopped at pixel n, untouched by the padding, so the next chunk continues exactly
  // where SpanLoop would be.
  s->q = q, s->uq = uq, s->vq = vq;
}

// A span through an instruction-set cell kernel, then the samples of each
// cell read here (nearest) or filtered by an SSE2 kernel (bilinear).
template <WarpFilter kFilter>
void CellSpan(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& s, PerspectiveSteps steps,
              PerspectiveCellsFn cellsOf, [[maybe_unused]] PerspectiveFilterFn filter = nullptr) {
  // Both buffers are reused by every chunk; `steps` is a by-value copy that carries the position
  // between chunks.
  PerspectiveChain chain;
  PerspectiveCells cells;
  for (int done = 0; done < count;) {
    // A count of 150 is drawn as 64, 64 and 22 pixels; the last chunk pads lanes 22 and 23. A
    // count of zero draws nothing.
    const int n = count - done < kPerspectiveChunk ? count - done : kPerspectiveChunk;
    AdvanceChain(&steps, n, &chain);
    cellsOf(chain, n, s, &cells);
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(done) * 4;
    if constexpr (kFilter == WarpFilter::kNearest) {
      // Stops at n, so the cells of padded lanes never reach the destination. The casts widen row
      // and column before the multiplication, keeping large offsets out of 32-bit arithmetic.
      for (int j = 0; j < n; ++j)
        Store32(out + static_cast<std::ptrdiff_t>(j) * 4,
                Load32(src + static_cast<std::ptrdiff_t>(cells.r[j]) * s.stride +
                       static_cast<std::ptrdiff_t>(cells.c[j]) * 4));
    } else {
      // Bilinear instantiations must pass a filter, because the null default would be called here;
      // only the nearest branch does without one.
      filter(src, s, cells, n, out);
    }
    done += n;
  }
}

}  // namespace

void PerspectiveSpanNearest32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                     const PerspectiveSteps& steps) {
  SpanLoop<SampleNearest>(src, dst, count, shape, steps);
}

void PerspectiveSpanBilinear32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                      const PerspectiveSteps& steps) {
  SpanLoop<SampleBilinear>(src, dst, count, shape, steps);
}

void PerspectiveSpanBilinearKeyed32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count,
                                           const SourceShape& shape, const PerspectiveSteps& steps) {
  SpanLoop<SampleBilinearKeyed>(src, dst, count, shape, steps);
}

#if defined(IU_SIMD_SSE2)
void PerspectiveSpanNearest32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                   const PerspectiveSteps& steps) {
  CellSpan<WarpFilter::kNearest>(src, dst, count, shape, steps, PerspectiveCells_SSE2);
}

void PerspectiveSpanBilinear32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                    const PerspectiveSteps& steps) {
  CellSpan<WarpFilter::kBilinear>(src, dst, count, shape, steps, PerspectiveCells_SSE2, PerspectiveFilterBilinear_SSE2);
}

void PerspectiveSpanBilinearKeyed32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count,
                                         const SourceShape& shape, const PerspectiveSteps& steps) {
  CellSpan<WarpFilter::kBilinearKeyed>(src, dst, count, shape, steps, PerspectiveCells_SSE2,
                                       PerspectiveFilterBilinearKeyed_SSE2);
}
#endif

#if defined(IU_SIMD_AVX2)
void PerspectiveSpanNearest32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                   const PerspectiveSteps& steps) {
  CellSpan<WarpFilter::kNearest>(src, dst, count, shape, steps, PerspectiveCells_AVX2);
}

void PerspectiveSpanBilinear32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                    const PerspectiveSteps& steps) {
  // Only the cells use AVX2. The filter is the SSE2 one, so this kernel needs the SSE2 functions
  // in the build too.
  CellSpan<WarpFilter::kBilinear>(src, dst, count, shape, steps, PerspectiveCells_AVX2, PerspectiveFilterBilinear_SSE2);
}

void PerspectiveSpanBilinearKeyed32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count,
                                         const SourceShape& shape, const PerspectiveSteps& steps) {
  CellSpan<WarpFilter::kBilinearKeyed>(src, dst, count, shape, steps, PerspectiveCells_AVX2,
                                       PerspectiveFilterBilinearKeyed_SSE2);
}
#endif

const PerspectiveSpanKernels& PerspectiveSpanKernelsFor(cpu::Level level) {
  // The initialisers follow the field order nearest, bilinear, bilinearKeyed. All three share one
  // pointer type, so the compiler would not notice a swap. Static storage keeps the returned
  // reference valid.
  static constexpr PerspectiveSpanKernels kScalar{PerspectiveSpanNearest32_Scalar, PerspectiveSpanBilinear32_Scalar,
                                                  PerspectiveSpanBilinearKeyed32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr PerspectiveSpanKernels kSSE2{PerspectiveSpanNearest32_SSE2, PerspectiveSpanBilinear32_SSE2,
                                                PerspectiveSpanBilinearKeyed32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr PerspectiveSpanKernels kAVX2{PerspectiveSpanNearest32_AVX2, PerspectiveSpanBilinear32_AVX2,
                                                PerspectiveSpanBilinearKeyed32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

}  // namespace iu::warp
