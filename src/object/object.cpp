// ImageUtilityObject: identity, aggregation, reference counting, and the two
// interfaces whose methods forward to the subsystems. Every method is a thin
// forwarder: the subsystem function converts handles, checks arguments and
// calls its primitive. No exception leaves a method.
#include <new>

#include "alpha/alpha_methods.h"
#include "alpha/bounds_methods.h"
#include "composite/composite_methods.h"
#include "effects/effect_methods.h"
#include "object/object.h"
#include "scale/scale_methods.h"
#include "store/derived_image_methods.h"
#include "store/file_methods.h"
#include "store/image_files_methods.h"
#include "store/image_methods.h"
#include "text/text_methods.h"
#include "warp/warp_methods.h"

namespace iu::object {
namespace {

// Layout, in order: the non-delegating IUnknown (the object's identity), the
// owner, the reference count, IImageUtility, IImageBounds, IImageFiles. Each
// interface is a member object that knows its object; the custom interfaces
// pass their IUnknown methods to the owner.
class ImageUtilityObject final {
 public:
  explicit ImageUtilityObject(IUnknown* outer)
      : identity_(*this), owner_(outer ? outer : &identity_), utility_(*this), bounds_(*this), files_(*this) {
    LiveObjects().fetch_add(1);
  }
  ~ImageUtilityObject() { LiveObjects().fetch_sub(1); }
  ImageUtilityObject(const ImageUtilityObject&) = delete;
  ImageUtilityObject& operator=(const ImageUtilityObject&) = delete;

  IUnknown* Identity() { return &identity_; }

 private:
  // The non-delegating IUnknown.
  class NonDelegating final : public IUnknown {
   public:
    explicit NonDelegating(ImageUtilityObject& object) : object_(object) {}
    HRESULT IMAGEUTILITY_CALL QueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IImageUtility) return HandOut(&object_.utility_, ppv);
      if (riid == IID_IImageBounds) return HandOut(&object_.bounds_, ppv);
      if (riid == IID_IImageFiles) return HandOut(&object_.files_, ppv);
      if (!ppv) return E_POINTER;
      if (riid == IID_IUnknown) return HandOut(this, ppv);
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG IMAGEUTILITY_CALL AddRef() override {
      const LONG count = object_.refs_.fetch_add(1) + 1;
      return static_cast<ULONG>(count < 1 ? 1 : count);
    }
    ULONG IMAGEUTILITY_CALL Release() override {
      const LONG count = object_.refs_.fetch_sub(1) - 1;
      if (count == 0) {
        // An AddRef/Release pair made during teardown must not destroy us twice.
        object_.refs_.store(1);
        delete &object_;
        return 0;
      }
      return static_cast<ULONG>(count < 1 ? 1 : count);
    }

   private:
    ImageUtilityObject& object_;
  };

  class Utility final : public IImageUtility {
   public:
    explicit Utility(ImageUtilityObject& object) : object_(object) {}
    HRESULT IMAGEUTILITY_CALL QueryInterface(REFIID riid, void** ppv) override {
      return object_.owner_->QueryInterface(riid, ppv);
    }
    ULONG IMAGEUTILITY_CALL AddRef() override { return object_.owner_->AddRef(); }
    ULONG IMAGEUTILITY_CALL Release() override { return object_.owner_->Release(); }

    // IImageUtility, in vtable order.
    HBITMAP IMAGEUTILITY_CALL CreateDibBitmap(LONG width, LONG height, void** bits, BITMAPINFO* header,
                                              LONG bitCount) override {
      return ShieldValue<HBITMAP>(
          nullptr, [&] { return store::CreateDibBitmap(AsUtility(), width, height, bits, header, bitCount); });
    }
    HRESULT IMAGEUTILITY_CALL DeleteDibBitmap(HBITMAP bitmap) override {
      return ShieldHr([&] { return store::DeleteDibBitmap(AsUtility(), bitmap); });
    }
    DibImage* IMAGEUTILITY_CALL CreateImageFromBitmap(HBITMAP bitmap, LONG bitCount) override {
      return ShieldValue<DibImage*>(nullptr,
                                    [&] { return store::CreateImageFromBitmap(AsUtility(), bitmap, bitCount); });
    }
    DibImage* IMAGEUTILITY_CALL CreateImage(LONG width, LONG height, LONG bitCount) override {
      return ShieldValue<DibImage*>(nullptr, [&] { return store::CreateImage(AsUtility(), width, height, bitCount); });
    }
    DibImage* IMAGEUTILITY_CALL DuplicateImage(DibImage* src) override {
      return ShieldValue<DibImage*>(nullptr, [&] { return store::DuplicateImage(AsUtility(), src); });
    }
    DibImage* IMAGEUTILITY_CALL LoadImageFile(const WCHAR* path, LONG bitsPerPixel) override {
      return ShieldValue<DibImage*>(nullptr, [&] { return store::LoadImageFile(AsUtility(), path, bitsPerPixel); });
    }
    HRESULT IMAGEUTILITY_CALL SaveImageFile(const WCHAR* path, DibImage* image, LONG format, LONG quality) override {
      return ShieldHr([&] { return store::SaveImageFile(AsUtility(), path, image, format, quality); });
    }
    HRESULT IMAGEUTILITY_CALL SaveAlphaMaskFile(const WCHAR* path, DibImage* image, LONG format,
                                                LONG ignored) override {
      return ShieldHr([&] { return store::SaveAlphaMaskFile(AsUtility(), path, image, format, ignored); });
    }
    HRESULT IMAGEUTILITY_CALL DestroyImage(DibImage* image) override {
      return ShieldHr([&] { return store::DestroyImage(AsUtility(), image); });
    }
    DibImage* IMAGEUTILITY_CALL WrapImage(HBITMAP bitmap, void* bits, const BITMAPINFO* header) override {
      return ShieldValue<DibImage*>(nullptr, [&] { return store::WrapImage(AsUtility(), bitmap, bits, header); });
    }
    HRESULT IMAGEUTILITY_CALL FreeImageWrapper(DibImage* image) override {
      return ShieldHr([&] { return store::FreeImageWrapper(AsUtility(), image); });
    }
    HRESULT IMAGEUTILITY_CALL GetImageFileInfo(const WCHAR* path, BITMAPINFO* header) override {
      return ShieldHr([&] { return store::GetImageFileInfo(AsUtility(), path, header); });
    }
    HRESULT IMAGEUTILITY_CALL GetImageHeader(DibImage* image, BITMAPINFO* header) override {
      return ShieldHr([&] { return store::GetImageHeader(AsUtility(), image, header); });
    }
    HBITMAP IMAGEUTILITY_CALL GetImageBitmap(DibImage* image) override {
      return ShieldValue<HBITMAP>(nullptr, [&] { return store::GetImageBitmap(AsUtility(), image); });
    }
    DibImage* IMAGEUTILITY_CALL CreateScaledImageKeyed(DibImage* src, LONG width, LONG height, LONG mode, LONG reserved,
                                                       COLORREF key1, COLORREF key2) override {
      return ShieldValue<DibImage*>(nullptr, [&] {
        return scale::CreateScaledImageKeyed(AsUtility(), src, width, height, mode, reserved, key1, key2);
      });
    }
    DibImage* IMAGEUTILITY_CALL CreateScaledImage(DibImage* src, LONG width, LONG height, LONG mode,
                                                  LONG reserved) override {
      return ShieldValue<DibImage*>(
          nullptr, [&] { return scale::CreateScaledImage(AsUtility(), src, width, height, mode, reserved); });
    }
    DibImage* IMAGEUTILITY_CALL CreateAspectFillImageKeyed(DibImage* src, LONG width, LONG height, LONG aspectWidth,
                                                           LONG aspectHeight, LONG mode, LONG reserved, COLORREF key1,
                                                           COLORREF key2) override {
      return ShieldValue<DibImage*>(nullptr, [&] {
        return scale::CreateAspectFillImageKeyed(AsUtility(), src, width, height, aspectWidth, aspectHeight, mode,
                                                 reserved, key1, key2);
      });
    }
    DibImage* IMAGEUTILITY_CALL CreateAspectFitImage(DibImage* src, LONG width, LONG height, LONG aspectWidth,
                                                     LONG aspectHeight, LONG mode, LONG reserved) override {
      return ShieldValue<DibImage*>(nullptr, [&] {
        return scale::CreateAspectFitImage(AsUtility(), src, width, height, aspectWidth, aspectHeight, mode, reserved);
      });
    }
    DibImage* IMAGEUTILITY_CALL WarpToNewImageKeyed(DibImage* src, LONG width, LONG height, const POINT* points,
                                                    LONG count, LONG mode, LONG reserved, COLORREF key1,
                                                    COLORREF key2) override {
      return ShieldValue<DibImage*>(nullptr, [&] {
        return warp::WarpToNewImageKeyed(AsUtility(), src, width, height, points, count, mode, reserved, key1, key2);
      });
    }
    DibImage* IMAGEUTILITY_CALL WarpToNewImage(DibImage* src, LONG width, LONG height, const POINT* points, LONG count,
                                               LONG mode, LONG reserved) override {
      return ShieldValue<DibImage*>(nullptr, [&] {
        return warp::WarpToNewImage(AsUtility(), src, width, height, points, count, mode, reserved);
      });
    }
    DibImage* IMAGEUTILITY_CALL ApplyImageEffect(DibImage* image, LONG effect, LONG p1, LONG p2, LONG p3, LONG p4,
                                                 LONG p5) override {
      return ShieldValue<DibImage*>(
          nullptr, [&] { return effects::ApplyImageEffect(AsUtility(), image, effect, p1, p2, p3, p4, p5); });
    }
    HRESULT IMAGEUTILITY_CALL BlendImage(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                                         LONG sy) override {
      return ShieldHr([&] { return composite::BlendImage(AsUtility(), dst, x, y, width, height, src, sx, sy); });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                            LONG width, LONG height, DibImage* src, LONG sx, LONG sy) override {
      return ShieldHr(
          [&] { return composite::BlendImageRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy); });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageMasked(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                               DibImage* mask, LONG sx, LONG sy, COLORREF key) override {
      return ShieldHr(
          [&] { return composite::BlendImageMasked(AsUtility(), dst, x, y, width, height, src, mask, sx, sy, key); });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageKeyed(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                              LONG sx, LONG sy, COLORREF key) override {
      return ShieldHr(
          [&] { return composite::BlendImageKeyed(AsUtility(), dst, x, y, width, height, src, sx, sy, key); });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageMaskedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                  LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx,
                                                  LONG sy, COLORREF key) override {
      return ShieldHr([&] {
        return composite::BlendImageMaskedRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, mask, sx, sy,
                                              key);
      });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                 LONG width, LONG height, DibImage* src, LONG sx, LONG sy,
                                                 COLORREF key) override {
      return ShieldHr([&] {
        return composite::BlendImageKeyedRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy, key);
      });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageScaledEx(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                                                 LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                                                 LONG ignored1, LONG ignored2) override {
      return ShieldHr([&] {
        return scale::BlendImageScaledEx(AsUtility(), dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved, ignored1,
                                         ignored2);
      });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageScaled(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                                               LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved) override {
      return ShieldHr(
          [&] { return scale::BlendImageScaled(AsUtility(), dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved); });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageScaledExRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                    LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh,
                                                    LONG mode, LONG reserved, LONG ignored1, LONG ignored2) override {
      return ShieldHr([&] {
        return scale::BlendImageScaledExRaw(AsUtility(), dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode,
                                            reserved, ignored1, ignored2);
      });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageScaledRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                  LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh,
                                                  LONG mode, LONG reserved) override {
      return ShieldHr([&] {
        return scale::BlendImageScaledRaw(AsUtility(), dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode,
                                          reserved);
      });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageRect(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                            LONG sx, LONG sy) override {
      return ShieldHr([&] { return composite::CopyImageRect(AsUtility(), dst, x, y, width, height, src, sx, sy); });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageRectRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                               LONG width, LONG height, DibImage* src, LONG sx, LONG sy) override {
      return ShieldHr([&] {
        return composite::CopyImageRectRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy);
      });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageMaskedAlpha(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                    DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key,
                                                    LONG alpha) override {
      return ShieldHr([&] {
        return composite::BlendImageMaskedAlpha(AsUtility(), dst, x, y, width, height, src, mask, sx, sy, key, alpha);
      });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageKeyedAlpha(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                   DibImage* src, LONG sx, LONG sy, COLORREF key, LONG alpha) override {
      return ShieldHr([&] {
        return composite::BlendImageKeyedAlpha(AsUtility(), dst, x, y, width, height, src, sx, sy, key, alpha);
      });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageMasked(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                              DibImage* mask, LONG sx, LONG sy, COLORREF key) override {
      return ShieldHr(
          [&] { return composite::CopyImageMasked(AsUtility(), dst, x, y, width, height, src, mask, sx, sy, key); });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageKeyed(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                             LONG sx, LONG sy, COLORREF key) override {
      return ShieldHr(
          [&] { return composite::CopyImageKeyed(AsUtility(), dst, x, y, width, height, src, sx, sy, key); });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageMaskedAlphaRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                       LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx,
                                                       LONG sy, COLORREF key, LONG alpha) override {
      return ShieldHr([&] {
        return composite::BlendImageMaskedAlphaRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, mask, sx,
                                                   sy, key, alpha);
      });
    }
    HRESULT IMAGEUTILITY_CALL BlendImageKeyedAlphaRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                      LONG width, LONG height, DibImage* src, LONG sx, LONG sy,
                                                      COLORREF key, LONG alpha) override {
      return ShieldHr([&] {
        return composite::BlendImageKeyedAlphaRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy,
                                                  key, alpha);
      });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageMaskedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                 LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx,
                                                 LONG sy, COLORREF key) override {
      return ShieldHr([&] {
        return composite::CopyImageMaskedRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, mask, sx, sy,
                                             key);
      });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                LONG width, LONG height, DibImage* src, LONG sx, LONG sy,
                                                COLORREF key) override {
      return ShieldHr([&] {
        return composite::CopyImageKeyedRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy, key);
      });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageScaledKeyed(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                                                   LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                                                   COLORREF key1, COLORREF key2) override {
      return ShieldHr([&] {
        return scale::CopyImageScaledKeyed(AsUtility(), dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved, key1,
                                           key2);
      });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageScaled(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src, LONG sx,
                                              LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved) override {
      return ShieldHr(
          [&] { return scale::CopyImageScaled(AsUtility(), dst, x, y, dw, dh, src, sx, sy, sw, sh, mode, reserved); });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageScaledKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                      LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw,
                                                      LONG sh, LONG mode, LONG reserved, COLORREF key1,
                                                      COLORREF key2) override {
      return ShieldHr([&] {
        return scale::CopyImageScaledKeyedRaw(AsUtility(), dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode,
                                              reserved, key1, key2);
      });
    }
    HRESULT IMAGEUTILITY_CALL CopyImageScaledRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                 LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh,
                                                 LONG mode, LONG reserved) override {
      return ShieldHr([&] {
        return scale::CopyImageScaledRaw(AsUtility(), dstBits, dstHeader, x, y, dw, dh, src, sx, sy, sw, sh, mode,
                                         reserved);
      });
    }
    HRESULT IMAGEUTILITY_CALL WarpImageKeyed(DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx,
                                             LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1,
                                             COLORREF key2) override {
      return ShieldHr([&] {
        return warp::WarpImageKeyed(AsUtility(), dst, points, count, src, sx, sy, sw, sh, mode, reserved, key1, key2);
      });
    }
    HRESULT IMAGEUTILITY_CALL WarpImageKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points,
                                                LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh,
                                                LONG mode, LONG reserved, COLORREF key1, COLORREF key2) override {
      return ShieldHr([&] {
        return warp::WarpImageKeyedRaw(AsUtility(), dstBits, dstHeader, points, count, src, sx, sy, sw, sh, mode,
                                       reserved, key1, key2);
      });
    }
    HRESULT IMAGEUTILITY_CALL WarpImage(DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx, LONG sy,
                                        LONG sw, LONG sh, LONG mode, LONG reserved) override {
      return ShieldHr(
          [&] { return warp::WarpImage(AsUtility(), dst, points, count, src, sx, sy, sw, sh, mode, reserved); });
    }
    HRESULT IMAGEUTILITY_CALL WarpImageRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points,
                                           LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh, LONG mode,
                                           LONG reserved) override {
      return ShieldHr([&] {
        return warp::WarpImageRaw(AsUtility(), dstBits, dstHeader, points, count, src, sx, sy, sw, sh, mode, reserved);
      });
    }
    HRESULT IMAGEUTILITY_CALL FillShapeAlphaRange(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                                  LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key, LONG low,
                                                  LONG high) override {
      return ShieldHr([&] {
        return effects::FillShapeAlphaRange(AsUtility(), dst, x, y, width, height, src, sx, sy, color, alpha, key, low,
                                            high);
      });
    }
    HRESULT IMAGEUTILITY_CALL FillShapeAlphaRangeRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                     LONG width, LONG height, DibImage* src, LONG sx, LONG sy,
                                                     COLORREF color, LONG alpha, COLORREF key, LONG low,
                                                     LONG high) override {
      return ShieldHr([&] {
        return effects::FillShapeAlphaRangeRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy, color,
                                               alpha, key, low, high);
      });
    }
    HRESULT IMAGEUTILITY_CALL FillShape(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                                        LONG sy, COLORREF color, LONG alpha, COLORREF key) override {
      return ShieldHr(
          [&] { return effects::FillShape(AsUtility(), dst, x, y, width, height, src, sx, sy, color, alpha, key); });
    }
    HRESULT IMAGEUTILITY_CALL FillShapeRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG width,
                                           LONG height, DibImage* src, LONG sx, LONG sy, COLORREF color, LONG alpha,
                                           COLORREF key) override {
      return ShieldHr([&] {
        return effects::FillShapeRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy, color, alpha,
                                     key);
      });
    }
    HRESULT IMAGEUTILITY_CALL FillRect(DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF color,
                                       LONG alpha) override {
      return ShieldHr([&] { return effects::FillRect(AsUtility(), image, x, y, width, height, color, alpha); });
    }
    HRESULT IMAGEUTILITY_CALL FillRectRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                                          LONG height, COLORREF color, LONG alpha) override {
      return ShieldHr(
          [&] { return effects::FillRectRaw(AsUtility(), bits, header, x, y, width, height, color, alpha); });
    }
    HRESULT IMAGEUTILITY_CALL SoftenKeyEdges(DibImage* image, LONG x, LONG y, LONG width, LONG height,
                                             COLORREF key) override {
      return ShieldHr([&] { return alpha::SoftenKeyEdges(AsUtility(), image, x, y, width, height, key); });
    }
    HRESULT IMAGEUTILITY_CALL SoftenKeyEdgesRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                                                LONG height, COLORREF key) override {
      return ShieldHr([&] { return alpha::SoftenKeyEdgesRaw(AsUtility(), bits, header, x, y, width, height, key); });
    }
    HRESULT IMAGEUTILITY_CALL CompositeOver(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                            LONG sx, LONG sy) override {
      return ShieldHr([&] { return effects::CompositeOver(AsUtility(), dst, x, y, width, height, src, sx, sy); });
    }
    HRESULT IMAGEUTILITY_CALL CompositeOverRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                               LONG width, LONG height, DibImage* src, LONG sx, LONG sy) override {
      return ShieldHr(
          [&] { return effects::CompositeOverRaw(AsUtility(), dstBits, dstHeader, x, y, width, height, src, sx, sy); });
    }
    HRESULT IMAGEUTILITY_CALL SetAlpha(DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG alpha) override {
      return ShieldHr([&] { return alpha::SetAlpha(AsUtility(), image, x, y, width, height, alpha); });
    }
    HRESULT IMAGEUTILITY_CALL SetAlphaRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                                          LONG height, LONG alpha) override {
      return ShieldHr([&] { return alpha::SetAlphaRaw(AsUtility(), bits, header, x, y, width, height, alpha); });
    }
    HRESULT IMAGEUTILITY_CALL InvertAlpha(DibImage* image, LONG x, LONG y, LONG width, LONG height) override {
      return ShieldHr([&] { return alpha::InvertAlpha(AsUtility(), image, x, y, width, height); });
    }
    HRESULT IMAGEUTILITY_CALL InvertAlphaRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                                             LONG height) override {
      return ShieldHr([&] { return alpha::InvertAlphaRaw(AsUtility(), bits, header, x, y, width, height); });
    }
    DibImage* IMAGEUTILITY_CALL CreateTextImage(LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved,
                                                COLORREF textColor, COLORREF shadowColor, LONG shadow,
                                                const LOGFONTW* font, LONG lineSpacing, LONG alignment,
                                                LONG shadowStrength) override {
      return ShieldValue<DibImage*>(nullptr, [&] {
        return text::CreateTextImage(AsUtility(), maxWidth, maxHeight, text, reserved, textColor, shadowColor, shadow,
                                     font, lineSpacing, alignment, shadowStrength);
      });
    }
    HRESULT IMAGEUTILITY_CALL MeasureText(LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved,
                                          COLORREF textColor, COLORREF shadowColor, LONG shadow, const LOGFONTW* font,
                                          LONG lineSpacing, LONG alignment, SIZE* size, GlyphInfo* glyphs,
                                          LONG maxGlyphs, LONG* count) override {
      return ShieldHr([&] {
        return text::MeasureText(AsUtility(), maxWidth, maxHeight, text, reserved, textColor, shadowColor, shadow, font,
                                 lineSpacing, alignment, size, glyphs, maxGlyphs, count);
      });
    }

   private:
    IImageUtility& AsUtility() { return *this; }
    ImageUtilityObject& object_;
  };

  class Bounds final : public IImageBounds {
   public:
    explicit Bounds(ImageUtilityObject& object) : object_(object) {}
    HRESULT IMAGEUTILITY_CALL QueryInterface(REFIID riid, void** ppv) override {
      return object_.owner_->QueryInterface(riid, ppv);
    }
    ULONG IMAGEUTILITY_CALL AddRef() override { return object_.owner_->AddRef(); }
    ULONG IMAGEUTILITY_CALL Release() override { return object_.owner_->Release(); }

    // IImageBounds, in vtable order.
    HRESULT IMAGEUTILITY_CALL GetContentBounds(DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key,
                                               LONG minAlpha, LONG maxAlpha, RECT* bounds) override {
      return ShieldHr([&] {
        return alpha::GetContentBounds(AsBounds(), image, x, y, width, height, key, minAlpha, maxAlpha, bounds);
      });
    }
    HRESULT IMAGEUTILITY_CALL GetContentBoundsRaw(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                                                  LONG width, LONG height, COLORREF key, LONG minAlpha, LONG maxAlpha,
                                                  RECT* bounds) override {
      return ShieldHr([&] {
        return alpha::GetContentBoundsRaw(AsBounds(), bits, header, x, y, width, height, key, minAlpha, maxAlpha,
                                          bounds);
      });
    }
    HRESULT IMAGEUTILITY_CALL GetAlphaBounds(DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG minAlpha,
                                             LONG maxAlpha, RECT* bounds) override {
      return ShieldHr(
          [&] { return alpha::GetAlphaBounds(AsBounds(), image, x, y, width, height, minAlpha, maxAlpha, bounds); });
    }
    HRESULT IMAGEUTILITY_CALL GetAlphaBoundsRaw(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                                                LONG width, LONG height, LONG minAlpha, LONG maxAlpha,
                                                RECT* bounds) override {
      return ShieldHr([&] {
        return alpha::GetAlphaBoundsRaw(AsBounds(), bits, header, x, y, width, height, minAlpha, maxAlpha, bounds);
      });
    }
    HRESULT IMAGEUTILITY_CALL GetKeyBounds(DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key,
                                           RECT* bounds) override {
      return ShieldHr([&] { return alpha::GetKeyBounds(AsBounds(), image, x, y, width, height, key, bounds); });
    }
    HRESULT IMAGEUTILITY_CALL GetKeyBoundsRaw(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                                              LONG width, LONG height, COLORREF key, RECT* bounds) override {
      return ShieldHr(
          [&] { return alpha::GetKeyBoundsRaw(AsBounds(), bits, header, x, y, width, height, key, bounds); });
    }

   private:
    IImageBounds& AsBounds() { return *this; }
    ImageUtilityObject& object_;
  };

  class Files final : public IImageFiles {
   public:
    explicit Files(ImageUtilityObject& object) : object_(object) {}
    HRESULT IMAGEUTILITY_CALL QueryInterface(REFIID riid, void** ppv) override {
      return object_.owner_->QueryInterface(riid, ppv);
    }
    ULONG IMAGEUTILITY_CALL AddRef() override { return object_.owner_->AddRef(); }
    ULONG IMAGEUTILITY_CALL Release() override { return object_.owner_->Release(); }

    // IImageFiles, in vtable order.
    HRESULT IMAGEUTILITY_CALL GetMemoryImageInfo(const void* data, ULONG size, LONG frame,
                                                 ImageFileInfo* info) override {
      return ShieldHr([&] { return store::GetMemoryImageInfo(*this, data, size, frame, info); });
    }
    HRESULT IMAGEUTILITY_CALL LoadMemoryImage(const void* data, ULONG size, const ImageLoadOptions* options,
                                              DibImage** image, ImageMetadata* metadata) override {
      return ShieldHr(
          [&] { return store::LoadMemoryImage(*this, object_.utility_, data, size, options, image, metadata); });
    }
    HRESULT IMAGEUTILITY_CALL GetFileImageInfo(const WCHAR* path, LONG frame, ImageFileInfo* info) override {
      return ShieldHr([&] { return store::GetFileImageInfo(*this, path, frame, info); });
    }
    HRESULT IMAGEUTILITY_CALL LoadFileImage(const WCHAR* path, const ImageLoadOptions* options, DibImage** image,
                                            ImageMetadata* metadata) override {
      return ShieldHr([&] { return store::LoadFileImage(*this, object_.utility_, path, options, image, metadata); });
    }
    HRESULT IMAGEUTILITY_CALL SaveFileImage(const WCHAR* path, DibImage* image,
                                            const ImageSaveOptions* options) override {
      return ShieldHr([&] { return store::SaveFileImage(*this, path, image, options); });
    }
    HRESULT IMAGEUTILITY_CALL SaveMemoryImage(DibImage* image, const ImageSaveOptions* options, void** data,
                                              ULONG* size) override {
      return ShieldHr([&] { return store::SaveMemoryImage(*this, image, options, data, size); });
    }
    HRESULT IMAGEUTILITY_CALL FreeMemory(void* block) override {
      return ShieldHr([&] { return store::FreeMemory(*this, block); });
    }

   private:
    ImageUtilityObject& object_;
  };

  // Stores `itf` through ppv and counts the reference through that very
  // interface: the owner for the custom interfaces, ourselves for IUnknown.
  static HRESULT HandOut(IUnknown* itf, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = itf;
    itf->AddRef();
    return S_OK;
  }

  NonDelegating identity_;
  IUnknown* const owner_;
  std::atomic<LONG> refs_{0};
  Utility utility_;
  Bounds bounds_;
  Files files_;
};

}  // namespace

std::atomic<LONG>& LiveObjects() {
  static std::atomic<LONG> count{0};
  return count;
}

IUnknown* CreateImageUtilityObject(IUnknown* outer, HRESULT* result) {
  auto* object = new (std::nothrow) ImageUtilityObject(outer);
  if (!object) {
    if (result) *result = E_OUTOFMEMORY;
    return nullptr;
  }
  return object->Identity();
}

}  // namespace iu::object
