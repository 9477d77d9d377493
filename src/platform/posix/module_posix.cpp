// The module's file name on Linux: the shared object (or program) that holds
// this function, as the dynamic linker knows it, made absolute.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "platform/module.h"

namespace iu::platform {

DWORD ModuleFileName(char* buffer, DWORD size, LONG* error) {
  Dl_info info{};
  if (!buffer || size == 0) {
    *error = kErrorInsufficientBuffer;
    return 0;
  }
  if (::dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) == 0 || !info.dli_fname) {
    *error = kErrorFileNotFound;
    return 0;
  }
  char resolved[PATH_MAX];
  const char* name = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  const std::size_t length = std::strlen(name);
  if (length + 1 > size) {
    *error = kErrorInsufficientBuffer;
    return 0;
  }
  std::memcpy(buffer, name, length + 1);
  return static_cast<DWORD>(length);
}

}  // namespace iu::platform
