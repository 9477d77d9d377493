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

namespace {

struct Vectors {
  static constexpr std::size_t kVector = 16;
  static void CopyBlock(const std::uint8_t* src, std::uint8_t* dst) {
    const __m128i a = sse2::Load128(src), b = sse2::Load128(src + kVector);
    const __m128i c = sse2::Load128(src + 2 * kVector), e = sse2::Load128(src + 3 * kVector);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + kVector), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 2 * kVector), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 3 * kVector), e);
  }
};

}  // namespace

void CopyRow32_Stream_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  StreamCopyRow<Vectors>(src, dst, count);
}

}  // namespace iu
