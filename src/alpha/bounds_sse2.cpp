#include <emmintrin.h>

#include "alpha/bounds_p.h"

namespace iu {
namespace {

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

__m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit 4i + 3 set where pixel i passes.
std::uint32_t PassBits(__m128i fail) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(fail, _mm_setzero_si128()))) & 0x8888u;
}

bool AnyPass(__m128i f0, __m128i f1, __m128i f2, __m128i f3) {
  const __m128i m = _mm_min_epu8(_mm_min_epu8(f0, f1), _mm_min_epu8(f2, f3));
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())) & 0x8888) != 0;
}

template <class Test>
int First(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  const Test test(t);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* p = row + i * 4;
    const __m128i f[4] = {test.Fail(Load(p)), test.Fail(Load(p + 16)), test.Fail(Load(p + 32)),
                          test.Fail(Load(p + 48))};
    if (!AnyPass(f[0], f[1], f[2], f[3])) continue;
    for (int k = 0; k < 4; ++k)
      if (const std::uint32_t bits = PassBits(f[k])) return i + 4 * k + (__builtin_ctz(bits) >> 2);
  }
  for (; i + 4 <= count; i += 4)
    if (const std::uint32_t bits = PassBits(test.Fail(Load(row + i * 4)))) return i + (__builtin_ctz(bits) >> 2);
  const int rest = tail(row + i * 4, count - i, t);
  return rest < 0 ? -1 : i + rest;
}

template <class Test>
int Last(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  const Test test(t);
  int i = count & ~3;
  const int rest = tail(row + i * 4, count - i, t);
  if (rest >= 0) return i + rest;
  for (; i >= 16; i -= 16) {
    const std::uint8_t* p = row + (i - 16) * 4;
    const __m128i f[4] = {test.Fail(Load(p)), test.Fail(Load(p + 16)), test.Fail(Load(p + 32)),
                          test.Fail(Load(p + 48))};
    if (!AnyPass(f[0], f[1], f[2], f[3])) continue;
    for (int k = 3; k >= 0; --k)
      if (const std::uint32_t bits = PassBits(f[k])) return i - 16 + 4 * k + ((31 - __builtin_clz(bits)) >> 2);
  }
  for (; i >= 4; i -= 4)
    if (const std::uint32_t bits = PassBits(test.Fail(Load(row + (i - 4) * 4))))
      return i - 4 + ((31 - __builtin_clz(bits)) >> 2);
  return -1;
}

}  // namespace

int FindFirstKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<KeyTest>(row, count, t, FindFirstKey32_Scalar);
}
int FindLastKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<KeyTest>(row, count, t, FindLastKey32_Scalar);
}
int FindFirstAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<AlphaTest>(row, count, t, FindFirstAlpha32_Scalar);
}
int FindLastAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<AlphaTest>(row, count, t, FindLastAlpha32_Scalar);
}
int FindFirstContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<ContentTest>(row, count, t, FindFirstContent32_Scalar);
}
int FindLastContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<ContentTest>(row, count, t, FindLastContent32_Scalar);
}

}  // namespace iu
