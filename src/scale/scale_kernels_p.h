// Row kernels of the scaling primitives (32-bit pixels: blue, green, red,
// alpha; straight alpha). Each has a scalar reference and SSE2 / AVX2
// variants with the same signature that give identical bytes. Source and
// destination rows must not overlap.
//
// The bilinear rows filter vertically first, then horizontally (see
// scale/README.md). Their scalar references compute each destination pixel
// directly from its four samples; the SIMD variants split a row into two
// passes over a per-call plan (BilinearPlan): a first pass that filters the
// needed source columns vertically into a left and a right sample per item,
// and a horizontal pass over the destination pixels.
#ifndef IU_SCALE_SCALE_KERNELS_P_H
#define IU_SCALE_SCALE_KERNELS_P_H

#include <cstddef>
#include <cstdint>

#include "base/cpu.h"

namespace iu::scale {

// The filter and blend step as the SIMD rows compute it in unsigned 16-bit
// lanes: (a * (256 - f) + b * f) >> 8, truncating. For a, b in 0 ... 255 the
// sum never exceeds 255 * 256, and the result equals a + ((b - a) * f >> 8)
// with an arithmetic shift (BilinearStep for f <= 255, BlendChannel for
// f <= 256).
constexpr int LerpU16(int a, int b, int f) {
  return static_cast<int>(static_cast<std::uint16_t>(a * (256 - f) + b * f) >> 8);
}

// The visited columns of one call, as the bilinear rows need them.
struct BilinearColumns {
  std::int32_t count = 0;            // destination columns
  const std::int32_t* x0 = nullptr;  // sampled source column of each (0 = first column of the source rectangle)
  const std::uint8_t* fx = nullptr;  // column fraction of each
  std::int32_t lastX = 0;            // last column of the source rectangle; neighbours clamp to it
  bool keyed = false;                // transparent rows: key colours count as transparent
  std::uint32_t key1 = 0, key2 = 0;  // pixel-order colour words (0x00RRGGBB)

  // Two-pass form, filled by BilinearPlan.
  bool sparse = false;                  // first pass per destination column (else one per source column)
  std::int32_t firstX = 0;              // dense: first source column of the first pass
  std::int32_t passCount = 0;           // items of the first pass
  const std::int32_t* index = nullptr;  // dense: item of each destination column (x0 - firstX); sparse: null
  std::uint8_t* left = nullptr;         // first pass output: left sample of each item (+ 8 pixels of slack)
  std::uint8_t* right = nullptr;        // right sample of each item (+ 8 pixels of slack)
  std::uint8_t* gather = nullptr;       // sparse composite rows: the gathered top and bottom samples
};

// Owns the arrays of a BilinearColumns two-pass form.
class BilinearPlan {
 public:
  enum class Kind { kComposite, kTransparent };
  BilinearPlan() = default;
  ~BilinearPlan();
  BilinearPlan(const BilinearPlan&) = delete;
  BilinearPlan& operator=(const BilinearPlan&) = delete;

  // Fills columns' two-pass form for its count, x0 and lastX (x0 must be
  // non-decreasing, in 0 .. lastX). Returns false when memory runs out.
  bool Build(Kind kind, BilinearColumns* columns);

 private:
  void* memory_ = nullptr;
};

// dst[j] = src[xpos[j]], all four bytes.
using PointRowFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
// Composites src[xpos[j]] over dst[j]: colour d + ((s - d) * a >> 8) with
// a = (s.alpha + 1) & ~1, arithmetic shift; alpha becomes 255.
using PointCompositeRowFn = PointRowFn;
// Bilinear rows: destination pixel j filters top/bottom at x0[j] and its
// clamped neighbour with fx[j] and fy. The composite row blends the filtered
// pixel over dst as PointCompositeRowFn does; the transparent row first
// gives transparent samples (alpha 0, or a key colour when keyed) the colour
// of visible neighbours (TransparentBilinear) and stores the result.
using BilinearRowFn = void (*)(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                               int fy, const BilinearColumns& columns);

void PointRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void PointCompositeRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void BilinearCompositeRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& columns);
void TransparentBilinearRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                     int fy, const BilinearColumns& columns);

#if defined(IU_SIMD_SSE2)
void PointRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void PointCompositeRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void BilinearCompositeRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                 int fy, const BilinearColumns& columns);
void TransparentBilinearRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& columns);
#endif
#if defined(IU_SIMD_AVX2)
void PointRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void PointCompositeRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void BilinearCompositeRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                 int fy, const BilinearColumns& columns);
void TransparentBilinearRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& columns);
#endif

// The pass-level scalar helpers the SIMD rows use for their leftovers.

// out = top + ((bottom - top) * fy >> 8) per byte, over `count` pixels.
void VerticalPass32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy);
// Items from .. to-1 of the transparent first pass: the vertical half of
// TransparentBilinear at source column firstX + i (dense) or x0[i] (sparse).
void TransparentPass32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, int from, int to, int fy,
                              const BilinearColumns& c);
// Destination pixels from .. to-1 of the horizontal pass: s = left +
// ((right - left) * fx >> 8) per byte; stored, or composited over dst.
void HorizontalCopy32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c);
void HorizontalComposite32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c);
// Sparse composite rows: gathers top and bottom samples at x0 and at the
// clamped neighbour into c.gather (four runs of count pixels).
void GatherComposite32(const std::uint8_t* top, const std::uint8_t* bottom, const BilinearColumns& c);

// The kernels for one instruction-set level.
struct ScaleKernels {
  PointRowFn pointCopy;
  PointCompositeRowFn pointComposite;
  BilinearRowFn bilinearComposite;
  BilinearRowFn transparentBilinear;
};
const ScaleKernels& KernelsFor(cpu::Level level);
inline const ScaleKernels& CurrentKernels() {
  return KernelsFor(cpu::Current());
}

}  // namespace iu::scale

#endif  // IU_SCALE_SCALE_KERNELS_P_H
