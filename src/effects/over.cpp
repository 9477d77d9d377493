/*
 * Lays one 32-bit image rectangle over another, blending by both alphas. The entry point has the
 * rectangles mapped to rows first, then runs the row kernel picked for the current CPU level on
 * each row pair. The scalar kernel works pixel by pixel in place on the destination.
 */
#include "effects/over.h"

#include "base/cpu.h"
#include "dib/geometry.h"
#include "effects/over_p.h"

namespace iu {

void OverRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count) {
  for (int i = 0; i < count; ++i, src += 4, dst += 4) {
    const int S = src[3], D = dst[3];
    // The shift divides by 256, not 255, so two opaque pixels give k = 255 - 254 = 1 and out =
    // 256; alphas of 128 give k = 64 and out = 192.
    const int k = D - ((S * D) >> 8);
    const int out = S + k;
    if (out > 255) {
      for (int c = 0; c < 3; ++c) {
        // With out = 256, two colour bytes of 255 give 65280 / 255 = 256, hence the cap.
        const int v = (src[c] * S + dst[c] * k) / 255;
        dst[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
      }
      dst[3] = 255;
    } else if (out > 0) {
      for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * S + dst[c] * k) / out);
      dst[3] = static_cast<std::uint8_t>(out);
    } else {
      for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] + dst[c]) / 4);
      dst[3] = 0;
    }
  }
}

const OverKernels& OverKernelsFor(cpu::Level level) {
  static constexpr OverKernels kScalar{OverRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr OverKernels kSSE2{OverRow32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr OverKernels kAVX2{OverRow32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

HRESULT CompositeOverRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                            const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy) {
  PairMapping m;
  const HRESULT hr =
      MapPair(RequestOf(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, sx, sy), &m);
  // An empty mapping returns its status before any row is touched.
  if (hr != S_OK || m.Empty()) return hr;
  const OverRow32Fn row = OverKernelsFor(cpu::Current()).over32;
  for (std::int32_t k = 0; k < m.rows; ++k) row(m.SrcRow(k), m.DstRow(k), m.cols);
  return S_OK;
}

}  // namespace iu
