#include "composite/keyed.h"

#include "composite/geometry.h"
#include "composite/pixel.h"

namespace iu {

HRESULT KeyedCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width, LONG height,
                        const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, COLORREF key) {
  PairRequest r;
  r.dstBits = dstBits, r.dstHeader = dstHeader, r.dstBitCount = 32;
  r.x = x, r.y = y, r.width = width, r.height = height;
  r.srcBits = srcBits, r.srcHeader = srcHeader, r.srcBitCount = 32;
  r.sx = sx, r.sy = sy;
  PairMapping m;
  const HRESULT hr = MapPair(r, &m);
  if (hr != S_OK || m.Empty()) return hr;
  const std::uint32_t k = KeyToPixel(key);
  for (std::int32_t row = 0; row < m.rows; ++row) {
    const std::uint8_t* s = m.SrcRow(row);
    std::uint8_t* d = m.DstRow(row);
    for (std::int32_t i = 0; i < m.cols; ++i, s += 4, d += 4) {
      const std::uint32_t p = Load32(s);
      if ((p & kColorMask) != k) Store32(d, p);
    }
  }
  return S_OK;
}

}  // namespace iu
