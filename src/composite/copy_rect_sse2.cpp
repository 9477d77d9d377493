#include <cstddef>
#include <cstring>

#include "base/simd_sse2.h"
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

void CopyRow32_Stream_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * 4 : 0;
  const auto s = reinterpret_cast<std::uintptr_t>(src), d = reinterpret_cast<std::uintptr_t>(dst);
  constexpr std::size_t kVector = 16;
  if (bytes < 4 * kVector || (s < d + bytes && d < s + bytes)) {  // short, or overlapping: memmove
    CopyRow32_Scalar(src, dst, count);
    return;
  }
  // The bytes up to the first aligned destination vector and after the last
  // one by memmove; aligned non-temporal stores between, from unaligned loads.
  const std::size_t head = (kVector - (d & (kVector - 1))) & (kVector - 1);
  const std::size_t body = (bytes - head) & ~(4 * kVector - 1);
  std::memmove(dst, src, head);
  for (std::size_t i = head; i < head + body; i += 4 * kVector) {
    const __m128i a = sse2::Load128(src + i), b = sse2::Load128(src + i + kVector);
    const __m128i c = sse2::Load128(src + i + 2 * kVector), e = sse2::Load128(src + i + 3 * kVector);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + kVector), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 2 * kVector), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 3 * kVector), e);
  }
  _mm_sfence();  // non-temporal stores are weakly ordered: make them visible before returning
  std::memmove(dst + head + body, src + head + body, bytes - head - body);
}

}  // namespace iu
