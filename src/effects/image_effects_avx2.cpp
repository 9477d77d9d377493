// AVX2 image-effect row kernels: the SSE2 kernels' arithmetic on 32 bytes
// per step. The bevel's leftover pixels go to the SSE2 kernels; the shape's
// last pixels through a vector-sized copy on the stack, so nothing past a
// run is read or written.
#include <cstring>

#include "base/simd_avx2.h"
#include "dib/pixel.h"
#include "effects/image_effects_p.h"

namespace iu {

using namespace avx2;

namespace {

struct Deltas {
  __m256i add, sub;
};

// The delta's bytes in every lane (`alpha`: with 0 in every fourth lane).
Deltas DeltasOf(int delta, bool alpha) {
  const DeltaBytes d = DeltaBytesOf(delta);
  const std::uint32_t mask = alpha ? 0x00FFFFFFu : 0xFFFFFFFFu;
  return {_mm256_set1_epi32(static_cast<int>(d.add * 0x01010101u & mask)),
          _mm256_set1_epi32(static_cast<int>(d.sub * 0x01010101u & mask))};
}

inline __m256i Apply(__m256i v, const Deltas& d) {
  return _mm256_subs_epu8(_mm256_adds_epu8(v, d.add), d.sub);
}

}  // namespace

// Whole vectors here, the pixels left by the SSE2 kernel.
void AddDeltaRow32_AVX2(std::uint8_t* p, int count, int delta) {
  const Deltas d = DeltasOf(delta, true);
  std::ptrdiff_t i = 0;
  for (; i + 8 <= count; i += 8) Store256(p + i * 4, Apply(Load256(p + i * 4), d));
  AddDeltaRow32_SSE2(p + i * 4, count - static_cast<int>(i), delta);
}

void AddDeltaRow24_AVX2(std::uint8_t* p, int count, int delta) {
  const Deltas d = DeltasOf(delta, false);
  std::ptrdiff_t i = 0;
  for (; i + 32 <= count; i += 32)
    for (std::ptrdiff_t k = i * 3; k < i * 3 + 96; k += 32) Store256(p + k, Apply(Load256(p + k), d));
  AddDeltaRow24_SSE2(p + i * 3, count - static_cast<int>(i), delta);
}

void ShapeCanvasRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                           std::uint32_t key) {
  const __m256i colours = _mm256_set1_epi32(static_cast<int>(kColorMask));
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key)), v = _mm256_set1_epi32(static_cast<int>(value));
  const auto shape = [&](__m256i s) {
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(s, colours), k), v);
  };
  const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * 4 : 0;
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32) Store256(dst + i, shape(Load256(src + i)));
  if (i == bytes) return;
  std::uint8_t tail[32] = {};
  std::memcpy(tail, src + i, bytes - i);
  Store256(tail, shape(Load256(tail)));
  std::memcpy(dst + i, tail, bytes - i);
}

}  // namespace iu
