// Alpha-channel utilities: set, invert and soften alpha in a rectangle.
#include "alpha/alpha_methods.h"

#include "base/types.h"
#include "composite/geometry.h"
#include "store/dib_image.h"

namespace iu::alpha {

HRESULT SoftenKeyEdges(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT SoftenKeyEdgesRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG, COLORREF) {
  return E_NOTIMPL;
}

HRESULT SetAlpha(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG alpha) {
  DibImage* record = store::RecordOf(image);
  if (!record) return E_INVALIDARG;
  return self.SetAlphaRaw(record->bits, &record->info.bmiHeader, x, y, width, height, alpha);
}

HRESULT SetAlphaRaw(IImageUtility&, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                    LONG alpha) {
  SingleRequest r;
  r.bits = bits, r.header = header, r.bitCount = 32;
  r.x = x, r.y = y, r.width = width, r.height = height;
  SingleMapping m;
  const HRESULT hr = MapSingle(r, &m);
  if (hr != S_OK || m.Empty()) return hr;
  const auto value = static_cast<std::uint8_t>(ClampByte(alpha));
  for (std::int32_t k = 0; k < m.rows; ++k) {
    std::uint8_t* p = m.Row(k);
    for (std::int32_t i = 0; i < m.cols; ++i) p[i * 4 + 3] = value;
  }
  return S_OK;
}

HRESULT InvertAlpha(IImageUtility&, DibImage*, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

HRESULT InvertAlphaRaw(IImageUtility&, void*, const BITMAPINFOHEADER*, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}

}  // namespace iu::alpha
