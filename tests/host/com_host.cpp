// A Windows host that finds the component the way hosts do after regsvr32:
// through the registry and CoCreateInstance.
#include <imageutility/imageutility.h>
#include <objbase.h>

#include <cstdio>

int main() {
  if (FAILED(CoInitialize(nullptr))) return 1;
  int status = 1;
  IImageUtility* utility = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_ImageUtilityObject, nullptr, CLSCTX_INPROC_SERVER, IID_IImageUtility,
                                      reinterpret_cast<void**>(&utility));
  if (SUCCEEDED(hr) && utility) {
    DibImage* image = utility->CreateImage(64, 48, 32);
    if (image && image->info.bmiHeader.biWidth == 64 && image->stride == 256 && utility->DestroyImage(image) == S_OK) {
      std::printf("com_host: created and destroyed a 64x48 image through CoCreateInstance\n");
      status = 0;
    }
    utility->Release();
  } else {
    std::fprintf(stderr, "com_host: CoCreateInstance failed: 0x%08lx\n", static_cast<unsigned long>(hr));
  }
  CoUninitialize();
  return status;
}
