#include <cstddef>
#include <cstring>

#include "composite/copy_rect_p.h"

namespace iu {

void CopyRow32_RepMovs(const std::uint8_t* src, std::uint8_t* dst, int count) {
  if (count <= 0) return;
  std::size_t bytes = static_cast<std::size_t>(count) * 4;
  const auto s = reinterpret_cast<std::uintptr_t>(src), d = reinterpret_cast<std::uintptr_t>(dst);
  if (s < d + bytes && d < s + bytes) {  // overlapping: memmove picks the safe direction
    std::memmove(dst, src, bytes);
    return;
  }
  asm volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(bytes) : : "memory");
}

}  // namespace iu
