/*
 * Pairs page allocation and COM task memory with their own release functions; a request for zero
 * bytes gives null from either.
 */
#include <objbase.h>
#include <windows.h>

#include "platform/memory.h"

namespace iu::platform {

void* AllocateVirtual(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void ReleaseVirtual(void* pointer, std::size_t) {
  // MEM_RELEASE requires size 0, so the caller's count goes unused.
  if (pointer) ::VirtualFree(pointer, 0, MEM_RELEASE);
}

void* AllocateHostMemory(std::size_t bytes) {
  return bytes == 0 || bytes > 0xFFFFFFFFu ? nullptr : ::CoTaskMemAlloc(bytes);
}

void FreeHostMemory(void* pointer) {
  ::CoTaskMemFree(pointer);
}

}  // namespace iu::platform
