// SSE2 image-effect kernels, 16 bytes per step. The bevel's delta is a
// saturating add and a saturating subtract by its bytes (0 in the alpha
// lanes of 32-bit pixels); the shape canvas compares colours with the key
// and keeps the value where they differ. Nothing past a run is read or
// written: the shape's last pixels go through a vector-sized copy on the
// stack.
#include <cstring>

#include "base/simd_sse2.h"
#include "dib/pixel.h"
#include "effects/image_effects_p.h"

namespace iu {

using namespace sse2;

namespace {

struct Deltas {
  __m128i add, sub;
};

// The delta's bytes in every lane (`alpha`: with 0 in every fourth lane).
Deltas DeltasOf(int delta, bool alpha) {
  const DeltaBytes d = DeltaBytesOf(delta);
  const std::uint32_t mask = alpha ? 0x00FFFFFFu : 0xFFFFFFFFu;
  return {_mm_set1_epi32(static_cast<int>(d.add * 0x01010101u & mask)),
          _mm_set1_epi32(static_cast<int>(d.sub * 0x01010101u & mask))};
}

inline __m128i Apply(__m128i v, const Deltas& d) {
  return _mm_subs_epu8(_mm_adds_epu8(v, d.add), d.sub);
}

// `bytes` bytes from p: whole vectors, then 4 bytes at a time, then what is
// left (24-bit rows only). The deltas' lanes repeat every 4 bytes (32-bit
// pixels) or every byte (24-bit), so any step may start at a multiple of 4.
// Short runs, as the frame's corners have, take the 4-byte steps alone.
void AddDeltaBytes(std::uint8_t* p, std::size_t bytes, const Deltas& d) {
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) Store128(p + i, Apply(Load128(p + i), d));
  for (; i + 4 <= bytes; i += 4) {
    const std::int32_t v = _mm_cvtsi128_si32(Apply(sse2::Load32(p + i), d));
    std::memcpy(p + i, &v, 4);
  }
  if (i == bytes) return;
  std::int32_t v = 0;
  std::memcpy(&v, p + i, bytes - i);
  v = _mm_cvtsi128_si32(Apply(_mm_cvtsi32_si128(v), d));
  std::memcpy(p + i, &v, bytes - i);
}

}  // namespace

void AddDeltaRow32_SSE2(std::uint8_t* p, int count, int delta) {
  if (count > 0) AddDeltaBytes(p, static_cast<std::size_t>(count) * 4, DeltasOf(delta, true));
}

void AddDeltaRow24_SSE2(std::uint8_t* p, int count, int delta) {
  if (count > 0) AddDeltaBytes(p, static_cast<std::size_t>(count) * 3, DeltasOf(delta, false));
}

void AddDeltaColumn32_SSE2(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta) {
  const Deltas d = DeltasOf(delta, true);
  for (int i = 0; i < count; ++i, p += stride) {
    const std::int32_t v = _mm_cvtsi128_si32(Apply(sse2::Load32(p), d));
    std::memcpy(p, &v, 4);
  }
}

void AddDeltaColumn24_SSE2(std::uint8_t* p, int count, std::ptrdiff_t stride, int delta) {
  const Deltas d = DeltasOf(delta, false);
  for (int i = 0; i < count; ++i, p += stride) {
    std::int32_t v = 0;
    std::memcpy(&v, p, 3);
    v = _mm_cvtsi128_si32(Apply(_mm_cvtsi32_si128(v), d));
    std::memcpy(p, &v, 3);
  }
}

void ShapeCanvasRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, std::uint32_t value,
                           std::uint32_t key) {
  const __m128i colours = _mm_set1_epi32(static_cast<int>(kColorMask));
  const __m128i k = _mm_set1_epi32(static_cast<int>(key)), v = _mm_set1_epi32(static_cast<int>(value));
  const auto shape = [&](__m128i s) { return _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(s, colours), k), v); };
  const std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * 4 : 0;
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) Store128(dst + i, shape(Load128(src + i)));
  if (i == bytes) return;
  std::uint8_t tail[16] = {};
  std::memcpy(tail, src + i, bytes - i);
  Store128(tail, shape(Load128(tail)));
  std::memcpy(dst + i, tail, bytes - i);
}

}  // namespace iu
