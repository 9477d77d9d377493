// The module on Windows: the entry point records the module handle, and
// registration asks the system for the module's file name.
#include <windows.h>

#include "platform/module.h"

namespace {
HMODULE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ::DisableThreadLibraryCalls(instance);
    g_module = instance;
  }
  return TRUE;
}

namespace iu::platform {

DWORD ModuleFileName(char* buffer, DWORD size, LONG* error) {
  const DWORD length = ::GetModuleFileNameA(g_module, buffer, size);
  if (length == 0 || length >= size) {
    *error = length == 0 ? static_cast<LONG>(::GetLastError()) : ERROR_INSUFFICIENT_BUFFER;
    if (*error == 0) *error = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  return length;
}

}  // namespace iu::platform
