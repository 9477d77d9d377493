// The loaded module: its handle and file name.
#ifndef IU_PLATFORM_MODULE_H
#define IU_PLATFORM_MODULE_H

#include "base/types.h"

namespace iu::platform {

// Writes the module's full file name (zero-terminated, ANSI on Windows, UTF-8
// on Linux) into `buffer` of `size` bytes. Returns its length without the
// terminator, or 0 with *error set to a Win32 error code.
DWORD ModuleFileName(char* buffer, DWORD size, LONG* error);

}  // namespace iu::platform

#endif  // IU_PLATFORM_MODULE_H
