// Registration-free activation: with the class absent from the registry,
// CoCreateInstance must fail; inside an activation context made from the
// DLL's assembly manifest it must create the object, and LoadRegTypeLib must
// find the type library the manifest names.
//
// Usage: regfree_host FOLDER   (the folder holding imageutility.dll and
//                              Orvane.ImageUtility.manifest)
#include <imageutility/imageutility.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Called once outside and once inside the activation context with the same arguments, so the
// context alone accounts for a different result.
HRESULT Create(IImageUtility** utility) {
  *utility = nullptr;
  return CoCreateInstance(CLSID_ImageUtilityObject, nullptr, CLSCTX_INPROC_SERVER, IID_IImageUtility,
                          reinterpret_cast<void**>(utility));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Exit status: 2 for wrong usage, 1 for a failed check or setup step, 0 when both lookups work.
  if (argc != 2) {
    std::fprintf(stderr, "usage: regfree_host FOLDER\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const std::wstring manifest = folder + L"\\Orvane.ImageUtility.manifest";
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  // Starts as failure, so a path that stops early reports 1 without setting it. Only the image
  // check below sets 0, and a failed type library lookup puts it back to 1.
  int status = 1;
  IImageUtility* utility = nullptr;
  HRESULT hr = Create(&utility);
  if (SUCCEEDED(hr)) {
    std::fprintf(stderr, "regfree_host: the class is registered; unregister it first\n");
    utility->Release();
  } else if (ITypeLib* registered = nullptr; SUCCEEDED(
                 LoadRegTypeLib(reinterpret_cast<const GUID&>(LIBID_ImageUtilityLibrary), 1, 0, 0, &registered))) {
    std::fprintf(stderr, "regfree_host: the type library is registered; unregister it first\n");
    registered->Release();
  } else {
    ACTCTXW context{};
    context.cbSize = sizeof context;
    // Without this flag the system ignores lpAssemblyDirectory, the folder in which the files
    // named by the manifest are looked up.
    context.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
    context.lpSource = manifest.c_str();
    context.lpAssemblyDirectory = folder.c_str();
    HANDLE handle = CreateActCtxW(&context);
    if (handle == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "regfree_host: CreateActCtx failed: %lu\n", GetLastError());
    } else {
      ULONG_PTR cookie = 0;
      // Activation applies to the calling thread only, so the lookups must run on this thread
      // before the cookie is handed back.
      if (ActivateActCtx(handle, &cookie)) {
        hr = Create(&utility);
        if (SUCCEEDED(hr) && utility) {
          DibImage* image = utility->CreateImage(32, 16, 32);
          // A call through the new object shows that it works: 32 pixels of 4 bytes make a row of
          // 128 bytes.
          if (image && image->stride == 128 && utility->DestroyImage(image) == S_OK) {
            std::printf("regfree_host: created the class through the activation context\n");
            status = 0;
          }
          ITypeLib* library = nullptr;
          hr = LoadRegTypeLib(reinterpret_cast<const GUID&>(LIBID_ImageUtilityLibrary), 1, 0, 0, &library);
          if (SUCCEEDED(hr)) {
            std::printf("regfree_host: found the type library through the activation context\n");
            library->Release();
          } else {
            std::fprintf(stderr, "regfree_host: LoadRegTypeLib in the activation context: 0x%08lx\n",
                         static_cast<unsigned long>(hr));
            status = 1;
          }
          // The object goes before the context is deactivated and before CoUninitialize, which may
          // unload the DLL that holds its code.
          utility->Release();
        } else {
          std::fprintf(stderr, "regfree_host: CoCreateInstance in the activation context: 0x%08lx\n",
                       static_cast<unsigned long>(hr));
        }
        DeactivateActCtx(0, cookie);
      }
      ReleaseActCtx(handle);
    }
  }
  CoUninitialize();
  return status;
}
