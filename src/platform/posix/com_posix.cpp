// The COM calls of registration on Linux. There is no system class store:
// the two filter-mapper classes always exist, as a minimal object that is
// only ever created and released; every other class is not registered.
#include <atomic>
#include <cstdio>
#include <new>
#include <string>

#include "platform/com.h"
#include "platform/com_p.h"
#include "platform/registry.h"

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

namespace {

// "TypeLib\{...}" and the version key "TypeLib\{...}\1.0", in ANSI.
std::string LibraryKey(const TypeLibraryEntry& entry) {
  WCHAR wide[64];
  const int n = FormatGuid(*entry.libid, wide, 64);
  std::string key = "TypeLib\\";
  for (int i = 0; i + 1 < n; ++i) key += static_cast<char>(wide[i]);
  return key;
}

std::string VersionName(const TypeLibraryEntry& entry) {
  char version[16];
  std::snprintf(version, sizeof version, "%x.%x", entry.major, entry.minor);
  return version;
}

// The platform subkey below the language 0: win64 for 64-bit code.
constexpr const char* kSysKind = sizeof(void*) == 8 ? "win64" : "win32";

LONG SetKeyDefault(RegKey parent, const std::string& path, const std::string& value) {
  RegKeyHolder key;
  const LONG error = CreateRegKey(parent, path.c_str(), key.out());
  return error == kErrorSuccess ? SetRegString(key.get(), nullptr, value.c_str()) : error;
}

bool HasSubkeys(RegKey parent, const std::string& path) {
  RegKeyHolder key;
  if (OpenRegKey(parent, path.c_str(), key.out()) != kErrorSuccess) return false;
  std::string name;
  return EnumRegKey(key.get(), 0, &name) == kErrorSuccess;
}

// Deletes `path` below `parent` when it exists and has no subkeys.
void DeleteIfEmpty(RegKey parent, const std::string& path) {
  if (!HasSubkeys(parent, path)) DeleteRegKey(parent, path.c_str());
}

}  // namespace

// The keys RegisterTypeLib writes for a library whose interfaces are neither
// dual nor marked for automation: the version key with the help string, the
// file for language 0 and this platform, the flags and the help folder.
HRESULT RegisterTypeLibrary(const TypeLibraryEntry& entry, const char* modulePath) {
  const std::string version = LibraryKey(entry) + "\\" + VersionName(entry);
  const std::string path = modulePath;
  const std::string::size_type slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  RegKey root = ClassesRoot();
  LONG error = SetKeyDefault(root, version, entry.description);
  if (error == kErrorSuccess) error = SetKeyDefault(root, version + "\\0\\" + kSysKind, path);
  if (error == kErrorSuccess) error = SetKeyDefault(root, version + "\\FLAGS", "0");
  if (error == kErrorSuccess) error = SetKeyDefault(root, version + "\\HELPDIR", folder);
  return error == kErrorSuccess ? S_OK : HResultFromWin32(error);
}

// As UnRegisterTypeLib: this platform's file, then each level that is left
// empty (the other platform's registration stays).
HRESULT UnregisterTypeLibrary(const TypeLibraryEntry& entry) {
  const std::string library = LibraryKey(entry), version = library + "\\" + VersionName(entry);
  RegKey root = ClassesRoot();
  DeleteRegKey(root, (version + "\\0\\" + kSysKind).c_str());
  DeleteIfEmpty(root, version + "\\0");
  if (!HasSubkeys(root, version + "\\0")) {
    DeleteIfEmpty(root, version + "\\FLAGS");
    DeleteIfEmpty(root, version + "\\HELPDIR");
    DeleteIfEmpty(root, version);
    DeleteIfEmpty(root, library);
  }
  return S_OK;
}

}  // namespace iu::platform
