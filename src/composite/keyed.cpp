#include "composite/keyed.h"

#include "composite/keyed_p.h"
#include "dib/geometry.h"
#include "dib/pixel.h"
#include "dib/row_runs.h"

namespace iu {
namespace {

// The scalar references share one body per operation: a keyed kernel is the
// masked one with the source as its own mask. `srcBytes` is also the mask's
// pixel size.
template <int srcBytes>
bool IsKey(const std::uint8_t* m, std::uint32_t key) {
  const std::uint32_t colour = srcBytes == 4 ? (Load32(m) & kColorMask) : Load24(m);
  return colour == key;
}

void Blend32to32(const std::uint8_t* s, std::uint8_t* d, int count, const std::uint8_t* m, std::uint32_t key,
                 std::uint8_t alpha) {
  for (int i = 0; i < count; ++i, s += 4, d += 4, m += 4) {
    if (IsKey<4>(m, key)) continue;
    const int a = AlphaWeight(s[3]);
    if (a == 0) continue;
    d[0] = BlendChannel(d[0], s[0], a);
    d[1] = BlendChannel(d[1], s[1], a);
    d[2] = BlendChannel(d[2], s[2], a);
    d[3] = alpha;
  }
}

void Blend32to24(const std::uint8_t* s, std::uint8_t* d, int count, const std::uint8_t* m, std::uint32_t key) {
  for (int i = 0; i < count; ++i, s += 4, d += 3, m += 4) {
    if (IsKey<4>(m, key)) continue;
    const int a = AlphaWeight(s[3]);
    d[0] = BlendChannel(d[0], s[0], a);
    d[1] = BlendChannel(d[1], s[1], a);
    d[2] = BlendChannel(d[2], s[2], a);
  }
}

void Copy32(const std::uint8_t* s, std::uint8_t* d, int count, const std::uint8_t* m, std::uint32_t key) {
  for (int i = 0; i < count; ++i, s += 4, d += 4, m += 4)
    if (!IsKey<4>(m, key)) Store32(d, Load32(s));
}

void Copy24to32(const std::uint8_t* s, std::uint8_t* d, int count, const std::uint8_t* m, std::uint32_t key) {
  for (int i = 0; i < count; ++i, s += 3, d += 4, m += 3)
    if (!IsKey<3>(m, key)) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
}

void Copy24(const std::uint8_t* s, std::uint8_t* d, int count, const std::uint8_t* m, std::uint32_t key) {
  for (int i = 0; i < count; ++i, s += 3, d += 3, m += 3)
    if (!IsKey<3>(m, key)) d[0] = s[0], d[1] = s[1], d[2] = s[2];
}

}  // namespace

void KeyedBlendRow32to32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key,
                                std::uint8_t alpha) {
  Blend32to32(src, dst, count, src, key, alpha);
}
void MaskedBlendRow32to32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                                 std::uint32_t key, std::uint8_t alpha) {
  Blend32to32(src, dst, count, mask, key, alpha);
}
void KeyedCopyRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t key) {
  Copy32(src, dst, count, src, key);
}
void MaskedCopyRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::uint8_t* mask,
                            std::uint32_t key) {
  Copy32(src, dst, count, mask, key);
}
const KeyedKernels& KeyedKernelsFor(cpu::Level level) {
  static constexpr KeyedKernels kScalar{KeyedBlendRow32to32_Scalar, MaskedBlendRow32to32_Scalar, KeyedCopyRow32_Scalar,
                                        MaskedCopyRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr KeyedKernels kSSE2{KeyedBlendRow32to32_SSE2, MaskedBlendRow32to32_SSE2, KeyedCopyRow32_SSE2,
                                      MaskedCopyRow32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr KeyedKernels kAVX2{KeyedBlendRow32to32_AVX2, MaskedBlendRow32to32_AVX2, KeyedCopyRow32_AVX2,
                                      MaskedCopyRow32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

HRESULT KeyedRect(const PairRequest& request, KeyedOp op, COLORREF key, std::uint8_t alpha) {
  PairMapping m;
  const HRESULT hr = MapPair(request, &m);
  if (hr != S_OK || m.Empty()) return hr;
  const std::uint32_t k = KeyToPixel(key);
  const KeyedKernels& kernels = KeyedKernelsFor(cpu::Current());
  const bool masked = request.hasMask;
  ForEachRun(m, [&](const std::uint8_t* s, std::uint8_t* d, const std::uint8_t* mask, int count) {
    if (!masked) mask = s;
    switch (op) {
      case KeyedOp::kBlend32to32:
        if (masked)
          kernels.maskedBlend32to32(s, d, count, mask, k, alpha);
        else
          kernels.keyedBlend32to32(s, d, count, k, alpha);
        break;
      case KeyedOp::kCopy32:
        if (masked)
          kernels.maskedCopy32(s, d, count, mask, k);
        else
          kernels.keyedCopy32(s, d, count, k);
        break;
      case KeyedOp::kBlend32to24:
        Blend32to24(s, d, count, mask, k);
        break;
      case KeyedOp::kCopy24to32:
        Copy24to32(s, d, count, mask, k);
        break;
      case KeyedOp::kCopy24to24:
        Copy24(s, d, count, mask, k);
        break;
    }
  });
  return S_OK;
}

HRESULT KeyedCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                           const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF key) {
  if (!dstHeader || !srcHeader) return E_INVALIDARG;
  const bool dst32 = dstHeader->biBitCount > 24, src32 = srcHeader->biBitCount > 24;
  if (dst32 && src32)
    return KeyedCompositeRect32to32(dstBits, dstHeader, x, y, width, height, srcBits, srcHeader, sx, sy, key, 255);
  const PairRequest r =
      RequestOf(dstBits, dstHeader, dst32 ? 32 : 24, x, y, width, height, srcBits, srcHeader, src32 ? 32 : 24, sx, sy);
  const KeyedOp op = src32 ? KeyedOp::kBlend32to24 : (dst32 ? KeyedOp::kCopy24to32 : KeyedOp::kCopy24to24);
  return KeyedRect(r, op, key, 255);
}

HRESULT KeyedCompositeRect32to32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                                 LONG height, const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy,
                                 COLORREF key, LONG alpha) {
  const PairRequest r = RequestOf(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, sx, sy);
  return KeyedRect(r, KeyedOp::kBlend32to32, key, static_cast<std::uint8_t>(ClampByte(alpha)));
}

HRESULT KeyedCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                        const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF key) {
  const PairRequest r = RequestOf(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, sx, sy);
  return KeyedRect(r, KeyedOp::kCopy32, key, 255);
}

}  // namespace iu
