// Committed read-write virtual memory, for whole-file images.
#ifndef IU_PLATFORM_MEMORY_H
#define IU_PLATFORM_MEMORY_H

#include <cstddef>

namespace iu::platform {

// Returns `bytes` of zeroed, committed read-write memory aligned to a page,
// or null. Released with ReleaseVirtual(pointer, bytes).
void* AllocateVirtual(std::size_t bytes);
void ReleaseVirtual(void* pointer, std::size_t bytes);

// Memory handed to hosts, which free it with FreeHostMemory (on Windows it is
// task memory, so CoTaskMemFree frees it too). Null for 0 bytes or no memory.
void* AllocateHostMemory(std::size_t bytes);
void FreeHostMemory(void* pointer);

}  // namespace iu::platform

#endif  // IU_PLATFORM_MEMORY_H
