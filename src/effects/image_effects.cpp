#include "effects/image_effects.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "composite/geometry.h"
#include "composite/keyed.h"
#include "effects/blur.h"
#include "effects/fill.h"
#include "effects/over.h"
#include "store/dib_image.h"

namespace iu {
namespace {

// An image made through the interface during an effect; destroyed through the
// interface unless released to the caller.
class OwnedImage {
 public:
  OwnedImage(IImageUtility& self, DibImage* image) : self_(self), image_(image) {}
  ~OwnedImage() {
    if (image_) self_.DestroyImage(image_);
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;

  explicit operator bool() const { return image_ != nullptr; }
  void* bits() const { return image_->bits; }
  const BITMAPINFOHEADER* header() const { return &image_->info.bmiHeader; }
  DibImage* Release() {
    DibImage* image = image_;
    image_ = nullptr;
    return image;
  }

 private:
  IImageUtility& self_;
  DibImage* image_;
};

// A new bottom-up 32-bit image through the interface, or null when a side
// does not fit a LONG (or the image cannot be made).
DibImage* CreateCanvas(IImageUtility& self, std::int64_t width, std::int64_t height) {
  if (width > INT32_MAX || height > INT32_MAX) return nullptr;
  DibImage* image = self.CreateImage(static_cast<LONG>(width), static_cast<LONG>(height), 32);
  if (image && !store::RecordOf(image)) {
    self.DestroyImage(image);
    return nullptr;
  }
  return image;
}

// A row of a rectangle of `height` rows whose top lies `fromTop` rows below
// the top of a picture `pictureRows` high, given as the y the rectangle rule
// expects for a source of the given orientation (y counts from the top of
// the pictures for a bottom-up source, from the bottom for a top-down one).
LONG RuleY(bool sourceTopDown, std::int64_t fromTop, std::int64_t height, std::int64_t pictureRows) {
  return static_cast<LONG>(sourceTopDown ? pictureRows - fromTop - height : fromTop);
}

// Adds `delta` to blue, green and red of `count` pixels `step` bytes apart.
void AddDelta(std::uint8_t* p, std::int32_t count, std::ptrdiff_t step, int delta) {
  for (std::int32_t i = 0; i < count; ++i, p += step)
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + delta, 0, 255));
}

}  // namespace

HRESULT BevelFrame(void* bits, const BITMAPINFOHEADER* header, LONG width, LONG amount, LONG style) {
  if (!bits || !header) return E_INVALIDARG;
  const ImageLayout l = LayoutOf(*header);
  if (width > l.width || width > l.rows || (l.bitCount != 24 && l.bitCount != 32)) return E_INVALIDARG;
  // A delta beyond +-255 moves every channel to the same bound as +-256 does.
  const int a = static_cast<int>(std::clamp<std::int64_t>(amount, -256, 256));
  const int delta1 = style == IU_BEVEL_RAISED ? -a : a, delta2 = style == IU_BEVEL_SUNKEN ? -a : a;
  const std::int64_t W = l.width, H = l.rows, n = width;

  // Bands are laid out in picture rows counted from the bottom, so that the
  // frame looks the same in either orientation.
  const auto memoryRow = [&](std::int64_t fromBottom) { return l.topDown ? H - 1 - fromBottom : fromBottom; };
  const auto rowBand = [&](std::int64_t fromBottom, std::int64_t x0, std::int64_t x1, int delta) {
    SingleRequest r;
    r.bits = bits, r.header = header, r.bitCount = l.bitCount, r.origin = RowOrigin::kMemoryStart;
    r.x = static_cast<LONG>(x0), r.y = static_cast<LONG>(memoryRow(fromBottom));
    r.width = static_cast<LONG>(x1 - x0 + 1), r.height = 1;
    SingleMapping m;
    if (MapSingle(r, &m) == S_OK && !m.Empty()) AddDelta(m.first, m.cols, m.pixelBytes, delta);
  };
  const auto columnBand = [&](std::int64_t x, std::int64_t row0, std::int64_t row1, int delta) {
    SingleRequest r;
    r.bits = bits, r.header = header, r.bitCount = l.bitCount, r.origin = RowOrigin::kMemoryStart;
    r.x = static_cast<LONG>(x), r.y = static_cast<LONG>(row0), r.width = 1;
    r.height = static_cast<LONG>(row1 - row0 + 1), r.heightSigned = true;
    SingleMapping m;
    if (MapSingle(r, &m) == S_OK && !m.Empty()) AddDelta(m.first, m.rows, m.stride, delta);
  };
  for (std::int64_t i = 0; i < n; ++i) rowBand(i, i, W - 1 - i, delta1);
  for (std::int64_t k = 0; k < n; ++k) columnBand(W - 1 - k, k, H - 1 - k, delta1);
  for (std::int64_t k = 0; k < n; ++k) rowBand(H - 1 - k, k, W - 1 - k, delta2);
  for (std::int64_t i = 0; i < n; ++i) columnBand(i, i, H - 1 - i, delta2);
  return S_OK;
}

DibImage* MakeDropShadow(IImageUtility& self, DibImage* source, LONG dx, LONG dy, COLORREF key, COLORREF shadowColor,
                         LONG shadowAlpha) {
  DibImage* s = store::RecordOf(source);
  if (!s) return nullptr;
  const BITMAPINFOHEADER& h = s->info.bmiHeader;
  const std::int64_t W = h.biWidth, H = Abs64(h.biHeight);
  const bool topDown = h.biHeight < 0;
  // Half of the extent offsets the shadow, the other half blurs it.
  const std::int64_t hx = (std::int64_t{dx} + 1) / 2, hy = (std::int64_t{dy} + 1) / 2;
  const std::int64_t r = std::max(dx - hx, dy - hy);
  // With both extents negative the work image would be narrower than the
  // result and the blur could not read it.
  if (r < 0) return nullptr;
  const std::int64_t rw = W + Abs64(dx), rh = H + Abs64(dy);
  if (rh > INT32_MAX) return nullptr;  // H must fit a LONG below

  OwnedImage result(self, CreateCanvas(self, rw, rh));
  if (!result) return nullptr;
  // The work image is r wider and taller: the blur near the result's right
  // and bottom edges reads its transparent margin.
  OwnedImage work(self, CreateCanvas(self, rw + r, rh + r));
  if (!work) return nullptr;

  const LONG w = static_cast<LONG>(W), hh = static_cast<LONG>(H);
  const LONG shapeX = static_cast<LONG>(std::max<std::int64_t>(hx, 0));
  const LONG shapeY = RuleY(topDown, std::max<std::int64_t>(hy, 0), H, rh + r);
  if (FillShape32(work.bits(), work.header(), shapeX, shapeY, w, hh, s->bits, &h, 0, 0, shadowColor, shadowAlpha,
                  key) != S_OK)
    return nullptr;
  if (BoxBlurRect32(result.bits(), result.header(), 0, 0, static_cast<LONG>(rw), static_cast<LONG>(rh), work.bits(),
                    work.header(), 0, 0, static_cast<LONG>(r)) != S_OK)
    return nullptr;
  const LONG copyX = static_cast<LONG>(std::max<std::int64_t>(-hx, 0));
  const LONG copyY = RuleY(topDown, std::max<std::int64_t>(-hy, 0), H, rh);
  if (KeyedCopyRect32(result.bits(), result.header(), copyX, copyY, w, hh, s->bits, &h, 0, 0, key) != S_OK)
    return nullptr;
  return result.Release();
}

DibImage* MakeBevel(IImageUtility& self, DibImage* source, LONG width, LONG amount, LONG style) {
  DibImage* s = store::RecordOf(source);
  if (!s) return nullptr;
  OwnedImage result(self, self.DuplicateImage(s));
  if (!result) return nullptr;
  if (BevelFrame(result.bits(), result.header(), width, amount, style) != S_OK) return nullptr;
  return result.Release();
}

DibImage* MakeBlurredSilhouette(IImageUtility& self, DibImage* source, LONG radius, COLORREF key) {
  // A negative radius would place the shape before the margin image's edge.
  if (radius < 0) return nullptr;
  DibImage* s = store::RecordOf(source);
  if (!s) return nullptr;
  const BITMAPINFOHEADER& h = s->info.bmiHeader;
  const std::int64_t W = h.biWidth, H = Abs64(h.biHeight), r = radius;
  if (H > INT32_MAX) return nullptr;

  OwnedImage result(self, self.DuplicateImage(s));
  if (!result) return nullptr;
  OwnedImage margin(self, CreateCanvas(self, W + 2 * r, H + 2 * r));
  if (!margin) return nullptr;
  OwnedImage blur(self, CreateCanvas(self, W, H));
  if (!blur) return nullptr;

  const LONG w = static_cast<LONG>(W), hh = static_cast<LONG>(H);
  // The margin is the same on every side, so the shape's place does not
  // depend on the source's orientation.
  if (FillShape32(margin.bits(), margin.header(), radius, radius, w, hh, s->bits, &h, 0, 0, 0, 255, key) != S_OK)
    return nullptr;
  if (BoxBlurRect32(blur.bits(), blur.header(), 0, 0, w, hh, margin.bits(), margin.header(), radius, radius, radius) !=
      S_OK)
    return nullptr;
  if (CompositeOverRect32(result.bits(), result.header(), 0, 0, w, hh, blur.bits(), blur.header(), 0, 0) != S_OK)
    return nullptr;
  return result.Release();
}

}  // namespace iu
