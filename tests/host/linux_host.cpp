// A Linux host that finds the component the way a Windows host would after
// regsvr32: it registers the library, looks the class up in the registry
// file (the location IMAGEUTILITY_REGISTRY names), loads the server named
// under InprocServer32 with dlopen and creates an instance.
//
// Usage: linux_host register|unregister <library> | linux_host create
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <imageutility/imageutility.h>

namespace {

const char kServerKey[] = "[HKEY_CLASSES_ROOT\\CLSID\\{879F8437-39EC-496A-82C3-5EC1F4C9BD18}\\InprocServer32]";

// The default value of the class's InprocServer32 key in the registry file.
std::string RegisteredServer() {
  const char* file = std::getenv("IMAGEUTILITY_REGISTRY");
  std::ifstream in(file ? file : "");
  std::string line;
  bool inKey = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inKey = line == kServerKey;
    if (inKey && line.rfind("@=\"", 0) == 0 && line.size() > 4) return line.substr(3, line.size() - 4);
  }
  return "";
}

int Run(const char* library, const char* symbol) {
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::fprintf(stderr, "linux_host: %s\n", dlerror()), 1;
  auto fn = reinterpret_cast<PFN_DllRegisterServer>(dlsym(lib, symbol));
  const HRESULT hr = fn ? fn() : E_FAIL;
  dlclose(lib);
  return hr == S_OK ? 0 : 1;
}

int Create() {
  const std::string server = RegisteredServer();
  if (server.empty()) return std::fprintf(stderr, "linux_host: class not registered\n"), 1;
  void* lib = dlopen(server.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::fprintf(stderr, "linux_host: %s\n", dlerror()), 1;
  auto getClassObject = reinterpret_cast<PFN_DllGetClassObject>(dlsym(lib, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(lib, "DllCanUnloadNow"));
  int status = 1;
  IClassFactory* factory = nullptr;
  if (getClassObject && canUnload &&
      getClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK) {
    IImageUtility* utility = nullptr;
    if (factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility)) == S_OK) {
      DibImage* image = utility->CreateImage(64, 48, 32);
      if (image && image->stride == 256 && utility->DestroyImage(image) == S_OK) status = 0;
      utility->Release();
    }
    factory->Release();
    if (canUnload() != S_OK) status = 1;
  }
  if (status == 0) std::printf("linux_host: created and destroyed a 64x48 image through %s\n", server.c_str());
  dlclose(lib);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "register") == 0) return Run(argv[2], "DllRegisterServer");
  if (argc == 3 && std::strcmp(argv[1], "unregister") == 0) return Run(argv[2], "DllUnregisterServer");
  if (argc == 2 && std::strcmp(argv[1], "create") == 0) return Create();
  std::fprintf(stderr, "usage: linux_host register|unregister <library> | linux_host create\n");
  return 2;
}
