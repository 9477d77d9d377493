// Content bounds: the bounding box of key-differing, alpha-range or combined
// content. The handle methods call their Raw twins through the interface.
#include "alpha/bounds_methods.h"

#include "alpha/bounds.h"
#include "store/dib_image.h"

namespace iu::alpha {

HRESULT GetContentBounds(IImageBounds& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key,
                         LONG minAlpha, LONG maxAlpha, RECT* bounds) {
  DibImage* record = store::RecordOf(image);
  // Without a record there are no pixels or header to pass on, so the call ends here and bounds is
  // not written.
  if (!record) return E_INVALIDARG;
  return self.GetContentBoundsRaw(record->bits, &record->info.bmiHeader, x, y, width, height, key, minAlpha, maxAlpha,
                                  bounds);
}

// Picks the scan by bit depth. For 32 bits y counts memory rows from row 0, while the key scan
// used for 24 bits counts y from the top of the picture; the two differ in a bottom-up image.
HRESULT GetContentBoundsRaw(IImageBounds& self, const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                            LONG width, LONG height, COLORREF key, LONG minAlpha, LONG maxAlpha, RECT* bounds) {
  // Checked here because biBitCount is read next, before the scans get to make their own null
  // checks.
  if (!bits || !header) return E_INVALIDARG;
  if (header->biBitCount == 32)
    return ContentBounds32(bits, header, x, y, width, height, key, minAlpha, maxAlpha, bounds);
  // A 24-bit image has no alpha: the key scan alone decides.
  if (header->biBitCount == 24) return self.GetKeyBoundsRaw(bits, header, x, y, width, height, key, bounds);
  // Other depths are refused, again with bounds left unwritten.
  return E_INVALIDARG;
}

HRESULT GetAlphaBounds(IImageBounds& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG minAlpha,
                       LONG maxAlpha, RECT* bounds) {
  DibImage* record = store::RecordOf(image);
  if (!record) return E_INVALIDARG;
  return self.GetAlphaBoundsRaw(record->bits, &record->info.bmiHeader, x, y, width, height, minAlpha, maxAlpha, bounds);
}

// Needs no choice by depth: AlphaBounds32 itself refuses null pointers and any bit count other
// than 32.
HRESULT GetAlphaBoundsRaw(IImageBounds&, const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                          LONG height, LONG minAlpha, LONG maxAlpha, RECT* bounds) {
  return AlphaBounds32(bits, header, x, y, width, height, minAlpha, maxAlpha, bounds);
}

HRESULT GetKeyBounds(IImageBounds& self, DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key,
                     RECT* bounds) {
  DibImage* record = store::RecordOf(image);
  if (!record) return E_INVALIDARG;
  return self.GetKeyBoundsRaw(record->bits, &record->info.bmiHeader, x, y, width, height, key, bounds);
}

// Chooses the scan by pixel size, as the 24-bit and 32-bit kernels step by 3 and 4 bytes.
// GetContentBoundsRaw also sends its 24-bit images this way, so a change here affects its results
// too.
HRESULT GetKeyBoundsRaw(IImageBounds&, const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                        LONG height, COLORREF key, RECT* bounds) {
  if (!bits || !header) return E_INVALIDARG;
  if (header->biBitCount == 32) return KeyBounds32(bits, header, x, y, width, height, key, bounds);
  if (header->biBitCount == 24) return KeyBounds24(bits, header, x, y, width, height, key, bounds);
  return E_INVALIDARG;
}

}  // namespace iu::alpha
