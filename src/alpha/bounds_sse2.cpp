#include "alpha/bounds_p.h"
#include "base/simd_sse2.h"

namespace iu {
namespace {

using namespace sse2;

// Each test maps a vector of pixels to one whose alpha byte (byte 3 of each
// pixel) is zero exactly where the pixel passes. Such vectors combine with
// an unsigned byte minimum, so four of them cost one test for "any pass".
struct KeyTest {
  __m128i colourBits, key;
  explicit KeyTest(const PixelTest& t)
      : colourBits(_mm_set1_epi32(0x00FFFFFF)), key(_mm_set1_epi32(static_cast<int>(t.key))) {}
  __m128i Fail(__m128i v) const { return _mm_cmpeq_epi32(_mm_and_si128(v, colourBits), key); }
};

// alpha - min (mod 256), less the range with saturation, is zero exactly
// for min <= alpha <= max.
struct AlphaTest {
  __m128i lo, range;
  explicit AlphaTest(const PixelTest& t)
      : lo(_mm_set1_epi8(static_cast<char>(t.minAlpha))),
        range(_mm_set1_epi8(static_cast<char>(t.maxAlpha - t.minAlpha))) {}
  __m128i Fail(__m128i v) const { return _mm_subs_epu8(_mm_sub_epi8(v, lo), range); }
};

struct ContentTest {
  KeyTest key;
  AlphaTest alpha;
  explicit ContentTest(const PixelTest& t) : key(t), alpha(t) {}
  __m128i Fail(__m128i v) const { return _mm_or_si128(key.Fail(v), alpha.Fail(v)); }
};

// The vector operations of the shared find loops.
struct Vectors {
  using Vec = __m128i;
  static constexpr int kPixels = 4;
  static Vec Load(const std::uint8_t* p) { return Load128(p); }
  // Bit 4i + 3 set where pixel i passes.
  static std::uint32_t PassBits(Vec fail) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(fail, _mm_setzero_si128()))) & 0x8888u;
  }
  static bool AnyPass(Vec f0, Vec f1, Vec f2, Vec f3) {
    const __m128i m = _mm_min_epu8(_mm_min_epu8(f0, f1), _mm_min_epu8(f2, f3));
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())) & 0x8888) != 0;
  }
};

}  // namespace

int FindFirstKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindFirstOf<Vectors, KeyTest>(row, count, t, FindFirstKey32_Scalar);
}
int FindLastKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindLastOf<Vectors, KeyTest>(row, count, t, FindLastKey32_Scalar);
}
int FindFirstAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindFirstOf<Vectors, AlphaTest>(row, count, t, FindFirstAlpha32_Scalar);
}
int FindLastAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindLastOf<Vectors, AlphaTest>(row, count, t, FindLastAlpha32_Scalar);
}
int FindFirstContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindFirstOf<Vectors, ContentTest>(row, count, t, FindFirstContent32_Scalar);
}
int FindLastContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindLastOf<Vectors, ContentTest>(row, count, t, FindLastContent32_Scalar);
}

}  // namespace iu
