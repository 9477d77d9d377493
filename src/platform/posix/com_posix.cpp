// The COM calls of registration on Linux. There is no system class store:
// the two filter-mapper classes always exist, as a minimal object that is
// only ever created and released; every other class is not registered.
#include <atomic>
#include <new>

#include "platform/com.h"
#include "platform/com_p.h"

namespace iu::platform {
namespace {

constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);

constexpr CLSID kFilterMapper2 = {0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr CLSID kFilterMapper = {0xE436EBB2, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

class StandInMapper final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<long> refs_{1};
};

}  // namespace

HRESULT ComInitialize() {
  return S_OK;
}
void ComUninitialize() {}
void ComFreeUnusedLibraries() {}

HRESULT ComCreateInprocInstance(const CLSID& clsid, const IID&, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (const HRESULT injected = InjectedCreateFailure(clsid); injected != S_OK) return injected;
  if (clsid != kFilterMapper2 && clsid != kFilterMapper) return kClassNotRegistered;
  auto* mapper = new (std::nothrow) StandInMapper();
  if (!mapper) return E_OUTOFMEMORY;
  *out = static_cast<IUnknown*>(mapper);
  return S_OK;
}

int StringFromGuid(const GUID& guid, WCHAR* buffer, int capacity) {
  return FormatGuid(guid, buffer, capacity);
}

}  // namespace iu::platform
