// Registry keys under HKEY_CLASSES_ROOT: the real Windows registry.
#include <windows.h>

#include "platform/registry.h"

namespace iu::platform {
namespace {

HKEY H(RegKey key) {
  return reinterpret_cast<HKEY>(key);
}
RegKey K(HKEY key) {
  return reinterpret_cast<RegKey>(key);
}

}  // namespace

RegKey ClassesRoot() {
  return K(HKEY_CLASSES_ROOT);
}

LONG CreateRegKey(RegKey parent, const char* path, RegKey* out) {
  HKEY key = nullptr;
  const LONG error =
      ::RegCreateKeyExA(H(parent), path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (error == ERROR_SUCCESS) *out = K(key);
  return error;
}

LONG OpenRegKey(RegKey parent, const char* path, RegKey* out) {
  HKEY key = nullptr;
  // MAXIMUM_ALLOWED asks for whatever rights the caller can get, so a key that refuses full access
  // can still open.
  const LONG error = ::RegOpenKeyExA(H(parent), path, 0, MAXIMUM_ALLOWED, &key);
  if (error == ERROR_SUCCESS) *out = K(key);
  return error;
}

LONG SetRegString(RegKey key, const char* name, const char* data) {
  // The + 1 counts the terminating null, which REG_SZ data must include: "abc" is stored as 4
  // bytes.
  const DWORD bytes = static_cast<DWORD>(::lstrlenA(data) + 1);
  return ::RegSetValueExA(H(key), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), bytes);
}

LONG QueryRegString(RegKey key, const char* name, std::string* data) {
  char buffer[1024];
  // One byte is held back for the terminator added below, so at most 1023 bytes are read; a longer
  // value fails with ERROR_MORE_DATA.
  DWORD type = 0, bytes = sizeof(buffer) - 1;
  const LONG error = ::RegQueryValueExA(H(key), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  if (error != ERROR_SUCCESS) return error;
  // A value of another type is reported as if it were missing.
  if (type != REG_SZ) return ERROR_FILE_NOT_FOUND;
  buffer[bytes] = 0;
  data->assign(buffer);
  return ERROR_SUCCESS;
}

LONG EnumRegKey(RegKey key, DWORD index, std::string* name) {
  char buffer[MAX_PATH + 1];
  const LONG error = ::RegEnumKeyA(H(key), index, buffer, sizeof(buffer));
  if (error == ERROR_SUCCESS) name->assign(buffer);
  return error;
}

LONG DeleteRegKey(RegKey parent, const char* name) {
  // Fails while the key still has subkeys, so those must be deleted first.
  return ::RegDeleteKeyA(H(parent), name);
}

void CloseRegKey(RegKey key) {
  // The predefined root from ClassesRoot was not opened here, so it is left alone.
  if (key && H(key) != HKEY_CLASSES_ROOT) ::RegCloseKey(H(key));
}

}  // namespace iu::platform
