// The class factory: one per DllGetClassObject call, counted as a live object.
#include <new>

#include "module/module.h"

namespace iu::module {
namespace {

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ClassEntry& entry) : entry_(entry) { object::LiveObjects().fetch_add(1); }
  ~ClassFactory() { object::LiveObjects().fetch_sub(1); }
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT IMAGEUTILITY_CALL QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG IMAGEUTILITY_CALL AddRef() override { return static_cast<ULONG>(refs_.fetch_add(1) + 1); }
  ULONG IMAGEUTILITY_CALL Release() override {
    const LONG count = refs_.fetch_sub(1) - 1;
    if (count == 0) {
      delete this;
      return 0;
    }
    return static_cast<ULONG>(count);
  }

  HRESULT IMAGEUTILITY_CALL CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // An aggregated object can only be asked for its non-delegating IUnknown.
    if (outer && riid != IID_IUnknown) return E_NOINTERFACE;
    HRESULT result = S_OK;
    // `created` is the object's non-delegating IUnknown, with count 0.
    IUnknown* created = entry_.create(outer, &result);
    if (!created) return FAILED(result) ? result : E_OUTOFMEMORY;
    created->AddRef();
    if (FAILED(result)) {
      created->Release();  // destroys it
      return result;
    }
    // AddRef, query, Release: a failed query brings the count back to 0 and
    // destroys the object; otherwise the caller holds the only reference.
    const HRESULT query = created->QueryInterface(riid, ppv);
    created->Release();
    return query;
  }

  HRESULT IMAGEUTILITY_CALL LockServer(BOOL lock) override {
    if (lock)
      ServerLocks().fetch_add(1);
    else
      ServerLocks().fetch_sub(1);
    return S_OK;
  }

 private:
  const ClassEntry& entry_;
  std::atomic<LONG> refs_{0};
};

}  // namespace

IClassFactory* CreateClassFactory(const ClassEntry& entry) {
  return new (std::nothrow) ClassFactory(entry);
}

const ClassEntry& ImageUtilityClass() {
  static const ClassEntry entry{"Orvane Image Utility", &CLSID_ImageUtilityObject, &object::CreateImageUtilityObject};
  return entry;
}

std::atomic<LONG>& ServerLocks() {
  static std::atomic<LONG> locks{0};
  return locks;
}

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  const ClassEntry& entry = ImageUtilityClass();
  if (clsid != *entry.clsid) return CLASS_E_CLASSNOTAVAILABLE;
  if (!ppv) return E_POINTER;
  IClassFactory* factory = CreateClassFactory(entry);
  if (!factory) {
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
  factory->AddRef();
  *ppv = factory;
  return S_OK;
}

HRESULT CanUnloadNow() {
  return ServerLocks().load() > 0 || object::LiveObjects().load() != 0 ? S_FALSE : S_OK;
}

}  // namespace iu::module
