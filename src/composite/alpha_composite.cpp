#include "composite/alpha_composite.h"

#include <cstring>

#include "composite/geometry.h"
#include "composite/pixel.h"

namespace iu {
namespace {

HRESULT Map(void* dstBits, const BITMAPINFOHEADER* dstHeader, int dstBitCount, LONG x, LONG y, LONG width, LONG height,
            const void* srcBits, const BITMAPINFOHEADER* srcHeader, int srcBitCount, LONG sx, LONG sy, PairMapping* m) {
  PairRequest r;
  r.dstBits = dstBits, r.dstHeader = dstHeader, r.dstBitCount = dstBitCount;
  r.x = x, r.y = y, r.width = width, r.height = height;
  r.srcBits = srcBits, r.srcHeader = srcHeader, r.srcBitCount = srcBitCount;
  r.sx = sx, r.sy = sy;
  return MapPair(r, m);
}

// 32 -> 32 and 32 -> 24: colour blended by source alpha; a 32-bit destination becomes opaque.
void BlendRow32(const std::uint8_t* s, std::uint8_t* d, int count, int dstBytes) {
  for (int i = 0; i < count; ++i, s += 4, d += dstBytes) {
    const int a = AlphaWeight(s[3]);
    d[0] = BlendChannel(d[0], s[0], a);
    d[1] = BlendChannel(d[1], s[1], a);
    d[2] = BlendChannel(d[2], s[2], a);
    if (dstBytes == 4) d[3] = 255;
  }
}

// 24 -> 32: colour copied, alpha 255.
void CopyRow24to32(const std::uint8_t* s, std::uint8_t* d, int count) {
  for (int i = 0; i < count; ++i, s += 3, d += 4) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
  }
}

}  // namespace

HRESULT AlphaCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                           const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy) {
  if (!dstHeader || !srcHeader) return E_INVALIDARG;
  const int dstBitCount = dstHeader->biBitCount > 24 ? 32 : 24;
  const int srcBitCount = srcHeader->biBitCount > 24 ? 32 : 24;
  PairMapping m;
  const HRESULT hr =
      Map(dstBits, dstHeader, dstBitCount, x, y, width, height, srcBits, srcHeader, srcBitCount, sx, sy, &m);
  if (hr != S_OK || m.Empty()) return hr;
  for (std::int32_t k = 0; k < m.rows; ++k) {
    const std::uint8_t* s = m.SrcRow(k);
    std::uint8_t* d = m.DstRow(k);
    if (srcBitCount == 32)
      BlendRow32(s, d, m.cols, m.dstPixelBytes);
    else if (dstBitCount == 32)
      CopyRow24to32(s, d, m.cols);
    else
      std::memcpy(d, s, static_cast<std::size_t>(m.cols) * 3);
  }
  return S_OK;
}

HRESULT CopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                   const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy) {
  PairMapping m;
  const HRESULT hr = Map(dstBits, dstHeader, 32, x, y, width, height, srcBits, srcHeader, 32, sx, sy, &m);
  if (hr != S_OK || m.Empty()) return hr;
  for (std::int32_t k = 0; k < m.rows; ++k)
    std::memmove(m.DstRow(k), m.SrcRow(k), static_cast<std::size_t>(m.cols) * 4);
  return S_OK;
}

}  // namespace iu
