// Row kernels of the image effects.
//
// The bevel adds a signed delta to the blue, green and red bytes of a run of
// pixels, each clamped to 0 ... 255, alpha untouched: its row bands are
// contiguous runs, its column bands one pixel per image row, `stride` bytes
// apart. Pixels are changed in place.
//
// The shape canvas of the drop shadow and the silhouette is written whole
// from its source, shape and background alike, so that the canvas needs no
// clearing first. Source and canvas must not overlap.
#ifndef IU_EFFECTS_IMAGE_EFFECTS_P_H
#define IU_EFFECTS_IMAGE_EFFECTS_P_H

#include <cstddef>
#include <cstdint>

#include "base/cpu.h"

namespace iu {

// `count` adjacent pixels: p[c] = clamp(p[c] + delta, 0, 255) for c < 3.
using AddDeltaRowFn = void (*)(std::uint8_t* p, int count, int delta);
void AddDeltaRow32_Scalar(std::uint8_t* p, int count, int delta);
void AddDeltaRow24_Scalar(std::uint8_t* p, int count, int delta);

// `count` pixels, each `stride` bytes after the one before (the stride may
// be negative).
using AddDeltaColumnFn = void (*)(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta);
void AddDeltaColumn32_Scalar(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta);
void AddDeltaColumn24_Scalar(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta);

// dst pixel i = `value` where src pixel i's colour (alpha aside) is not
// `key`, else 0 (transparent black); 32-bit pixels.
using ShapeCanvasRow32Fn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                                    std::uint32_t key);
void ShapeCanvasRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                             std::uint32_t key);

#if defined(IU_SIMD_SSE2)
// A delta of either sign is a saturating byte add followed by a saturating
// byte subtract, one of them by 0 (deltas beyond +-255 clamp as +-255 do).
void AddDeltaRow32_SSE2(std::uint8_t* p, int count, int delta);
void AddDeltaRow24_SSE2(std::uint8_t* p, int count, int delta);
void AddDeltaColumn32_SSE2(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta);
void AddDeltaColumn24_SSE2(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta);
void ShapeCanvasRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                           std::uint32_t key);
#endif
#if defined(IU_SIMD_AVX2)
// The AVX2 table takes the SSE2 column kernels: a column is one pixel per
// step, whatever the vector width.
void AddDeltaRow32_AVX2(std::uint8_t* p, int count, int delta);
void AddDeltaRow24_AVX2(std::uint8_t* p, int count, int delta);
void ShapeCanvasRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                           std::uint32_t key);
#endif

struct EffectKernels {
  AddDeltaRowFn addDeltaRow32, addDeltaRow24;
  AddDeltaColumnFn addDeltaColumn32, addDeltaColumn24;
  ShapeCanvasRow32Fn shapeCanvas32;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const EffectKernels& EffectKernelsFor(cpu::Level level);

// The saturating add and subtract amounts of a delta: (delta, 0) for a
// positive one, (0, -delta) for a negative one, each at most 255.
struct DeltaBytes {
  std::uint8_t add, sub;
};
constexpr DeltaBytes DeltaBytesOf(int delta) {
  const int add = delta > 255 ? 255 : delta > 0 ? delta : 0;
  const int sub = delta < -255 ? 255 : delta < 0 ? -delta : 0;
  return {static_cast<std::uint8_t>(add), static_cast<std::uint8_t>(sub)};
}

}  // namespace iu

#endif  // IU_EFFECTS_IMAGE_EFFECTS_P_H
