// Bitmaps on Windows: GDI DIB sections on the screen device context.
#include <windows.h>

#include "platform/bitmap.h"

namespace iu::platform {
namespace {

// The screen device context, taken and given back within one call.
class ScreenDc {
 public:
  ScreenDc() : dc_(::GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ::ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace

// The null section handle makes GDI allocate the pixel memory itself, so the pixels belong to the
// bitmap and stay valid until DeleteBitmap. `*bits` is written only on success; after a failure it
// keeps the caller's value.
HBITMAP CreateDibSection(const BITMAPINFO* info, void** bits) {
  if (!info || !bits) return nullptr;
  ScreenDc dc;
  if (!dc.get()) return nullptr;
  void* pixels = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc.get(), info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap || !pixels) {
    if (bitmap) ::DeleteObject(bitmap);
    return nullptr;
  }
  *bits = pixels;
  return bitmap;
}

bool DeleteBitmap(HBITMAP bitmap) {
  return ::DeleteObject(bitmap) != 0;
}

// Returns false when GDI does not recognise the handle, and `*out` is then left unchanged.
bool DescribeBitmap(HBITMAP bitmap, BitmapDescription* out) {
  BITMAP bm{};
  if (!out || ::GetObjectW(bitmap, sizeof(bm), &bm) == 0) return false;
  out->width = bm.bmWidth;
  out->height = bm.bmHeight;
  out->bitCount = bm.bmBitsPixel;
  return true;
}

// Returns the number of scan lines copied, 0 on failure. `info` is both input and output: its
// header picks the format to convert to, and with null `bits` GDI only fills in the header.
int ReadBitmapBits(HBITMAP bitmap, UINT first, UINT lines, void* bits, BITMAPINFO* info) {
  ScreenDc dc;
  if (!dc.get()) return 0;
  return ::GetDIBits(dc.get(), bitmap, first, lines, bits, info, DIB_RGB_COLORS);
}

int WriteBitmapBits(HBITMAP bitmap, UINT first, UINT lines, const void* bits, const BITMAPINFO* info) {
  ScreenDc dc;
  if (!dc.get()) return 0;
  return ::SetDIBits(dc.get(), bitmap, first, lines, bits, info, DIB_RGB_COLORS);
}

}  // namespace iu::platform
