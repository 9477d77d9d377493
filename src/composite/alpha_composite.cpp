/*
 * Composites or copies a rectangle between two bitmaps of 24 or 32 bits per pixel. Both entry
 * points first have MapPair check the request and turn it into a mapping, then walk that mapping
 * run by run. The alpha composite picks a row kernel by the two depths and the current CPU level;
 * equal 24-bit depths need no kernel and are block copied. The scalar kernels here are the
 * reference for the SIMD ones, which also call them for the pixels left at the end of a run.
 */
#include "composite/alpha_composite.h"

#include <cstring>

#include "composite/alpha_composite_p.h"
#include "composite/copy_rect_p.h"
#include "dib/geometry.h"
#include "dib/pixel.h"
#include "dib/row_runs.h"

namespace iu {

void BlendRow32to32_Scalar(const std::uint8_t* s, std::uint8_t* d, int count) {
  for (int i = 0; i < count; ++i, s += 4, d += 4) {
    // The weight is even and runs from 0 to 256, so alpha 255 gives 256 and yields the source
    // exactly, while alpha 0 leaves the colour as it was. With alpha 128 the weight is 128, and
    // 200 over 100 gives 100 + (100 * 128 >> 8) = 150.
    const int a = AlphaWeight(s[3]);
    d[0] = BlendChannel(d[0], s[0], a);
    d[1] = BlendChannel(d[1], s[1], a);
    d[2] = BlendChannel(d[2], s[2], a);
    // Set even where the source is fully clear, so the whole rectangle ends up opaque.
    d[3] = 255;
  }
}

// Same arithmetic as the 32-bit kernel, but the destination advances by 3 bytes and has no alpha
// to set. The SIMD variants must match these bytes, so a change to the rounding belongs in all of
// them.
void BlendRow32to24_Scalar(const std::uint8_t* s, std::uint8_t* d, int count) {
  for (int i = 0; i < count; ++i, s += 4, d += 3) {
    const int a = AlphaWeight(s[3]);
    d[0] = BlendChannel(d[0], s[0], a);
    d[1] = BlendChannel(d[1], s[1], a);
    d[2] = BlendChannel(d[2], s[2], a);
  }
}

void CopyRow24to32_Scalar(const std::uint8_t* s, std::uint8_t* d, int count) {
  for (int i = 0; i < count; ++i, s += 3, d += 4) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
  }
}

// The tables have static storage, so the returned reference stays valid after the call. A table
// for an instruction set outside this build is not compiled, and the IU_IF_ macros guard its
// mention in the call below.
const AlphaCompositeKernels& AlphaCompositeKernelsFor(cpu::Level level) {
  static constexpr AlphaCompositeKernels kScalar{BlendRow32to32_Scalar, BlendRow32to24_Scalar, CopyRow24to32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr AlphaCompositeKernels kSSE2{BlendRow32to32_SSE2, BlendRow32to24_SSE2, CopyRow24to32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr AlphaCompositeKernels kAVX2{BlendRow32to32_AVX2, BlendRow32to24_AVX2, CopyRow24to32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

namespace {

// Same-depth copies move whole row segments as one block.
void CopyRows(const PairMapping& m, int pixelBytes) {
  ForEachRun(m, [&](const std::uint8_t* s, std::uint8_t* d, const std::uint8_t*, int count) {
    // memmove allows source and destination to overlap within a run, which the blend kernels do
    // not. The count is widened before the multiplication, so the byte size is not computed in
    // int.
    std::memmove(d, s, static_cast<std::size_t>(count) * static_cast<std::size_t>(pixelBytes));
  });
}

// Adapts a kernel to the run callback; the third pointer of the callback has no use in a two-image
// operation.
void RunRows(const PairMapping& m, RowKernel kernel) {
  ForEachRun(m, [&](const std::uint8_t* s, std::uint8_t* d, const std::uint8_t*, int count) { kernel(s, d, count); });
}

}  // namespace

HRESULT AlphaCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                           const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy) {
  // Must come before the bit counts are read from the headers just below.
  if (!dstHeader || !srcHeader) return E_INVALIDARG;
  // Only chooses the variant: a 16-bit header asks for 24 and a 48-bit one for 32. MapPair gets
  // the chosen depth and is what refuses a header that does not have it.
  const int dstBitCount = dstHeader->biBitCount > 24 ? 32 : 24;
  const int srcBitCount = srcHeader->biBitCount > 24 ? 32 : 24;
  PairMapping m;
  const HRESULT hr = MapPair(
      RequestOf(dstBits, dstHeader, dstBitCount, x, y, width, height, srcBits, srcHeader, srcBitCount, sx, sy), &m);
  // An empty mapping comes with S_OK, so a rectangle clipped away returns success here without
  // touching a pixel.
  if (hr != S_OK || m.Empty()) return hr;
  const AlphaCompositeKernels& k = AlphaCompositeKernelsFor(cpu::Current());
  // A 32-bit source always blends. A 24-bit source has no alpha, so it is copied, with alpha 255
  // added when the destination has room for it.
  if (srcBitCount == 32)
    RunRows(m, dstBitCount == 32 ? k.blend32to32 : k.blend32to24);
  else if (dstBitCount == 32)
    RunRows(m, k.copy24to32);
  else
    CopyRows(m, 3);
  return S_OK;
}

// Unlike the composite, this asks for 32 bits on both sides whatever the headers say, so a 24-bit
// image is refused and not converted. Source alpha is copied as it is and is not used as a weight.
HRESULT CopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                   const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy) {
  PairMapping m;
  const HRESULT hr =
      MapPair(RequestOf(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, sx, sy), &m);
  if (hr != S_OK || m.Empty()) return hr;
  CopyRows32(m);
  return S_OK;
}

}  // namespace iu
