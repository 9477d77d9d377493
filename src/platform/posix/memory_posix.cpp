/*
 * Hands out private anonymous mappings and malloc blocks, with null for zero bytes or failure; a
 * mapping must go back with its size, since munmap needs the length.
 */
#include <sys/mman.h>

#include <cstdlib>

#include "platform/memory.h"

namespace iu::platform {

void* AllocateVirtual(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void ReleaseVirtual(void* pointer, std::size_t bytes) {
  if (pointer) ::munmap(pointer, bytes);
}

void* AllocateHostMemory(std::size_t bytes) {
  return bytes == 0 ? nullptr : std::malloc(bytes);
}

void FreeHostMemory(void* pointer) {
  std::free(pointer);
}

}  // namespace iu::platform
