// The COM calls of registration on Windows (ole32).
#include <objbase.h>
#include <windows.h>

#include "platform/com.h"
#include "platform/com_p.h"

namespace iu::platform {

HRESULT ComInitialize() {
  return ::CoInitialize(nullptr);
}
void ComUninitialize() {
  ::CoUninitialize();
}
void ComFreeUnusedLibraries() {
  ::CoFreeUnusedLibraries();
}

HRESULT ComCreateInprocInstance(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (const HRESULT injected = InjectedCreateFailure(clsid); injected != S_OK) return injected;
  return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

int StringFromGuid(const GUID& guid, WCHAR* buffer, int capacity) {
  return ::StringFromGUID2(guid, buffer, capacity);
}

}  // namespace iu::platform
