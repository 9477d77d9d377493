// libFuzzer target for the method tables of both interfaces: each input is
// a sequence of calls, chosen and filled from its bytes, with hostile
// arguments (edge values, null pointers, point and glyph arrays of the wrong
// length, records whose stride field lies, headers of other bit counts) over
// images whose buffers end at an inaccessible page. After every call each
// image is compared with its copy from before: only the pixels of the call's
// target rectangle may change (rows as either orientation pairing maps them),
// never a row's padding, never another image. Creating methods must leave
// every image as it was; what they return is checked and destroyed.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <imageutility/imageutility.h>

#include "guarded_memory.h"

extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

using iu::fuzz::GuardedMemory;

IImageUtility* g_utility = nullptr;
IImageBounds* g_bounds = nullptr;
// IU_FUZZ_TRACE set: every call's arguments go to standard error, so that a
// failing input can be read.
bool g_trace = false;

void Fail(const char* what, int op) {
  std::fprintf(stderr, "vtable fuzz: %s (operation %d)\n", what, op);
  __builtin_trap();
}

std::int64_t Abs(std::int64_t v) {
  return v < 0 ? -v : v;
}

// A host's image: a record of its own over a fenced buffer. Images of a bit
// count other than 24 or 32 get no pixels at all, so any access faults.
struct Image {
  std::unique_ptr<GuardedMemory> memory;
  DibImage* record = nullptr;
  std::int64_t width = 0, rows = 0, stride = 0;
  int pixelBytes = 0;  // 0: not a pixel image
  std::vector<std::uint8_t> before;

  ~Image() { delete record; }
  std::uint8_t* bytes() const { return memory->data(); }
  std::size_t size() const { return memory->size(); }
};

// What a call may write: memory rows in [rowLo, rowHi] of one of two ranges
// and columns [colLo, colHi), of image `target` (-1: no image).
struct Region {
  int target = -1;
  std::int64_t colLo = 0, colHi = 0;
  std::int64_t rowLo[2] = {0, 0}, rowHi[2] = {-1, -1};
  bool Holds(std::int64_t col, std::int64_t row) const {
    if (col < colLo || col >= colHi) return false;
    return (row >= rowLo[0] && row <= rowHi[0]) || (row >= rowLo[1] && row <= rowHi[1]);
  }
};

// The rectangle rule's target on an image of W x H: columns x ... x + w - 1
// and |h| rows counted from either edge (the orientation pairing decides
// which), all cut to the image. Negative origins may be clipped, never more.
Region RectRegion(int target, const Image& image, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  Region r;
  r.target = target;
  const std::int64_t W = image.width, H = image.rows, rows = Abs(h);
  r.colLo = x < 0 ? 0 : x;
  r.colHi = x + w < W ? x + w : W;
  r.rowLo[0] = H - y - rows, r.rowHi[0] = H - y - 1;
  r.rowLo[1] = y, r.rowHi[1] = y + rows - 1;
  return r;
}

class Session {
 public:
  explicit Session(FuzzedDataProvider& in) : in_(in) {}

  void MakeImages() {
    const int count = in_.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < count; ++i) {
      auto image = std::make_unique<Image>();
      const LONG width = in_.ConsumeIntegralInRange<LONG>(1, 24);
      const LONG height = in_.ConsumeIntegralInRange<LONG>(1, 24) * (in_.ConsumeBool() ? -1 : 1);
      static constexpr WORD kBits[] = {32, 24, 32, 24, 32, 8, 16, 0};
      const WORD bits = in_.PickValueInArray(kBits);
      image->width = width, image->rows = Abs(height);
      image->pixelBytes = bits == 24 || bits == 32 ? bits / 8 : 0;
      image->stride = bits == 32 ? width * 4 : (width * 3 + 3) & ~3;
      const std::size_t bytes = image->pixelBytes ? static_cast<std::size_t>(image->stride * image->rows) : 0;
      image->memory = std::make_unique<GuardedMemory>(bytes);
      std::uint32_t seed = in_.ConsumeIntegral<std::uint32_t>();
      for (std::size_t b = 0; b < bytes; ++b) {
        seed = seed * 1664525u + 1013904223u;
        // Few colours, so that keys match and shapes form.
        image->bytes()[b] = static_cast<std::uint8_t>((seed >> 29) * 36);
      }
      image->record = new DibImage{};
      BITMAPINFOHEADER& h = image->record->info.bmiHeader;
      h.biSize = 40, h.biWidth = width, h.biHeight = height, h.biPlanes = 1, h.biBitCount = bits;
      image->record->bits = image->bytes();
      // The record's stride is the host's and may lie: methods compute their own.
      image->record->stride = in_.ConsumeBool() ? static_cast<DWORD>(image->stride) : in_.ConsumeIntegral<DWORD>();
      if (g_trace) std::fprintf(stderr, "image %d: %d x %d, %u bits\n", i, width, height, bits);
      images_.push_back(std::move(image));
    }
  }

  // Runs up to 24 calls, checking every image after each.
  void Run() {
    for (auto& image : images_) image->before.assign(image->bytes(), image->bytes() + image->size());
    for (int step = 0; step < 24 && in_.remaining_bytes() > 0; ++step) {
      const int op = in_.ConsumeIntegralInRange<int>(0, kOperations - 1);
      region_ = Region{};
      Call(op);
      CheckImages(op);
    }
  }

 private:
  static constexpr int kOperations = 53;

  // An argument: mostly small, sometimes an edge value.
  LONG Arg() {
    switch (in_.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        static constexpr LONG kEdges[] = {INT_MIN,    INT_MIN + 1, INT_MAX, INT_MAX - 1,
                                          0x40000000, -0x40000000, 65536,   -65536};
        return in_.PickValueInArray(kEdges);
      }
      case 1:
        return in_.ConsumeIntegral<LONG>();
      default:
        return in_.ConsumeIntegralInRange<LONG>(-4, 30);
    }
  }
  // The extent of a new image: small, or an edge value that must be refused
  // or stays small beside a small one (never a valid picture of gigabytes,
  // which would only spend the run's memory).
  LONG NewExtent() {
    static constexpr LONG kEdges[] = {0, -1, INT_MIN, INT_MAX, 0x40000000, 65536, -65536};
    return in_.ConsumeIntegralInRange(0, 5) ? in_.ConsumeIntegralInRange<LONG>(-2, 64) : in_.PickValueInArray(kEdges);
  }
  COLORREF Color() {
    static constexpr COLORREF kColors[] = {0x000000, 0x242424, 0x484848, 0xFCFCFC, 0xFF00FF, 0xFF000000};
    return in_.ConsumeBool() ? in_.PickValueInArray(kColors) : in_.ConsumeIntegral<COLORREF>();
  }
  // An image index, or -1 for a null handle now and then.
  int Pick() {
    if (in_.ConsumeIntegralInRange(0, 15) == 0) return -1;
    return in_.ConsumeIntegralInRange<int>(0, static_cast<int>(images_.size()) - 1);
  }
  DibImage* Handle(int i) { return i < 0 ? nullptr : images_[i]->record; }
  void* Bits(int i) { return i < 0 ? nullptr : images_[i]->record->bits; }
  const BITMAPINFOHEADER* Header(int i) { return i < 0 ? nullptr : &images_[i]->record->info.bmiHeader; }

  // The destination of a rectangle method; its region is recorded.
  int Target(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    const int d = Pick();
    if (d >= 0 && images_[d]->pixelBytes) region_ = RectRegion(d, *images_[d], x, y, w, h);
    return d;
  }

  // Four points (or another count, with that many in a fenced array, or
  // none); the warp's region is the box of the clamped points.
  struct Points {
    std::unique_ptr<GuardedMemory> memory;
    const POINT* data = nullptr;
    LONG count = 0;
  };
  Points MakePoints() {
    Points p;
    p.count = in_.ConsumeIntegralInRange(0, 7) ? 4 : in_.ConsumeIntegralInRange<LONG>(-1, 6);
    const LONG held = p.count < 0 ? 0 : p.count;
    p.memory = std::make_unique<GuardedMemory>(sizeof(POINT) * static_cast<std::size_t>(held));
    auto* points = reinterpret_cast<POINT*>(p.memory->data());
    for (LONG i = 0; i < held; ++i) points[i].x = Arg(), points[i].y = Arg();
    p.data = in_.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : points;
    return p;
  }
  void WarpRegion(int d, const Points& p) {
    if (d < 0 || !images_[d]->pixelBytes || !p.data || p.count != 4) return;
    const Image& image = *images_[d];
    auto clamp = [](std::int64_t v, std::int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    Region r;
    r.target = d;
    r.colLo = INT64_MAX, r.colHi = INT64_MIN, r.rowLo[0] = INT64_MAX, r.rowHi[0] = INT64_MIN;
    for (int i = 0; i < 4; ++i) {
      const std::int64_t cx = clamp(p.data[i].x, image.width - 1);
      const std::int64_t cy = clamp(image.rows - std::int64_t{p.data[i].y} - 1, image.rows - 1);
      r.colLo = std::min(r.colLo, cx), r.colHi = std::max(r.colHi, cx + 1);
      r.rowLo[0] = std::min(r.rowLo[0], cy), r.rowHi[0] = std::max(r.rowHi[0], cy);
    }
    region_ = r;
  }

  // A new image from a creating method: a 24- or 32-bit record with pixels,
  // destroyed at once.
  void Created(DibImage* image, int op) {
    if (!image) return;
    const BITMAPINFOHEADER& h = image->info.bmiHeader;
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth < 1 || h.biHeight == 0 || !image->bits)
      Fail("a created image is not a pixel image", op);
    if (g_utility->DestroyImage(image) != S_OK) Fail("a created image does not destroy", op);
  }

  void Call(int op) {
    IImageUtility* u = g_utility;
    switch (op) {
      case 0: {  // CreateImage, DestroyImage
        const LONG w = NewExtent(), h = NewExtent();
        static constexpr LONG kBits[] = {24, 32, 8, 0, -32};
        Created(u->CreateImage(w, h, in_.PickValueInArray(kBits)), op);
        break;
      }
      case 1: {  // DuplicateImage: the same pixels
        const int s = Pick();
        DibImage* copy = u->DuplicateImage(Handle(s));
        if (copy && (s < 0 || !images_[s]->pixelBytes)) Fail("duplicated what is not an image", op);
        if (copy && std::memcmp(copy->bits, images_[s]->bytes(), images_[s]->size()) != 0)
          Fail("a duplicate differs", op);
        Created(copy, op);
        break;
      }
      case 2: {  // GetImageHeader into exactly a BITMAPINFO
        GuardedMemory out(sizeof(BITMAPINFO));
        const int s = Pick();
        const HRESULT hr =
            u->GetImageHeader(Handle(s), in_.ConsumeBool() ? reinterpret_cast<BITMAPINFO*>(out.data()) : nullptr);
        (void)hr;
        u->GetImageBitmap(Handle(s));
        break;
      }
      case 3: {  // Bitmaps: create, use, delete, and a stale handle refused
        void* bits = nullptr;
        GuardedMemory header(sizeof(BITMAPINFO));
        static constexpr LONG kBits[] = {24, 32, 8, 1, 0};
        const LONG w = NewExtent(), h = NewExtent();
        HBITMAP bitmap = u->CreateDibBitmap(w, h, in_.ConsumeBool() ? &bits : nullptr,
                                            in_.ConsumeBool() ? reinterpret_cast<BITMAPINFO*>(header.data()) : nullptr,
                                            in_.PickValueInArray(kBits));
        if (!bitmap) break;
        Created(u->CreateImageFromBitmap(bitmap, in_.PickValueInArray(kBits)), op);
        // The system's flag: 1 deleted, 0 refused.
        if (u->DeleteDibBitmap(bitmap) != 1) Fail("a live bitmap does not delete", op);
        if (u->DeleteDibBitmap(bitmap) != 0) Fail("a deleted bitmap deleted again", op);
        if (u->CreateImageFromBitmap(bitmap, 32)) Fail("an image from a deleted bitmap", op);
        break;
      }
      case 4: {  // WrapImage, FreeImageWrapper
        const int s = Pick();
        DibImage* wrapper = u->WrapImage(reinterpret_cast<HBITMAP>(std::uintptr_t{1}), Bits(s),
                                         s < 0 ? nullptr : &images_[s]->record->info);
        if (wrapper) u->FreeImageWrapper(wrapper);
        break;
      }
      case 5:
      case 6: {  // CreateScaledImage(Keyed)
        const int s = Pick();
        const LONG w = NewExtent(), h = NewExtent(), mode = Arg() & 3;
        Created(op == 5 ? u->CreateScaledImage(Handle(s), w, h, mode, Arg())
                        : u->CreateScaledImageKeyed(Handle(s), w, h, mode, Arg(), Color(), Color()),
                op);
        break;
      }
      case 7:
      case 8: {  // CreateAspectFitImage, CreateAspectFillImageKeyed
        const int s = Pick();
        const LONG w = NewExtent(), h = NewExtent(), aw = Arg(), ah = Arg(), mode = Arg() & 3;
        Created(op == 7 ? u->CreateAspectFitImage(Handle(s), w, h, aw, ah, mode, Arg())
                        : u->CreateAspectFillImageKeyed(Handle(s), w, h, aw, ah, mode, Arg(), Color(), Color()),
                op);
        break;
      }
      case 9:
      case 10: {  // WarpToNewImage(Keyed)
        const int s = Pick();
        const LONG w = NewExtent(), h = NewExtent();
        const Points p = MakePoints();
        const LONG mode = Arg() & 3;
        Created(op == 9 ? u->WarpToNewImage(Handle(s), w, h, p.data, p.count, mode, Arg())
                        : u->WarpToNewImageKeyed(Handle(s), w, h, p.data, p.count, mode, Arg(), Color(), Color()),
                op);
        break;
      }
      case 11: {  // ApplyImageEffect: offsets and radii small or edge values
        const int s = Pick();
        const LONG effect = in_.ConsumeIntegralInRange<LONG>(-1, 4);
        LONG p[5];
        for (LONG& v : p) {
          static constexpr LONG kEdges[] = {INT_MIN, INT_MAX, -1, 0, 255, 256};
          v = in_.ConsumeIntegralInRange(0, 5) ? in_.ConsumeIntegralInRange<LONG>(-40, 40)
                                               : in_.PickValueInArray(kEdges);
        }
        Created(u->ApplyImageEffect(Handle(s), effect, p[0], p[1], p[2], p[3], p[4]), op);
        break;
      }
      default:
        if (op < 40)
          CallRectangle(op);
        else
          CallOther(op);
        break;
    }
  }

  // The two-image rectangle methods and their Raw twins.
  void CallRectangle(int op) {
    IImageUtility* u = g_utility;
    const LONG x = Arg(), y = Arg(), w = Arg(), h = Arg();
    // The scaled methods (34 on) take both extents by their absolute values;
    // the others write nothing for a negative width.
    const int d = Target(x, y, op >= 34 ? Abs(w) : w, h);
    const int s = Pick(), m = Pick();
    const LONG sx = Arg(), sy = Arg();
    const COLORREF key = Color();
    const LONG alpha = Arg();
    DibImage* D = Handle(d);
    void* bits = Bits(d);
    const BITMAPINFOHEADER* hd = Header(d);
    DibImage *S = Handle(s), *M = Handle(m);
    if (g_trace)
      std::fprintf(stderr, "op %d: dst %d (%d, %d, %d, %d) src %d mask %d at (%d, %d) key %06x alpha %d\n", op, d, x, y,
                   w, h, s, m, sx, sy, key, alpha);
    switch (op) {
      case 12:
        u->BlendImage(D, x, y, w, h, S, sx, sy);
        break;
      case 13:
        u->BlendImageRaw(bits, hd, x, y, w, h, S, sx, sy);
        break;
      case 14:
        u->BlendImageMasked(D, x, y, w, h, S, M, sx, sy, key);
        break;
      case 15:
        u->BlendImageKeyed(D, x, y, w, h, S, sx, sy, key);
        break;
      case 16:
        u->BlendImageMaskedRaw(bits, hd, x, y, w, h, S, M, sx, sy, key);
        break;
      case 17:
        u->BlendImageKeyedRaw(bits, hd, x, y, w, h, S, sx, sy, key);
        break;
      case 18:
        u->CopyImageRect(D, x, y, w, h, S, sx, sy);
        break;
      case 19:
        u->CopyImageRectRaw(bits, hd, x, y, w, h, S, sx, sy);
        break;
      case 20:
        u->BlendImageMaskedAlpha(D, x, y, w, h, S, M, sx, sy, key, alpha);
        break;
      case 21:
        u->BlendImageKeyedAlpha(D, x, y, w, h, S, sx, sy, key, alpha);
        break;
      case 22:
        u->CopyImageMasked(D, x, y, w, h, S, M, sx, sy, key);
        break;
      case 23:
        u->CopyImageKeyed(D, x, y, w, h, S, sx, sy, key);
        break;
      case 24:
        u->BlendImageMaskedAlphaRaw(bits, hd, x, y, w, h, S, M, sx, sy, key, alpha);
        break;
      case 25:
        u->BlendImageKeyedAlphaRaw(bits, hd, x, y, w, h, S, sx, sy, key, alpha);
        break;
      case 26:
        u->CopyImageMaskedRaw(bits, hd, x, y, w, h, S, M, sx, sy, key);
        break;
      case 27:
        u->CopyImageKeyedRaw(bits, hd, x, y, w, h, S, sx, sy, key);
        break;
      case 28:
        u->FillShapeAlphaRange(D, x, y, w, h, S, sx, sy, key, alpha, Color(), Arg(), Arg());
        break;
      case 29:
        u->FillShapeAlphaRangeRaw(bits, hd, x, y, w, h, S, sx, sy, key, alpha, Color(), Arg(), Arg());
        break;
      case 30:
        u->FillShape(D, x, y, w, h, S, sx, sy, key, alpha, Color());
        break;
      case 31:
        u->FillShapeRaw(bits, hd, x, y, w, h, S, sx, sy, key, alpha, Color());
        break;
      case 32:
        u->CompositeOver(D, x, y, w, h, S, sx, sy);
        break;
      case 33:
        u->CompositeOverRaw(bits, hd, x, y, w, h, S, sx, sy);
        break;
      default: {  // the scaled methods: (x, y, |w|, |h|) is the target
        const LONG sw = Arg(), sh = Arg(), mode = Arg() & 3, reserved = Arg();
        const COLORREF key2 = Color();
        if (g_trace) std::fprintf(stderr, "  source %d x %d, mode %d\n", sw, sh, mode);
        switch (op) {
          case 34:
            u->BlendImageScaledEx(D, x, y, w, h, S, sx, sy, sw, sh, mode, reserved, Arg(), Arg());
            break;
          case 35:
            u->BlendImageScaled(D, x, y, w, h, S, sx, sy, sw, sh, mode, reserved);
            break;
          case 36:
            u->BlendImageScaledExRaw(bits, hd, x, y, w, h, S, sx, sy, sw, sh, mode, reserved, Arg(), Arg());
            break;
          case 37:
            u->BlendImageScaledRaw(bits, hd, x, y, w, h, S, sx, sy, sw, sh, mode, reserved);
            break;
          case 38:
            u->CopyImageScaledKeyed(D, x, y, w, h, S, sx, sy, sw, sh, mode, reserved, key, key2);
            break;
          default:
            if (in_.ConsumeBool())
              u->CopyImageScaled(D, x, y, w, h, S, sx, sy, sw, sh, mode, reserved);
            else if (in_.ConsumeBool())
              u->CopyImageScaledKeyedRaw(bits, hd, x, y, w, h, S, sx, sy, sw, sh, mode, reserved, key, key2);
            else
              u->CopyImageScaledRaw(bits, hd, x, y, w, h, S, sx, sy, sw, sh, mode, reserved);
            break;
        }
        break;
      }
    }
  }

  // Warps, one-image methods, text and the bounds scans.
  void CallOther(int op) {
    IImageUtility* u = g_utility;
    switch (op) {
      case 40:
      case 41:
      case 42:
      case 43: {  // WarpImage(Keyed)(Raw)
        const int d = Pick();
        const Points p = MakePoints();
        WarpRegion(d, p);
        const int s = Pick();
        const LONG sx = Arg(), sy = Arg(), sw = Arg(), sh = Arg(), mode = Arg() & 3, reserved = Arg();
        const COLORREF k1 = Color(), k2 = Color();
        if (op == 40) u->WarpImage(Handle(d), p.data, p.count, Handle(s), sx, sy, sw, sh, mode, reserved);
        if (op == 41) u->WarpImageRaw(Bits(d), Header(d), p.data, p.count, Handle(s), sx, sy, sw, sh, mode, reserved);
        if (op == 42) u->WarpImageKeyed(Handle(d), p.data, p.count, Handle(s), sx, sy, sw, sh, mode, reserved, k1, k2);
        if (op == 43)
          u->WarpImageKeyedRaw(Bits(d), Header(d), p.data, p.count, Handle(s), sx, sy, sw, sh, mode, reserved, k1, k2);
        break;
      }
      case 44:
      case 45:
      case 46:
      case 47: {  // FillRect, SoftenKeyEdges, SetAlpha, InvertAlpha: handle or Raw
        const LONG x = Arg(), y = Arg(), w = Arg(), h = Arg();
        const int d = Target(x, y, w, h);
        const bool raw = in_.ConsumeBool();
        const COLORREF color = Color();
        const LONG alpha = Arg();
        if (op == 44)
          raw ? u->FillRectRaw(Bits(d), Header(d), x, y, w, h, color, alpha)
              : u->FillRect(Handle(d), x, y, w, h, color, alpha);
        if (op == 45)
          raw ? u->SoftenKeyEdgesRaw(Bits(d), Header(d), x, y, w, h, color)
              : u->SoftenKeyEdges(Handle(d), x, y, w, h, color);
        if (op == 46)
          raw ? u->SetAlphaRaw(Bits(d), Header(d), x, y, w, h, alpha) : u->SetAlpha(Handle(d), x, y, w, h, alpha);
        if (op == 47) raw ? u->InvertAlphaRaw(Bits(d), Header(d), x, y, w, h) : u->InvertAlpha(Handle(d), x, y, w, h);
        break;
      }
      case 48:
      case 49: {  // MeasureText into a fenced glyph array; CreateTextImage
        static const char16_t* kTexts[] = {u"", u"Hi", u"a b\nc", u"\xD83D\xDE00x", u"\xD800", u"W W W W W W W W"};
        const char16_t* text = in_.ConsumeIntegralInRange(0, 9) ? in_.PickValueInArray(kTexts) : nullptr;
        LOGFONTW font{};
        font.lfHeight = in_.ConsumeIntegralInRange<LONG>(-30, 30);
        font.lfWeight = in_.ConsumeBool() ? 700 : 400;
        static const char16_t kFace[] = u"DejaVu Sans";
        std::memcpy(font.lfFaceName, kFace, sizeof(kFace));
        const LOGFONTW* f = in_.ConsumeIntegralInRange(0, 9) ? &font : nullptr;
        const LONG maxWidth = Arg() % 400, maxHeight = Arg() % 400, spacing = in_.ConsumeIntegralInRange<LONG>(-8, 8);
        const LONG alignment = in_.ConsumeIntegralInRange<LONG>(-1, 3), shadow = in_.ConsumeIntegralInRange<LONG>(0, 2);
        const auto* t = reinterpret_cast<const WCHAR*>(text);
        if (op == 49) {
          Created(u->CreateTextImage(maxWidth, maxHeight, t, 0, Color(), Color(), shadow, f, spacing, alignment,
                                     in_.ConsumeIntegralInRange<LONG>(-1, 300)),
                  op);
          break;
        }
        const LONG room = in_.ConsumeIntegralInRange<LONG>(0, 20);
        GuardedMemory glyphs(sizeof(GlyphInfo) * static_cast<std::size_t>(room));
        GuardedMemory size(sizeof(SIZE)), count(sizeof(LONG));
        u->MeasureText(maxWidth, maxHeight, t, 0, Color(), Color(), shadow, f, spacing, alignment,
                       in_.ConsumeBool() ? reinterpret_cast<SIZE*>(size.data()) : nullptr,
                       in_.ConsumeBool() ? reinterpret_cast<GlyphInfo*>(glyphs.data()) : nullptr, room,
                       in_.ConsumeBool() ? reinterpret_cast<LONG*>(count.data()) : nullptr);
        break;
      }
      case 52: {  // QueryInterface on either table, into exactly one pointer or none
        static constexpr IID kIids[] = {IID_IUnknown, IID_IImageUtility, IID_IImageBounds, IID_IClassFactory,
                                        CLSID_ImageUtilityObject};
        IUnknown* on = in_.ConsumeBool() ? static_cast<IUnknown*>(u) : static_cast<IUnknown*>(g_bounds);
        GuardedMemory out(sizeof(void*));
        void** result = in_.ConsumeBool() ? reinterpret_cast<void**>(out.data()) : nullptr;
        const HRESULT hr = on->QueryInterface(in_.PickValueInArray(kIids), result);
        if (hr == S_OK && result) static_cast<IUnknown*>(*result)->Release();
        if (hr == S_OK && !result) Fail("QueryInterface succeeded without a place for the pointer", op);
        on->AddRef();
        on->Release();
        break;
      }
      default: {  // the bounds scans write only their RECT
        const int s = Pick();
        const LONG x = Arg(), y = Arg(), w = Arg(), h = Arg(), lo = Arg(), hi = Arg();
        const COLORREF key = Color();
        GuardedMemory out(sizeof(RECT));
        RECT* bounds = in_.ConsumeBool() ? reinterpret_cast<RECT*>(out.data()) : nullptr;
        const bool raw = in_.ConsumeBool();
        if (op == 50)
          raw ? g_bounds->GetContentBoundsRaw(Bits(s), Header(s), x, y, w, h, key, lo, hi, bounds)
              : g_bounds->GetContentBounds(Handle(s), x, y, w, h, key, lo, hi, bounds);
        else if (in_.ConsumeBool())
          raw ? g_bounds->GetAlphaBoundsRaw(Bits(s), Header(s), x, y, w, h, lo, hi, bounds)
              : g_bounds->GetAlphaBounds(Handle(s), x, y, w, h, lo, hi, bounds);
        else
          raw ? g_bounds->GetKeyBoundsRaw(Bits(s), Header(s), x, y, w, h, key, bounds)
              : g_bounds->GetKeyBounds(Handle(s), x, y, w, h, key, bounds);
        break;
      }
    }
  }

  // Every byte outside the region is as before; the region's bytes become
  // the new "before".
  void CheckImages(int op) {
    for (std::size_t k = 0; k < images_.size(); ++k) {
      Image& image = *images_[k];
      const std::uint8_t* now = image.bytes();
      if (image.size() == 0 || std::memcmp(now, image.before.data(), image.size()) == 0) continue;
      const bool target = region_.target == static_cast<int>(k);
      if (!target) Fail("an image that is not the call's target changed", op);
      const std::int64_t used = image.width * image.pixelBytes;
      for (std::int64_t row = 0; row < image.rows; ++row) {
        for (std::int64_t b = 0; b < image.stride; ++b) {
          const std::size_t at = static_cast<std::size_t>(row * image.stride + b);
          if (now[at] == image.before[at]) continue;
          if (b >= used) Fail("row padding changed", op);
          if (!region_.Holds(b / image.pixelBytes, row)) {
            std::fprintf(stderr, "pixel %lld of memory row %lld of image %zu\n",
                         static_cast<long long>(b / image.pixelBytes), static_cast<long long>(row), k);
            Fail("a pixel outside the target rectangle changed", op);
          }
          image.before[at] = now[at];
        }
      }
    }
  }

  FuzzedDataProvider& in_;
  std::vector<std::unique_ptr<Image>> images_;
  Region region_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    __builtin_trap();
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&g_utility));
  factory->Release();
  g_trace = std::getenv("IU_FUZZ_TRACE") != nullptr;
  if (!g_utility || g_utility->QueryInterface(IID_IImageBounds, reinterpret_cast<void**>(&g_bounds)) != S_OK)
    __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Session session(in);
  session.MakeImages();
  session.Run();
  return 0;
}
