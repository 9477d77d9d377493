// Memory for the fuzz targets whose last byte sits right before an
// inaccessible page, with another such page before it: a read or write past
// either end faults at once. The slack between the page start and the first
// byte is poisoned for AddressSanitizer, so every byte outside is fenced.
#ifndef IU_FUZZ_GUARDED_MEMORY_H
#define IU_FUZZ_GUARDED_MEMORY_H

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace iu::fuzz {

class GuardedMemory {
 public:
  explicit GuardedMemory(std::size_t bytes) : bytes_(bytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t inner = (bytes + page - 1) / page * page;
    span_ = inner + 2 * page;
    void* base = ::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) __builtin_trap();
    base_ = static_cast<std::uint8_t*>(base);
    ::mprotect(base_, page, PROT_NONE);
    ::mprotect(base_ + page + inner, page, PROT_NONE);
    data_ = base_ + page + (inner - bytes);
    ASAN_POISON_MEMORY_REGION(base_ + page, inner - bytes);
  }
  ~GuardedMemory() {
    ASAN_UNPOISON_MEMORY_REGION(base_, span_);
    ::munmap(base_, span_);
  }
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return bytes_; }

 private:
  std::size_t bytes_;
  std::size_t span_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

}  // namespace iu::fuzz

#endif  // IU_FUZZ_GUARDED_MEMORY_H
