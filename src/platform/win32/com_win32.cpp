// The COM calls of registration on Windows (ole32).
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <string>

#include "platform/com.h"
#include "platform/com_p.h"

namespace iu::platform {

// A thread that is already initialized gets S_FALSE, which is still a success and needs its own
// matching ComUninitialize.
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
  // Runs after `*out` is cleared, so an injected failure leaves the caller a null pointer, and COM
  // is never called.
  if (const HRESULT injected = InjectedCreateFailure(clsid); injected != S_OK) return injected;
  return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

// Returns the characters written including the terminator, or 0 when the buffer is too small. The
// braced form has 38 characters, so `capacity` must be at least 39.
int StringFromGuid(const GUID& guid, WCHAR* buffer, int capacity) {
  return ::StringFromGUID2(guid, buffer, capacity);
}

HRESULT RegisterTypeLibrary(const TypeLibraryEntry&, const char* modulePath) {
  // Length -1 makes the count include the terminator: an 8-character ASCII path gives n = 9.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, modulePath, -1, nullptr, 0);
  if (n <= 0) return HRESULT_FROM_WIN32(::GetLastError());
  std::wstring path(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, modulePath, -1, path.data(), n);
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library without registering it, which leaves registration and its
  // result to RegisterTypeLib below.
  HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  hr = ::RegisterTypeLib(library, path.data(), nullptr);
  library->Release();
  return hr;
}

HRESULT UnregisterTypeLibrary(const TypeLibraryEntry& entry) {
  // A library that is not registered has nothing to remove (UnRegisterTypeLib
  // would report a failure).
  BSTR path = nullptr;
  if (FAILED(::QueryPathOfRegTypeLib(*entry.libid, entry.major, entry.minor, 0, &path))) return S_OK;
  ::SysFreeString(path);
  // A 64-bit build has 8-byte pointers and removes the SYS_WIN64 entry; a 32-bit build removes
  // SYS_WIN32.
  const SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  const HRESULT hr = ::UnRegisterTypeLib(*entry.libid, entry.major, entry.minor, 0, kind);
  // Registered for the other platform only: nothing of ours to remove.
  if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED || hr == E_INVALIDARG) return S_OK;
  return hr;
}

}  // namespace iu::platform
