// Span kernels of the perspective warp: horizontal runs of destination
// pixels whose source position is (u/w, v/w) divided by 1/w per pixel, the
// three quantities carried from pixel to pixel by addition as the triangle
// walk defines them.
//
// Every variant performs the same additions in the same order and the same
// division and multiplications per pixel (each correctly rounded in double
// precision, in vector lanes as in scalar code), so all give the same bytes.
// The SIMD variants divide, multiply, clamp and truncate several pixels per
// instruction; the chain of additions stays one value per step. Source and
// destination must not overlap.
#ifndef IU_WARP_WARP_PROJECTIVE_SPAN_P_H
#define IU_WARP_WARP_PROJECTIVE_SPAN_P_H

#include <cstdint>

#include "base/cpu.h"
#include "warp/samplers.h"
#include "warp/warp_span_p.h"

namespace iu::warp {

struct PerspectiveSteps {
  double q = 1.0, uq = 0.0, vq = 0.0;     // 1/w, u/w, v/w at the first pixel
  double dq = 0.0, duq = 0.0, dvq = 0.0;  // their change per pixel
};

using PerspectiveSpanFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                   const PerspectiveSteps& steps);

// Per pixel: z = 1 / q, then the sampler at (z * uq, z * vq).
void PerspectiveSpanNearest32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                     const PerspectiveSteps& steps);
void PerspectiveSpanBilinear32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                      const PerspectiveSteps& steps);
void PerspectiveSpanBilinearKeyed32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count,
                                           const SourceShape& shape, const PerspectiveSteps& steps);

#if defined(IU_SIMD_SSE2)
// Two pixels per division.
void PerspectiveSpanNearest32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                   const PerspectiveSteps& steps);
void PerspectiveSpanBilinear32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                    const PerspectiveSteps& steps);
void PerspectiveSpanBilinearKeyed32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count,
                                         const SourceShape& shape, const PerspectiveSteps& steps);
#endif
#if defined(IU_SIMD_AVX2)
// Four pixels per division.
void PerspectiveSpanNearest32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                   const PerspectiveSteps& steps);
void PerspectiveSpanBilinear32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const SourceShape& shape,
                                    const PerspectiveSteps& steps);
void PerspectiveSpanBilinearKeyed32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count,
                                         const SourceShape& shape, const PerspectiveSteps& steps);
#endif

struct PerspectiveSpanKernels {
  PerspectiveSpanFn nearest;
  PerspectiveSpanFn bilinear;
  PerspectiveSpanFn bilinearKeyed;

  PerspectiveSpanFn For(WarpFilter filter) const {
    return filter == WarpFilter::kNearest ? nearest : filter == WarpFilter::kBilinear ? bilinear : bilinearKeyed;
  }
};

// The kernels for `level`, falling back to lower levels this build lacks.
const PerspectiveSpanKernels& PerspectiveSpanKernelsFor(cpu::Level level);

// The SIMD variants work in chunks: the chain of additions of up to
// kPerspectiveChunk pixels is stored, then an instruction-set cell kernel
// turns it into the column, row and filter fractions of each pixel
// (trunc((p - trunc(p)) * 256)) of the clamped positions, and the samples
// are read pixel by pixel and, for the bilinear filters, filtered four
// pixels at a time. Arrays hold whole vectors: lanes past the chunk's end
// carry q = 1 and are ignored.
inline constexpr int kPerspectiveChunk = 64;

struct PerspectiveChain {
  alignas(16) double q[kPerspectiveChunk];
  alignas(16) double uq[kPerspectiveChunk];
  alignas(16) double vq[kPerspectiveChunk];
};

struct PerspectiveCells {
  alignas(16) std::int32_t c[kPerspectiveChunk], r[kPerspectiveChunk];
  alignas(16) std::int32_t fx[kPerspectiveChunk], fy[kPerspectiveChunk];
};

using PerspectiveCellsFn = void (*)(const PerspectiveChain& chain, int count, const SourceShape& shape,
                                    PerspectiveCells* cells);
#if defined(IU_SIMD_SSE2)
void PerspectiveCells_SSE2(const PerspectiveChain& chain, int count, const SourceShape& shape, PerspectiveCells* cells);
#endif

// dst pixel j = the transparent-colour filter (keyed: with the shape's keys)
// of the samples around cell j, for j < count. The AVX2 kernels take these
// too: the samples are read one by one, whatever the vector width.
using PerspectiveFilterFn = void (*)(const std::uint8_t* src, const SourceShape& shape, const PerspectiveCells& cells,
                                     int count, std::uint8_t* dst);
#if defined(IU_SIMD_SSE2)
void PerspectiveFilterBilinear_SSE2(const std::uint8_t* src, const SourceShape& shape, const PerspectiveCells& cells,
                                    int count, std::uint8_t* dst);
void PerspectiveFilterBilinearKeyed_SSE2(const std::uint8_t* src, const SourceShape& shape,
                                         const PerspectiveCells& cells, int count, std::uint8_t* dst);
#endif
#if defined(IU_SIMD_AVX2)
void PerspectiveCells_AVX2(const PerspectiveChain& chain, int count, const SourceShape& shape, PerspectiveCells* cells);
#endif

}  // namespace iu::warp

#endif  // IU_WARP_WARP_PROJECTIVE_SPAN_P_H
