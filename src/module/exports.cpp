// The four exports of the in-process server. On Windows a .def file exports
// them by their plain names; on Linux they are the only symbols with default
// visibility.
#include "module/module.h"

#if defined(_WIN32)
#define IU_EXPORT
#else
#define IU_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

IU_EXPORT HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return iu::ShieldHr([&] { return iu::module::GetClassObject(clsid, riid, ppv); });
}

IU_EXPORT HRESULT IMAGEUTILITY_CALL DllCanUnloadNow() {
  return iu::module::CanUnloadNow();
}

IU_EXPORT HRESULT IMAGEUTILITY_CALL DllRegisterServer() {
  return iu::ShieldHr([] { return iu::module::RegisterServer(); });
}

IU_EXPORT HRESULT IMAGEUTILITY_CALL DllUnregisterServer() {
  return iu::ShieldHr([] { return iu::module::UnregisterServer(); });
}

}  // extern "C"
