// A host built against the installed component: it creates the class through
// the library's class factory. On Linux it links the library and calls the
// export directly; on Windows the exports are private to the DLL (COM servers
// are not linked against), so it loads imageutility.dll next to itself.
#include <imageutility/imageutility.h>

#include <cstdio>

#if defined(_WIN32)
namespace {
PFN_DllGetClassObject GetClassObject() {
  HMODULE module = LoadLibraryW(L"imageutility.dll");
  return module ? reinterpret_cast<PFN_DllGetClassObject>(
                      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")))
                : nullptr;
}
}  // namespace
#else
// The public header declares the exports on Linux.
namespace {
PFN_DllGetClassObject GetClassObject() {
  return &DllGetClassObject;
}
}  // namespace
#endif

int main() {
  const PFN_DllGetClassObject getClassObject = GetClassObject();
  IClassFactory* factory = nullptr;
  if (!getClassObject ||
      getClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
    std::fprintf(stderr, "consumer: DllGetClassObject failed\n");
    return 1;
  }
  IImageUtility* utility = nullptr;
  const HRESULT hr = factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
  factory->Release();
  if (hr != S_OK || !utility) return 1;
  DibImage* image = utility->CreateImage(20, 10, 32);
  const bool ok = image && image->stride == 80 && utility->DestroyImage(image) == S_OK;
  utility->Release();
  if (!ok) return 1;
  std::printf("consumer: created and destroyed a 20x10 image\n");
  return 0;
}
