/*
 * Gathers the arguments of the masked operations into a PairRequest and hands it to KeyedRect with
 * an operation, the key and a destination alpha. The general entry point picks the operation from
 * the two bit counts, and the other two have it fixed. No pixel is touched here.
 */
#include "composite/masked.h"

#include "composite/keyed_p.h"
#include "dib/geometry.h"

namespace iu {
HRESULT MaskedCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                            const void* srcBits, const BITMAPINFOHEADER* srcHeader, const void* maskBits,
                            const BITMAPINFOHEADER* maskHeader, LONG sx, LONG sy, COLORREF key) {
  // The bit counts are read below, so the headers need their own null check before any request
  // exists.
  if (!dstHeader || !srcHeader) return E_INVALIDARG;
  const bool dst32 = dstHeader->biBitCount > 24, src32 = srcHeader->biBitCount > 24;
  if (dst32 && src32)
    return MaskedCompositeRect32to32(dstBits, dstHeader, x, y, width, height, srcBits, srcHeader, maskBits, maskHeader,
                                     sx, sy, key, 255);
  // The demanded counts are exact: a 16-bit header asks for 24 here, which MapPair's comparison
  // refuses.
  const PairRequest r = RequestOf(dstBits, dstHeader, dst32 ? 32 : 24, x, y, width, height, srcBits, srcHeader,
                                  src32 ? 32 : 24, maskBits, maskHeader, sx, sy);
  // Both images being 32-bit was handled above, so a 32-bit source here means a 24-bit
  // destination.
  const KeyedOp op = src32 ? KeyedOp::kBlend32to24 : (dst32 ? KeyedOp::kCopy24to32 : KeyedOp::kCopy24to24);
  return KeyedRect(r, op, key, 255);
}

HRESULT MaskedCompositeRect32to32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                                  LONG height, const void* srcBits, const BITMAPINFOHEADER* srcHeader,
                                  const void* maskBits, const BITMAPINFOHEADER* maskHeader, LONG sx, LONG sy,
                                  COLORREF key, LONG alpha) {
  const PairRequest r =
      RequestOf(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, maskBits, maskHeader, sx, sy);
  // Clamping must come before the cast, which alone would turn 256 into 0.
  return KeyedRect(r, KeyedOp::kBlend32to32, key, static_cast<std::uint8_t>(ClampByte(alpha)));
}

HRESULT MaskedCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                         const void* srcBits, const BITMAPINFOHEADER* srcHeader, const void* maskBits,
                         const BITMAPINFOHEADER* maskHeader, LONG sx, LONG sy, COLORREF key) {
  const PairRequest r =
      RequestOf(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, maskBits, maskHeader, sx, sy);
  return KeyedRect(r, KeyedOp::kCopy32, key, 255);
}

}  // namespace iu
