// Links against the component's library and creates the class through its
// exported class factory.
#include <imageutility/imageutility.h>

#include <cstdio>

extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
extern "C" HRESULT IMAGEUTILITY_CALL DllCanUnloadNow();

int main() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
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
  if (!ok || DllCanUnloadNow() != S_OK) return 1;
  std::printf("consumer: created and destroyed a 20x10 image\n");
  return 0;
}
