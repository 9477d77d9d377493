// Scalar image-effect kernels and the kernel table.
#include <algorithm>

#include "dib/pixel.h"
#include "effects/image_effects_p.h"

namespace iu {
namespace {

// The sum is formed in int before clamping, so 250 + 10 gives 255 and 5 - 10 gives 0 instead of
// wrapping. Stopping at the third byte spares a 32-bit pixel's alpha and a 24-bit pixel's
// neighbour.
inline void AddDeltaPixel(std::uint8_t* p, int delta) {
  for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + delta, 0, 255));
}

}  // namespace

void AddDeltaRow32_Scalar(std::uint8_t* p, int count, int delta) {
  for (int i = 0; i < count; ++i) AddDeltaPixel(p + static_cast<std::ptrdiff_t>(i) * 4, delta);
}

void AddDeltaRow24_Scalar(std::uint8_t* p, int count, int delta) {
  for (int i = 0; i < count; ++i) AddDeltaPixel(p + static_cast<std::ptrdiff_t>(i) * 3, delta);
}

void AddDeltaColumn32_Scalar(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta) {
  for (int i = 0; i < count; ++i) AddDeltaPixel(p + i * stride, delta);
}

// One body serves both depths: a pixel's update touches three bytes, and the stride alone decides
// where the next pixel lies.
void AddDeltaColumn24_Scalar(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta) {
  AddDeltaColumn32_Scalar(p, count, stride, delta);
}

// `key` needs a zero alpha byte: the source colour is masked before the comparison, so a key with
// alpha bits would match no pixel and the whole run would become `value`.
void ShapeCanvasRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                             std::uint32_t key) {
  for (int i = 0; i < count; ++i, src += 4, dst += 4) Store32(dst, (Load32(src) & kColorMask) != key ? value : 0);
}

// The tables are static, so the returned reference stays valid after the call.
const EffectKernels& EffectKernelsFor(cpu::Level level) {
  static constexpr EffectKernels kScalar{AddDeltaRow32_Scalar, AddDeltaRow24_Scalar, AddDeltaColumn32_Scalar,
                                         AddDeltaColumn24_Scalar, ShapeCanvasRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr EffectKernels kSSE2{AddDeltaRow32_SSE2, AddDeltaRow24_SSE2, AddDeltaColumn32_SSE2,
                                       AddDeltaColumn24_SSE2, ShapeCanvasRow32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr EffectKernels kAVX2{AddDeltaRow32_AVX2, AddDeltaRow24_AVX2, AddDeltaColumn32_SSE2,
                                       AddDeltaColumn24_SSE2, ShapeCanvasRow32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

}  // namespace iu
