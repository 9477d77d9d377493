/*
 * Searches a row of 32-bit pixels for the first or last one that passes a key, alpha or combined
 * test, eight pixels to a vector. A test type turns pixels into fail marks, AnyPass rejects four
 * vectors at once, and PassBits locates the exact pixel in a group that has a match. First and
 * Last are templates over the test, and the exported functions pair each test with its scalar
 * kernel, which takes the pixels that do not fill a vector.
 */
#include <immintrin.h>

#include "alpha/bounds_p.h"

namespace iu {
namespace {

// Each test maps a vector of pixels to one whose alpha byte (byte 3 of each
// pixel) is zero exactly where the pixel passes. Such vectors combine with
// an unsigned byte minimum, so four of them cost one test for "any pass".
struct KeyTest {
  __m256i colourBits, key;
  explicit KeyTest(const PixelTest& t)
      : colourBits(_mm256_set1_epi32(0x00FFFFFF)), key(_mm256_set1_epi32(static_cast<int>(t.key))) {}
  // Equal colours give all ones, which is a fail. The key's alpha byte must be 0 like that of the
  // masked pixel, or nothing would compare equal.
  __m256i Fail(__m256i v) const { return _mm256_cmpeq_epi32(_mm256_and_si256(v, colourBits), key); }
};

// alpha - min (mod 256), less the range with saturation, is zero exactly
// for min <= alpha <= max.
struct AlphaTest {
  // With limits 64 and 128 the range is 64: alpha 100 gives 36 and then 0, a pass; alpha 50 wraps
  // to 242 and leaves 178; alpha 200 gives 136 and leaves 72.
  __m256i lo, range;
  explicit AlphaTest(const PixelTest& t)
      : lo(_mm256_set1_epi8(static_cast<char>(t.minAlpha))),
        range(_mm256_set1_epi8(static_cast<char>(t.maxAlpha - t.minAlpha))) {}
  __m256i Fail(__m256i v) const { return _mm256_subs_epu8(_mm256_sub_epi8(v, lo), range); }
};

// The OR is zero only where both marks are zero, so a pixel has to pass both tests.
struct ContentTest {
  KeyTest key;
  AlphaTest alpha;
  explicit ContentTest(const PixelTest& t) : key(t), alpha(t) {}
  __m256i Fail(__m256i v) const { return _mm256_or_si256(key.Fail(v), alpha.Fail(v)); }
};

__m256i Load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Bit 4i + 3 set where pixel i passes.
std::uint32_t PassBits(__m256i fail) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(fail, _mm256_setzero_si256()))) &
         0x88888888u;
}

bool AnyPass(__m256i f0, __m256i f1, __m256i f2, __m256i f3) {
  const __m256i m = _mm256_min_epu8(_mm256_min_epu8(f0, f1), _mm256_min_epu8(f2, f3));
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000));
  // Colour bytes may be zero without meaning a pass, so only the alpha bytes are looked at.
  return !_mm256_testz_si256(_mm256_cmpeq_epi8(m, _mm256_setzero_si256()), alphaBits);
}

template <class Test>
int First(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  const Test test(t);
  int i = 0;
  for (; i + 32 <= count; i += 32) {
    const std::uint8_t* p = row + i * 4;
    const __m256i f[4] = {test.Fail(Load(p)), test.Fail(Load(p + 32)), test.Fail(Load(p + 64)),
                          test.Fail(Load(p + 96))};
    if (!AnyPass(f[0], f[1], f[2], f[3])) continue;
    // AnyPass was true, so one of these vectors returns. Pixel 2 of a vector sets bit 11, and 11
    // >> 2 = 2.
    for (int k = 0; k < 4; ++k)
      if (const std::uint32_t bits = PassBits(f[k])) return i + 8 * k + (__builtin_ctz(bits) >> 2);
  }
  for (; i + 8 <= count; i += 8)
    if (const std::uint32_t bits = PassBits(test.Fail(Load(row + i * 4)))) return i + (__builtin_ctz(bits) >> 2);
  const int rest = tail(row + i * 4, count - i, t);
  return rest < 0 ? -1 : i + rest;
}

template <class Test>
int Last(const std::uint8_t* row, int count, const PixelTest& t, FindKernel tail) {
  const Test test(t);
  // The leftover pixels are the rightmost and so are searched first: with count 45 the tail takes
  // pixels 40 to 44, then one step covers 8 to 39 and a single vector 0 to 7.
  int i = count & ~7;
  const int rest = tail(row + i * 4, count - i, t);
  if (rest >= 0) return i + rest;
  for (; i >= 32; i -= 32) {
    const std::uint8_t* p = row + (i - 32) * 4;
    const __m256i f[4] = {test.Fail(Load(p)), test.Fail(Load(p + 32)), test.Fail(Load(p + 64)),
                          test.Fail(Load(p + 96))};
    if (!AnyPass(f[0], f[1], f[2], f[3])) continue;
    // Goes from right to left, and clz finds the highest set bit: for pixel 5 that is bit 23, and
    // 23 >> 2 = 5.
    for (int k = 3; k >= 0; --k)
      if (const std::uint32_t bits = PassBits(f[k])) return i - 32 + 8 * k + ((31 - __builtin_clz(bits)) >> 2);
  }
  for (; i >= 8; i -= 8)
    if (const std::uint32_t bits = PassBits(test.Fail(Load(row + (i - 8) * 4))))
      return i - 8 + ((31 - __builtin_clz(bits)) >> 2);
  return -1;
}

}  // namespace

// The tail must apply the same test as the vectors, or the last few pixels of a row would be
// judged by another rule.
int FindFirstKey32_AVX2(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<KeyTest>(row, count, t, FindFirstKey32_Scalar);
}
int FindLastKey32_AVX2(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<KeyTest>(row, count, t, FindLastKey32_Scalar);
}
int FindFirstAlpha32_AVX2(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<AlphaTest>(row, count, t, FindFirstAlpha32_Scalar);
}
int FindLastAlpha32_AVX2(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<AlphaTest>(row, count, t, FindLastAlpha32_Scalar);
}
int FindFirstContent32_AVX2(const std::uint8_t* row, int count, const PixelTest& t) {
  return First<ContentTest>(row, count, t, FindFirstContent32_Scalar);
}
int FindLastContent32_AVX2(const std::uint8_t* row, int count, const PixelTest& t) {
  return Last<ContentTest>(row, count, t, FindLastContent32_Scalar);
}

}  // namespace iu
