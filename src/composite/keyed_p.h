// Row kernels of the colour-keyed and masked composites and copies, and the
// rectangle walk they share.
//
// `key` is the prepared key colour (KeyToPixel): a pixel matches when the low
// three bytes of its word (blue, green, red) equal it; alpha never takes part.
// Keyed kernels test the source pixel, masked kernels the mask pixel at the
// same position (the mask has the source's pixel size). A matching pixel
// leaves the destination as it was. Blends use straight source alpha as in
// alpha_composite_p.h. Source, mask and destination must not overlap the
// destination. Every SIMD variant gives the same bytes as its reference.
#ifndef IU_COMPOSITE_KEYED_P_H
#define IU_COMPOSITE_KEYED_P_H

#include <cstdint>

#include "base/cpu.h"
#include "dib/geometry.h"

namespace iu {

using KeyedBlendKernel = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key,
                                  std::uint8_t alpha);
using MaskedBlendKernel = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                                   std::uint32_t key, std::uint8_t alpha);
using KeyedCopyKernel = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key);
using MaskedCopyKernel = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                                  std::uint32_t key);

// The less common depth pairs (32 -> 24, 24 -> 32, 24 -> 24) have only the
// plain loops inside KeyedRect.
//
// 32 -> 32 blend: a pixel with source alpha 0 is skipped as well; otherwise
// the colour is blended and the destination alpha becomes `alpha`.
void KeyedBlendRow32to32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key,
                                std::uint8_t alpha);
void MaskedBlendRow32to32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                                 std::uint32_t key, std::uint8_t alpha);
// 32 -> 32 copy of all four bytes.
void KeyedCopyRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key);
void MaskedCopyRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                            std::uint32_t key);

#if defined(IU_SIMD_SSE2)
void KeyedBlendRow32to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key,
                              std::uint8_t alpha);
void MaskedBlendRow32to32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                               std::uint32_t key, std::uint8_t alpha);
void KeyedCopyRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key);
void MaskedCopyRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                          std::uint32_t key);
#endif
#if defined(IU_SIMD_AVX2)
void KeyedBlendRow32to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key,
                              std::uint8_t alpha);
void MaskedBlendRow32to32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                               std::uint32_t key, std::uint8_t alpha);
void KeyedCopyRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key);
void MaskedCopyRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                          std::uint32_t key);
#endif

struct KeyedKernels {
  KeyedBlendKernel keyedBlend32to32;
  MaskedBlendKernel maskedBlend32to32;
  KeyedCopyKernel keyedCopy32;
  MaskedCopyKernel maskedCopy32;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const KeyedKernels& KeyedKernelsFor(cpu::Level level);

// The operation a keyed or masked rectangle performs per row pair.
enum class KeyedOp {
  kBlend32to32,  // takes the destination alpha
  kBlend32to24,
  kCopy24to32,
  kCopy24to24,
  kCopy32,
};

// Maps `request` (exact bit counts set; hasMask for the masked forms) and
// runs `op` over its rows. Returns MapPair's result.
HRESULT KeyedRect(const PairRequest& request, KeyedOp op, COLORREF key, std::uint8_t alpha);

}  // namespace iu

#endif  // IU_COMPOSITE_KEYED_P_H
