// ImageUtilityObject: identity, aggregation, reference counting, and the two
// interfaces whose methods forward to the subsystems. Every method is a thin
// forwarder to the subsystem function of the same name, passing the interface
// it was called through: a handle method converts its destination and calls
// its Raw twin through that interface, a Raw method converts the handles it
// reads and calls its primitive. No exception leaves a method.
#include <new>
#include <type_traits>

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

// Runs a method's body so that no exception leaves it: a method returning a
// handle or a bitmap gives null, one returning an HRESULT the code ShieldHr
// chooses.
template <class Result, class F>
Result Shielded(F&& body) noexcept {
  if constexpr (std::is_pointer_v<Result>)
    return ShieldValue<Result>(nullptr, body);
  else
    return ShieldHr(body);
}

// One vtable method of a subsystem's list: the subsystem function of the same
// name, called with the interface the call came through.
#define IU_FORWARD(ns, Interface, Result, Name, Parameters, Arguments)                      \
  Result IMAGEUTILITY_CALL Name(IU_UNPARENTHESISED Parameters) override {                   \
    return Shielded<Result>([&] { return ns::Name(*this, IU_UNPARENTHESISED Arguments); }); \
  }

// Layout, in order: the non-delegating IUnknown (the object's identity), the
// owner, the reference count, IImageUtility, IImageBounds, IImageFiles. Each
// interface is a member object that knows its object; the custom interfaces
// pass their IUnknown methods to the owner.
//
// The object starts a cache line of its own and its reference count sits
// alone on the next: hosts' threads that AddRef and Release a shared object
// then write a line that no method call reads, and objects of different
// threads never share a line.
class alignas(64) ImageUtilityObject final {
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

    IU_IMAGE_METHODS(IU_FORWARD)
    IU_DERIVED_IMAGE_METHODS(IU_FORWARD)
    IU_FILE_METHODS(IU_FORWARD)
    IU_COMPOSITE_METHODS(IU_FORWARD)
    IU_SCALE_METHODS(IU_FORWARD)
    IU_WARP_METHODS(IU_FORWARD)
    IU_EFFECT_METHODS(IU_FORWARD)
    IU_ALPHA_METHODS(IU_FORWARD)
    IU_TEXT_METHODS(IU_FORWARD)

   private:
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

    IU_BOUNDS_METHODS(IU_FORWARD)

   private:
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
    HRESULT IMAGEUTILITY_CALL WarpImagePerspective(DibImage* dst, const POINT* points, LONG count, DibImage* src,
                                                   LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                                                   COLORREF key1, COLORREF key2) override {
      return ShieldHr([&] {
        return warp::WarpImagePerspective(*this, dst, points, count, src, sx, sy, sw, sh, mode, reserved, key1, key2);
      });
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
  alignas(64) std::atomic<LONG> refs_{0};
  alignas(64) Utility utility_;
  Bounds bounds_;
  Files files_;
};

}  // namespace

std::atomic<LONG>& LiveObjects() {
  // Changed by every object made or destroyed: alone on its cache line.
  alignas(64) static std::atomic<LONG> count{0};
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
