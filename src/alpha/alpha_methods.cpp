// Alpha-channel utilities: set, invert and soften alpha in a rectangle. The
// handle methods call their Raw twins through the interface.
#include "alpha/alpha_methods.h"

#include "alpha/alpha_channel.h"
#include "store/dib_image.h"

namespace iu::alpha {

// An image that RecordOf does not resolve is refused before any field is read; otherwise the
// record's own pixel pointer and header go to the Raw method.
HRESULT SoftenKeyEdges(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key) {
  DibImage* record = store::RecordOf(image);
  if (!record) return E_INVALIDARG;
  return self.SoftenKeyEdgesRaw(record->bits, &record->info.bmiHeader, x, y, width, height, key);
}

// The Raw twins add no checks: pointers and rectangle reach the Rect32 function as given, and its
// HRESULT is the result.
HRESULT SoftenKeyEdgesRaw(IImageUtility&, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                          LONG height, COLORREF key) {
  return SoftenKeyEdgesRect32(bits, header, x, y, width, height, key);
}

// alpha stays a LONG down to SetAlphaRect32. Nothing here narrows it to the byte that the row
// kernels take.
HRESULT SetAlpha(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG alpha) {
  DibImage* record = store::RecordOf(image);
  if (!record) return E_INVALIDARG;
  return self.SetAlphaRaw(record->bits, &record->info.bmiHeader, x, y, width, height, alpha);
}

HRESULT SetAlphaRaw(IImageUtility&, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                    LONG alpha) {
  return SetAlphaRect32(bits, header, x, y, width, height, alpha);
}

HRESULT InvertAlpha(IImageUtility& self, DibImage* image, LONG x, LONG y, LONG width, LONG height) {
  DibImage* record = store::RecordOf(image);
  if (!record) return E_INVALIDARG;
  // The header pointer points into the record and no copy is made here, so the record has to stay
  // alive until the call returns.
  return self.InvertAlphaRaw(record->bits, &record->info.bmiHeader, x, y, width, height);
}

HRESULT InvertAlphaRaw(IImageUtility&, void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                       LONG height) {
  return InvertAlphaRect32(bits, header, x, y, width, height);
}

}  // namespace iu::alpha
