#include <emmintrin.h>

#include "alpha/bounds_p.h"

namespace iu {
namespace {

// Each test gives a movemask whose bit 4i + 3 is set when pixel i passes.
constexpr std::uint32_t kAlphaBits = 0x8888u;

struct KeyTest {
  __m128i colourBits, key;
  explicit KeyTest(const PixelTest& t)
      : colourBits(_mm_set1_epi32(0x00FFFFFF)), key(_mm_set1_epi32(static_cast<int>(t.key))) {}
  std::uint32_t operator()(__m128i v) const {
    const __m128i isKey = _mm_cmpeq_epi32(_mm_and_si128(v, colourBits), key);
    return ~static_cast<std::uint32_t>(_mm_movemask_epi8(isKey)) & kAlphaBits;
  }
};

struct AlphaTest {
  __m128i lo, hi;
  explicit AlphaTest(const PixelTest& t)
      : lo(_mm_set1_epi8(static_cast<char>(t.minAlpha))), hi(_mm_set1_epi8(static_cast<char>(t.maxAlpha))) {}
  std::uint32_t operator()(__m128i v) const {
    // A byte is in range when clamping it to [lo, hi] leaves it unchanged.
    const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(v, lo), hi), v);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(inRange)) & kAlphaBits;
  }
};

struct ContentTest {
  KeyTest key;
  AlphaTest alpha;
  explicit ContentTest(const PixelTest& t) : key(t), alpha(t) {}
  std::uint32_t operator()(__m128i v) const { return key(v) & alpha(v); }
};

__m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <class Test>
int First(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  const Test test(t);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const std::uint32_t a = test(Load(row + i * 4)), b = test(Load(row + i * 4 + 16));
    if (a | b) return a ? i + (__builtin_ctz(a) >> 2) : i + 4 + (__builtin_ctz(b) >> 2);
  }
  const int rest = tail(row + i * 4, count - i, t);
  return rest < 0 ? -1 : i + rest;
}

template <class Test>
int Last(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  const Test test(t);
  const int whole = count & ~7;
  const int rest = tail(row + whole * 4, count - whole, t);
  if (rest >= 0) return whole + rest;
  for (int i = whole - 8; i >= 0; i -= 8) {
    const std::uint32_t a = test(Load(row + i * 4)), b = test(Load(row + i * 4 + 16));
    if (a | b) return b ? i + 4 + ((31 - __builtin_clz(b)) >> 2) : i + ((31 - __builtin_clz(a)) >> 2);
  }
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
