#include "effects/image_effects.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/cpu.h"
#include "composite/keyed.h"
#include "dib/geometry.h"
#include "dib/layout.h"
#include "dib/pixel.h"
#include "effects/blur.h"
#include "effects/image_effects_p.h"
#include "effects/over_p.h"
#include "store/dib_image.h"
#include "store/new_image.h"

namespace iu {
namespace {

// The pixel bytes of the images this thread's effects have made.
thread_local std::uint64_t t_canvasBytes = 0;

// Whether a 32-bit image of width x height pixels could be made: both sides
// at least 1 and at most 2^31 - 1 bytes of pixels, the most a bitmap may
// hold. Every canvas an effect is defined with is checked so before the
// first is made, so that a refused effect costs nothing.
bool CanvasFits(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxSectionBytes / 4 && height <= kMaxSectionBytes / (width * 4);
}

// Counts an image an effect has made (or null) and returns it.
DibImage* Counted(DibImage* image) {
  if (image) t_canvasBytes += image->info.bmiHeader.biSizeImage;
  return image;
}

// A new bottom-up 32-bit image through the interface, or null when a side
// does not fit a LONG (or the image cannot be made).
DibImage* CreateCanvas(IImageUtility& self, std::int64_t width, std::int64_t height) {
  if (width > INT32_MAX || height > INT32_MAX) return nullptr;
  store::NewImage image(self, self.CreateImage(static_cast<LONG>(width), static_cast<LONG>(height), 32));
  if (image && !store::RecordOf(image.get())) return nullptr;
  return Counted(image.Release());
}

// A 32-bit image of the source's size holding its shape: `color` with
// `alpha` where the source's colour is not `key`, transparent black
// elsewhere. Null when it cannot be made or the source is not 32-bit.
// Every pixel is written from the source, so the image is made uncleared,
// as a record of our own (a host never sees it).
DibImage* ShapeCanvas(const DibImage& source, COLORREF color, LONG alpha, COLORREF key) {
  const BITMAPINFOHEADER& h = source.info.bmiHeader;
  if (h.biBitCount != 32 || !source.bits) return nullptr;
  const std::int64_t width = h.biWidth, rows = Abs64(h.biHeight);
  if (width > INT32_MAX || rows > INT32_MAX) return nullptr;
  store::NewImage shape(
      store::NewImageRecord(static_cast<LONG>(width), static_cast<LONG>(rows), 32, /*zeroFill=*/false));
  if (!shape) return nullptr;
  // The canvas is bottom-up: picture row j from the bottom is its memory
  // row j, and the source's memory row j or rows - 1 - j by orientation.
  // Both are `width` 32-bit pixels wide with rows of width * 4 bytes, so
  // the rows below cover the canvas.
  const ImageLayout in = LayoutOf(h), out = LayoutOf(*shape.header());
  const ShapeCanvasRow32Fn row = EffectKernelsFor(cpu::Current()).shapeCanvas32;
  const std::uint32_t value = ColorToPixel(color, ClampByte(alpha)), k = KeyToPixel(key);
  const auto* src = static_cast<const std::uint8_t*>(source.bits);
  auto* dst = static_cast<std::uint8_t*>(shape.bits());
  for (std::int64_t j = 0; j < rows; ++j) {
    const std::int64_t sourceRow = in.topDown ? rows - 1 - j : j;
    row(src + static_cast<std::ptrdiff_t>(sourceRow * in.stride), dst + static_cast<std::ptrdiff_t>(j * out.stride),
        static_cast<int>(width), value, k);
  }
  return Counted(shape.Release());
}

// A row of a rectangle of `height` rows whose top lies `fromTop` rows below
// the top of a picture `pictureRows` high, given as the y the rectangle rule
// expects for a source of the given orientation (y counts from the top of
// the pictures for a bottom-up source, from the bottom for a top-down one).
LONG RuleY(bool sourceTopDown, std::int64_t fromTop, std::int64_t height, std::int64_t pictureRows) {
  return static_cast<LONG>(sourceTopDown ? pictureRows - fromTop - height : fromTop);
}

// The image a blurred silhouette is laid over, row by row.
struct OverTarget {
  std::uint8_t* bits;
  std::int64_t stride, rows;
  bool topDown;
  int width;
  OverRow32Fn over;
};

// Lays blurred rows, picture rows `first` .. from the bottom, over the target.
void LayBandOver(void* context, std::int32_t first, std::int32_t count, const std::uint8_t* rows,
                 std::ptrdiff_t stride) {
  const auto& t = *static_cast<const OverTarget*>(context);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t fromBottom = std::int64_t{first} + i;
    const std::int64_t memoryRow = t.topDown ? t.rows - 1 - fromBottom : fromBottom;
    t.over(rows + i * stride, t.bits + static_cast<std::ptrdiff_t>(memoryRow * t.stride), t.width);
  }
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
  const EffectKernels& kernels = EffectKernelsFor(cpu::Current());
  const AddDeltaRowFn addRow = l.bitCount == 32 ? kernels.addDeltaRow32 : kernels.addDeltaRow24;
  const AddDeltaColumnFn addColumn = l.bitCount == 32 ? kernels.addDeltaColumn32 : kernels.addDeltaColumn24;

  // Bands are laid out in picture rows counted from the bottom, so that the
  // frame looks the same in either orientation.
  const auto memoryRow = [&](std::int64_t fromBottom) { return l.topDown ? H - 1 - fromBottom : fromBottom; };
  const auto rowBand = [&](std::int64_t fromBottom, std::int64_t x0, std::int64_t x1, int delta) {
    SingleRequest r = RequestOf(bits, header, l.bitCount, static_cast<LONG>(x0),
                                static_cast<LONG>(memoryRow(fromBottom)), static_cast<LONG>(x1 - x0 + 1), 1);
    r.origin = RowOrigin::kMemoryStart;
    SingleMapping m;
    if (MapSingle(r, &m) == S_OK && !m.Empty()) addRow(m.first, m.cols, delta);
  };
  const auto columnBand = [&](std::int64_t x, std::int64_t row0, std::int64_t row1, int delta) {
    SingleRequest r = RequestOf(bits, header, l.bitCount, static_cast<LONG>(x), static_cast<LONG>(row0), 1,
                                static_cast<LONG>(row1 - row0 + 1));
    r.origin = RowOrigin::kMemoryStart, r.heightSigned = true;
    SingleMapping m;
    if (MapSingle(r, &m) == S_OK && !m.Empty()) addColumn(m.first, m.rows, m.stride, delta);
  };
  // The column bands of one side, x = W - 1 - k (right) or x = k (left) over
  // memory rows k ... H - 1 - k for each k < n, touch distinct pixels, so
  // they may be laid in any order. They are laid row by row: memory row y
  // holds the pixels of the bands k <= min(y, H - 1 - y, n - 1), one run
  // against the side, where band by band each pixel is a cache line of its
  // own. A side that cannot be mapped whole (no image a bitmap can hold) is
  // laid band by band.
  const auto columnBands = [&](bool right, int delta) {
    if (n <= 0) return;
    SingleRequest r = RequestOf(bits, header, l.bitCount, static_cast<LONG>(right ? W - n : 0), 0, static_cast<LONG>(n),
                                static_cast<LONG>(std::min<std::int64_t>(H, INT32_MAX)));
    r.origin = RowOrigin::kMemoryStart;
    SingleMapping m;
    if (MapSingle(r, &m) != S_OK || m.rows != H || m.cols != n) {
      for (std::int64_t k = 0; k < n; ++k) columnBand(right ? W - 1 - k : k, k, H - 1 - k, delta);
      return;
    }
    for (std::int32_t y = 0; y < m.rows; ++y) {
      const std::int64_t run = std::min({std::int64_t{y}, H - 1 - y, n - 1}) + 1;
      addRow(m.Row(y) + (right ? (n - run) * m.pixelBytes : 0), static_cast<int>(run), delta);
    }
  };
  for (std::int64_t i = 0; i < n; ++i) rowBand(i, i, W - 1 - i, delta1);
  columnBands(true, delta1);
  for (std::int64_t k = 0; k < n; ++k) rowBand(H - 1 - k, k, W - 1 - k, delta2);
  columnBands(false, delta2);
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
  if (r < 0 || h.biBitCount != 32) return nullptr;
  const std::int64_t rw = W + Abs64(dx), rh = H + Abs64(dy);
  // The shadow is the blur of a work image r wider and taller than the
  // result (so that the blur near the result's right and bottom edges reads
  // a transparent margin) holding the shape at (cx, cy). That image is
  // transparent but for the shape, so it is held as the shape alone; it must
  // still be one that could be made, like the result and the shape.
  if (!CanvasFits(W, H) || !CanvasFits(rw, rh) || !CanvasFits(rw + r, rh + r)) return nullptr;
  const std::int64_t cx = std::max<std::int64_t>(hx, 0), cy = std::max<std::int64_t>(hy, 0);

  store::NewImage result(self, CreateCanvas(self, rw, rh));
  if (!result) return nullptr;
  store::NewImage shape(ShapeCanvas(*s, shadowColor, shadowAlpha, key));
  if (!shape) return nullptr;

  // Only result pixels within r of the shape have a window that reaches it;
  // the others stay transparent black, which is their mean. Rows here count
  // from the top of the pictures; every canvas is bottom-up.
  const std::int64_t x0 = std::max(cx - r, std::int64_t{0}), x1 = std::min(cx + W + r, rw);
  const std::int64_t y0 = std::max(cy - r, std::int64_t{0}), y1 = std::min(cy + H + r, rh);
  PaddedSource work;
  work.bits = shape.bits(), work.header = shape.header();
  work.width = rw + r, work.rows = rh + r;
  work.column = cx, work.row = work.rows - cy - H;
  const std::int64_t firstRow = rh - y1;  // memory row of the result
  if (BoxBlurPaddedRect32(result.bits(), result.header(), x0, firstRow, x1 - x0, y1 - y0, work, x0, firstRow + r,
                          static_cast<LONG>(r)) != S_OK)
    return nullptr;
  const LONG w = static_cast<LONG>(W), hh = static_cast<LONG>(H);
  const LONG copyX = static_cast<LONG>(std::max<std::int64_t>(-hx, 0));
  const LONG copyY = RuleY(topDown, std::max<std::int64_t>(-hy, 0), H, rh);
  if (KeyedCopyRect32(result.bits(), result.header(), copyX, copyY, w, hh, s->bits, &h, 0, 0, key) != S_OK)
    return nullptr;
  return result.Release();
}

DibImage* MakeBevel(IImageUtility& self, DibImage* source, LONG width, LONG amount, LONG style) {
  DibImage* s = store::RecordOf(source);
  if (!s) return nullptr;
  // The frame's refusals that the source alone decides, before the copy is made.
  const BITMAPINFOHEADER& h = s->info.bmiHeader;
  if (h.biBitCount != 32 || width > h.biWidth || width > Abs64(h.biHeight)) return nullptr;
  store::NewImage result(self, Counted(self.DuplicateImage(s)));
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
  // The silhouette is the blur of the shape in a transparent margin of
  // `radius` on every side; the margin image is held as the shape alone, but
  // must be one that could be made.
  if (h.biBitCount != 32 || !CanvasFits(W, H) || !CanvasFits(W + 2 * r, H + 2 * r)) return nullptr;

  store::NewImage result(self, Counted(self.DuplicateImage(s)));
  if (!result) return nullptr;
  store::NewImage shape(ShapeCanvas(*s, 0, 255, key));
  if (!shape) return nullptr;

  // The margin is the same on every side, so the shape's place does not
  // depend on the source's orientation.
  PaddedSource margin;
  margin.bits = shape.bits(), margin.header = shape.header();
  margin.width = W + 2 * r, margin.rows = H + 2 * r;
  margin.column = margin.row = r;
  // The blur is laid over the result a band at a time as it is made, so that
  // no blurred image is held: the call's pixels are the source, the result
  // and the shape. Blurred row j is the shape's memory row j, picture row j
  // from the bottom (the shape is bottom-up).
  const ImageLayout out = LayoutOf(*result.header());
  OverTarget target{static_cast<std::uint8_t*>(result.bits()), out.stride, out.rows, out.topDown, static_cast<int>(W),
                    OverKernelsFor(cpu::Current()).over32};
  BlurBands bands;
  bands.put = LayBandOver;
  bands.context = &target;
  if (BoxBlurPaddedBands32(W, H, margin, r, r, radius, bands) != S_OK) return nullptr;
  return result.Release();
}

std::uint64_t TakeCanvasBytesForTesting() {
  const std::uint64_t bytes = t_canvasBytes;
  t_canvasBytes = 0;
  return bytes;
}

}  // namespace iu
