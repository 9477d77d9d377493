// Registry keys under HKEY_CLASSES_ROOT, for registration.
//
// Windows: the real registry. Linux: a small readable text file (the .reg
// layout) under the user's configuration folder, rewritten atomically under a
// lock so that an interrupted registration never leaves it corrupt. Its
// location is $IMAGEUTILITY_REGISTRY when set, else
// $XDG_CONFIG_HOME/orvane-imageutility/registry.reg (or ~/.config/...).
//
// Results are Win32 error codes (0 = success).
#ifndef IU_PLATFORM_REGISTRY_H
#define IU_PLATFORM_REGISTRY_H

#include <string>

#include "base/types.h"

namespace iu::platform {

struct RegistryKey;
using RegKey = RegistryKey*;

// The HKEY_CLASSES_ROOT key; never closed.
RegKey ClassesRoot();

// Creates (or opens) `path` below `parent`, creating missing parents.
LONG CreateRegKey(RegKey parent, const char* path, RegKey* out);
// Opens an existing key with the maximum access allowed.
LONG OpenRegKey(RegKey parent, const char* path, RegKey* out);
// Sets a REG_SZ value; a null or empty name sets the default value.
LONG SetRegString(RegKey key, const char* name, const char* data);
// Reads a REG_SZ value (for tests and diagnostics).
LONG QueryRegString(RegKey key, const char* name, std::string* data);
// Name of the subkey at `index`; kErrorNoMoreItems past the last.
LONG EnumRegKey(RegKey key, DWORD index, std::string* name);
// Deletes a key that has no subkeys.
LONG DeleteRegKey(RegKey parent, const char* name);
void CloseRegKey(RegKey key);

// Owns an open key and closes it on every path. out() is for CreateRegKey and
// OpenRegKey: it closes any key already held and takes the new one.
class RegKeyHolder {
 public:
  RegKeyHolder() = default;
  ~RegKeyHolder() { CloseRegKey(key_); }
  RegKeyHolder(const RegKeyHolder&) = delete;
  RegKeyHolder& operator=(const RegKeyHolder&) = delete;

  RegKey get() const { return key_; }
  RegKey* out() {
    CloseRegKey(key_);
    key_ = nullptr;
    return &key_;
  }

 private:
  RegKey key_ = nullptr;
};

}  // namespace iu::platform

#endif  // IU_PLATFORM_REGISTRY_H
