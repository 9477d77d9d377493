#include <cstddef>
#include <cstring>

#include "base/simd_avx2.h"
#include "composite/copy_rect_p.h"

namespace iu {

namespace {

struct Vectors {
  static constexpr std::size_t kVector = 32;
  static void CopyBlock(const std::uint8_t* src, std::uint8_t* dst) {
    const __m256i a = avx2::Load256(src), b = avx2::Load256(src + kVector);
    const __m256i c = avx2::Load256(src + 2 * kVector), e = avx2::Load256(src + 3 * kVector);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + kVector), b);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + 2 * kVector), c);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + 3 * kVector), e);
  }
};

}  // namespace

void CopyRow32_Stream_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  StreamCopyRow<Vectors>(src, dst, count);
}

}  // namespace iu
