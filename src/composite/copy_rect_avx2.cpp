#include <cstddef>
#include <cstring>

#include "base/simd_avx2.h"
#include "composite/copy_rect_p.h"

namespace iu {

void CopyRow32_Stream_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * 4 : 0;
  const auto s = reinterpret_cast<std::uintptr_t>(src), d = reinterpret_cast<std::uintptr_t>(dst);
  constexpr std::size_t kVector = 32;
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
    const __m256i a = avx2::Load256(src + i), b = avx2::Load256(src + i + kVector);
    const __m256i c = avx2::Load256(src + i + 2 * kVector), e = avx2::Load256(src + i + 3 * kVector);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + kVector), b);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 2 * kVector), c);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i + 3 * kVector), e);
  }
  _mm_sfence();  // non-temporal stores are weakly ordered: make them visible before returning
  std::memmove(dst + head + body, src + head + body, bytes - head - body);
}

}  // namespace iu
