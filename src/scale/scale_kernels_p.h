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

// The filter and blend step as the SIMD rows compute it in 16-bit lanes:
// ((a << 8) + (b - a) * f) >> 8, the sum wrapping at 2^16. The exact sum is
// a * (256 - f) + b * f, which for a, b in 0 ... 255 and f in 0 ... 256 never
// exceeds 255 * 256, so nothing is lost to the wrap and the result equals
// a + ((b - a) * f >> 8) with an arithmetic shift (BilinearStep for f <= 255,
// BlendChannel for f <= 256). The vertical passes use the two-multiply form
// (a * (256 - f) + b * f) >> 8 of the same sum.
constexpr int LerpU16(int a, int b, int f) {
  const auto sum =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(a << 8) + static_cast<std::uint16_t>((b - a) * f));
  return sum >> 8;
}

// The horizontal step as the SIMD rows compute it with a high multiply:
// a + ((2 * (b - a)) * (f << 7) >> 16), arithmetic shift; 2 * 128 = 256, so
// this is a + ((b - a) * f >> 8) (BilinearStep) for f in 0 ... 255, and both
// factors fit signed 16-bit lanes.
constexpr int StepMulHi(int a, int b, int f) {
  return a + ((2 * (b - a) * (f << 7)) >> 16);
}

// Eight consecutive destination columns of a dense first pass: the first
// item they read and each one's item relative to it (SIMD rows permute the
// eight out of one or two whole-vector loads when span < 16).
struct Block8 {
  std::int32_t base;
  std::int32_t span;  // last item - base
  std::int32_t offset[8];
};

// A first pass and the horizontal pass that reads it.
struct PassForm {
  // Dense: the first pass covers source columns firstX .. firstX+items-1 and
  // destination column j reads item index[j]. Sparse: one item (or, for the
  // plain pass, one gathered pair) per destination column.
  bool sparse = false;
  std::int32_t firstX = 0;
  std::int32_t items = 0;
  std::int32_t simdItems = 0;           // quads: leading items whose neighbour is the next column
  const std::int32_t* index = nullptr;  // dense only
  const Block8* blocks = nullptr;       // dense only: one per full 8 destination columns
  std::int32_t maxSpan = 0;             // the largest span of the blocks
  std::uint8_t* left = nullptr;         // output: left sample of each item (whole vectors may be read past the end)
  std::uint8_t* right = nullptr;        // output: right sample of each item
  std::uint8_t* gather = nullptr;       // sparse plain pass: top and bottom samples gathered per destination column
};

// What a vertical pass saw in one source row, over the columns it read.
struct RowFlags {
  bool transparent = false;  // a pixel with alpha 0 (or a key colour, keyed)
  bool opaque = false;       // every alpha 255
};

// The flags of the source rows a transparent row saw last (by address).
struct RowCache {
  const std::uint8_t* row[2] = {nullptr, nullptr};
  RowFlags flags[2];
  bool sticky = false;  // the last alpha-aware pass met a transparent sample
};

// The visited columns of one call, as the bilinear rows need them.
struct BilinearColumns {
  std::int32_t count = 0;            // destination columns
  const std::int32_t* x0 = nullptr;  // sampled source column of each (0 = first column of the source rectangle)
  const std::uint8_t* fx = nullptr;  // column fraction of each
  std::int32_t lastX = 0;            // last column of the source rectangle; neighbours clamp to it
  bool keyed = false;                // transparent rows: key colours count as transparent
  std::uint32_t key1 = 0, key2 = 0;  // pixel-order colour words (0x00RRGGBB)

  // Two-pass forms, filled by BilinearPlan.
  const std::int32_t* fx7 = nullptr;  // per column: fx << 7 in both 16-bit halves
  PassForm plain;                     // the plain vertical filter (composite; transparent rows without
                                      // transparent samples, where the substitution changes nothing)
  PassForm quads;                     // the alpha-aware vertical filter (transparent rows)
  RowCache* cache = nullptr;
};

// Owns the arrays of a BilinearColumns two-pass form.
class BilinearPlan {
 public:
  enum class Kind { kComposite, kTransparent };
  BilinearPlan() = default;
  ~BilinearPlan();
  BilinearPlan(const BilinearPlan&) = delete;
  BilinearPlan& operator=(const BilinearPlan&) = delete;

  // Fills the two-pass forms of `columns` from its count, x0 and lastX (x0
  // non-decreasing, in 0 .. lastX). Returns false when memory runs out.
  bool Build(Kind kind, BilinearColumns* columns);

 private:
  void* memory_ = nullptr;
  RowCache cache_;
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
// Items from .. to-1 of the alpha-aware first pass: the vertical half of
// TransparentBilinear at source column firstX + i (dense) or x0[i] (sparse).
void TransparentPass32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, int from, int to, int fy,
                              const BilinearColumns& c);
// Destination pixels from .. to-1 of the horizontal pass over `form`: s =
// left + ((right - left) * fx >> 8) per byte; stored, or composited over dst.
void HorizontalCopy32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c, const PassForm& form);
void HorizontalComposite32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c, const PassForm& form);
// Sparse plain pass: gathers the top and bottom samples at x0 and at the
// clamped neighbour into form.gather (four runs of count pixels).
void GatherPlain32(const std::uint8_t* top, const std::uint8_t* bottom, const BilinearColumns& c);
// The flags of the pixels [p, p + count) merged into *flags.
void MergeFlags32_Scalar(const std::uint8_t* p, int count, const BilinearColumns& c, RowFlags* flags);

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
