// Quadrilateral warps. The handle methods call their Raw twins through the
// interface; the creating methods make their image with CreateImage and
// destroy it with DestroyImage on any later failure.
#include "warp/warp_methods.h"

#include "store/dib_image.h"
#include "store/new_image.h"
#include "warp/warp_quad.h"

namespace iu::warp {
namespace {

// IU_FILTER_POINT samples the nearest pixel, IU_FILTER_BILINEAR filters
// (keyed in the keyed methods). False for any other mode.
bool FilterOf(LONG mode, bool keyed, WarpFilter* filter) {
  if (mode == IU_FILTER_POINT) {
    *filter = WarpFilter::kNearest;
    return true;
  }
  if (mode == IU_FILTER_BILINEAR) {
    *filter = keyed ? WarpFilter::kBilinearKeyed : WarpFilter::kBilinear;
    return true;
  }
  // Here *filter is left unwritten, so a caller must test the result before it reads the filter.
  // Both callers do: WarpRaw returns first, WarpToNew stops at the || in its condition.
  return false;
}

// Common end of the Raw methods and of the perspective warp: checks the pointers, resolves the
// source handle, turns the mode into a filter and returns the primitive's result unchanged. The
// source rectangle is passed on without a check here.
HRESULT WarpRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count, DibImage* src,
                LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, bool keyed, COLORREF key1, COLORREF key2,
                bool perspective = false) {
  if (!points || count != 4) return E_INVALIDARG;
  DibImage* s = store::RecordOf(src);
  if (!s || !dstBits || !dstHeader) return E_INVALIDARG;
  WarpFilter filter;
  if (!FilterOf(mode, keyed, &filter)) return E_INVALIDARG;
  // Both primitives have the same signature, so one call serves either. Callers that leave out the
  // last argument get the affine WarpQuad.
  const auto primitive = perspective ? WarpQuadPerspective : WarpQuad;
  return primitive(dstBits, dstHeader, points, count, s->bits, &s->info.bmiHeader, sx, sy, sw, sh, filter, key1, key2);
}

// Warps the whole source bitmap into a fresh 32-bit image. Null stands for any failure, so the
// caller cannot tell a bad mode from a failed warp.
DibImage* WarpToNew(IImageUtility& self, DibImage* src, LONG width, LONG height, const POINT* points, LONG count,
                    LONG mode, bool keyed, COLORREF key1, COLORREF key2) {
  // Points and source are tested before CreateImage, so these failures have no image to destroy.
  if (!points || count != 4) return nullptr;
  DibImage* s = store::RecordOf(src);
  if (!s) return nullptr;
  store::NewImage image(self, self.CreateImage(width, height, 32));
  if (!image) return nullptr;
  WarpFilter filter;
  const BITMAPINFOHEADER& sh = s->info.bmiHeader;
  // The order matters: FilterOf must set the filter before WarpQuad receives it, and || skips the
  // warp for an unknown mode. Anything but S_OK counts as failure, and the early return leaves the
  // image to its NewImage owner.
  if (!FilterOf(mode, keyed, &filter) || WarpQuad(image.bits(), image.header(), points, count, s->bits, &sh, 0, 0,
                                                  sh.biWidth, sh.biHeight, filter, key1, key2) != S_OK)
    return nullptr;
  // Gives the handle up to the caller, who owns the image from here on.
  return image.Release();
}

}  // namespace

DibImage* WarpToNewImageKeyed(IImageUtility& self, DibImage* src, LONG width, LONG height, const POINT* points,
                              LONG count, LONG mode, LONG, COLORREF key1, COLORREF key2) {
  return WarpToNew(self, src, width, height, points, count, mode, /*keyed=*/true, key1, key2);
}

DibImage* WarpToNewImage(IImageUtility& self, DibImage* src, LONG width, LONG height, const POINT* points, LONG count,
                         LONG mode, LONG) {
  // The zero keys are placeholders: with keyed false, FilterOf picks kBilinear or kNearest, never
  // kBilinearKeyed.
  return WarpToNew(self, src, width, height, points, count, mode, /*keyed=*/false, 0, 0);
}

HRESULT WarpImageKeyed(IImageUtility& self, DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx,
                       LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1, COLORREF key2) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  // Only the destination is resolved here. The source stays a handle until WarpRaw looks it up,
  // and the reserved value travels along although the Raw method ignores it.
  return self.WarpImageKeyedRaw(d->bits, &d->info.bmiHeader, points, count, src, sx, sy, sw, sh, mode, reserved, key1,
                                key2);
}

HRESULT WarpImageKeyedRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points,
                          LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG, COLORREF key1,
                          COLORREF key2) {
  return WarpRaw(dstBits, dstHeader, points, count, src, sx, sy, sw, sh, mode, /*keyed=*/true, key1, key2);
}

HRESULT WarpImage(IImageUtility& self, DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx, LONG sy,
                  LONG sw, LONG sh, LONG mode, LONG reserved) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return self.WarpImageRaw(d->bits, &d->info.bmiHeader, points, count, src, sx, sy, sw, sh, mode, reserved);
}

HRESULT WarpImageRaw(IImageUtility&, void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count,
                     DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG) {
  return WarpRaw(dstBits, dstHeader, points, count, src, sx, sy, sw, sh, mode, /*keyed=*/false, 0, 0);
}

// Calls WarpRaw directly instead of going through the interface. The filter is the keyed one for
// IU_FILTER_BILINEAR, while IU_FILTER_POINT gives kNearest whatever the keys.
HRESULT WarpImagePerspective(IImageUtility&, DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx,
                             LONG sy, LONG sw, LONG sh, LONG mode, LONG, COLORREF key1, COLORREF key2) {
  DibImage* d = store::RecordOf(dst);
  if (!d) return E_INVALIDARG;
  return WarpRaw(d->bits, &d->info.bmiHeader, points, count, src, sx, sy, sw, sh, mode, /*keyed=*/true, key1, key2,
                 /*perspective=*/true);
}

}  // namespace iu::warp
