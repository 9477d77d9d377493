// DllRegisterServer and DllUnregisterServer: the class keys under
// HKEY_CLASSES_ROOT, the type library, and the filter-mapper round trip both
// perform.
#include <string>

#include "module/module.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace iu::module {
namespace {

constexpr DWORD kMaxModulePath = 260;

// {CDA42200-BD88-11D0-BD4E-00A0C911CE86} / {B79BB0B0-33C1-11D1-ABE1-00A0C905F375}
constexpr CLSID kFilterMapper2 = {0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr IID kIFilterMapper2 = {0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
// {E436EBB2-524F-11CE-9F53-0020AF0BA770} / {56A868A3-0AD4-11CE-B03A-0020AF0BA770}
constexpr CLSID kFilterMapper = {0xE436EBB2, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID kIFilterMapper = {0x56A868A3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// The library compiled from the IDL (cmake/typelib_idl.cmake holds the same
// identifier, version and help string).
constexpr platform::TypeLibraryEntry kTypeLibrary = {&LIBID_ImageUtilityLibrary, 1, 0,
                                                     "Orvane Image Utility 1.0 Type Library"};

// "CLSID\{...}" for the class, in ANSI.
std::string ClassKeyName(const CLSID& clsid) {
  WCHAR wide[64];
  const int n = platform::StringFromGuid(clsid, wide, 64);
  std::string name = "CLSID\\";
  for (int i = 0; i + 1 < n; ++i) name += static_cast<char>(wide[i]);
  return name;
}

HRESULT ModulePath(std::string* path) {
  char buffer[kMaxModulePath + 1];
  LONG error = 0;
  const DWORD length = platform::ModuleFileName(buffer, kMaxModulePath, &error);
  if (length == 0) return HResultFromWin32(error ? error : kErrorFileNotFound);
  path->assign(buffer, length);
  return S_OK;
}

// Creates the system's filter mapper, falling back to the older one, and
// releases it untouched: the component registers no filters. Returns S_OK, or
// the failure of the older mapper when neither exists.
HRESULT FilterMapperRoundTrip() {
  const HRESULT init = platform::ComInitialize();
  void* mapper = nullptr;
  HRESULT result = platform::ComCreateInprocInstance(kFilterMapper2, kIFilterMapper2, &mapper);
  if (FAILED(result)) result = platform::ComCreateInprocInstance(kFilterMapper, kIFilterMapper, &mapper);
  if (SUCCEEDED(result) && mapper) static_cast<IUnknown*>(mapper)->Release();
  platform::ComFreeUnusedLibraries();
  // Only a successful initialisation is balanced by an uninitialisation.
  if (SUCCEEDED(init)) platform::ComUninitialize();
  return FAILED(result) ? result : S_OK;
}

// Deletes `name` below `parent` with everything below it.
HRESULT DeleteKeyTree(platform::RegKey parent, const std::string& name) {
  if (name.empty()) return E_FAIL;
  {
    platform::RegKeyHolder key;
    if (platform::OpenRegKey(parent, name.c_str(), key.out()) != kErrorSuccess) return S_OK;  // nothing to delete
    std::string child;
    while (platform::EnumRegKey(key.get(), 0, &child) == kErrorSuccess) {
      const std::string before = child;
      DeleteKeyTree(key.get(), child);
      // A subkey that cannot be deleted would be enumerated forever.
      if (platform::EnumRegKey(key.get(), 0, &child) == kErrorSuccess && child == before) break;
    }
  }  // the key is closed before it is deleted
  platform::DeleteRegKey(parent, name.c_str());
  return S_OK;
}

}  // namespace

HRESULT RegisterServer() {
  std::string path;
  if (const HRESULT hr = ModulePath(&path); FAILED(hr)) return hr;

  const ClassEntry& entry = ImageUtilityClass();
  const std::string classKey = ClassKeyName(*entry.clsid);
  LONG error = kErrorSuccess;
  {
    platform::RegKeyHolder key, server;
    if (LONG e = platform::CreateRegKey(platform::ClassesRoot(), classKey.c_str(), key.out()); e != kErrorSuccess)
      return HResultFromWin32(e);
    error = platform::SetRegString(key.get(), nullptr, entry.name);
    if (error == kErrorSuccess) error = platform::CreateRegKey(key.get(), "InprocServer32", server.out());
    if (error == kErrorSuccess) error = platform::SetRegString(server.get(), nullptr, path.c_str());
    if (error == kErrorSuccess) error = platform::SetRegString(server.get(), "ThreadingModel", "Both");
  }  // both keys are closed before the filter mapper runs
  if (error != kErrorSuccess) return HResultFromWin32(error);
  if (const HRESULT hr = platform::RegisterTypeLibrary(kTypeLibrary, path.c_str()); FAILED(hr)) return hr;

  return FilterMapperRoundTrip();
}

HRESULT UnregisterServer() {
  std::string path;
  if (const HRESULT hr = ModulePath(&path); FAILED(hr)) return hr;
  if (const HRESULT hr = FilterMapperRoundTrip(); FAILED(hr)) return hr;
  if (const HRESULT hr = DeleteKeyTree(platform::ClassesRoot(), ClassKeyName(*ImageUtilityClass().clsid)); FAILED(hr))
    return hr;
  return platform::UnregisterTypeLibrary(kTypeLibrary);
}

}  // namespace iu::module
