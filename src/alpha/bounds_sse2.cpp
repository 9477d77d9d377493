#include "alpha/bounds_p.h"
#include "base/simd_sse2.h"

namespace iu {
namespace {

using namespace sse2;

// Each test maps a vector of pixels to one whose alpha byte (byte 3 of each
// pixel) is zero exactly where the pixel passes (Fail), and to a mark that
// merges with others into one answer to "does any pixel pass".

// A pixel passes where its colour bytes differ from the key's: the marks
// are pixel XOR key, merged with OR, and some colour byte of the result is
// not zero exactly when some pixel passes.
struct KeyTest {
  __m128i colourBits, key;
  explicit KeyTest(const PixelTest& t)
      : colourBits(_mm_set1_epi32(0x00FFFFFF)), key(_mm_set1_epi32(static_cast<int>(t.key))) {}
  __m128i Fail(__m128i v) const { return _mm_cmpeq_epi32(_mm_and_si128(v, colourBits), key); }
  __m128i Mark(__m128i v) const { return _mm_xor_si128(v, key); }
  static __m128i Merge(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  bool AnyPass(__m128i m) const {
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(m, colourBits), _mm_setzero_si128())) & 0x7777) != 0x7777;
  }
};

// Marks merged with an unsigned byte minimum: when the marks are Fail
// vectors, some alpha byte of the result is zero exactly when some pixel
// passes.
struct MinMerged {
  static __m128i Merge(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
  static bool AnyPass(__m128i m) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())) & 0x8888) != 0; }
};

// alpha - min (mod 256), less the range with saturation, is zero exactly
// for min <= alpha <= max. The marks are alpha - min (mod 256): their unsigned
// minimum over many pixels is within the range exactly when some pixel's is,
// so the saturating step is paid once per merged vector.
struct AlphaTest {
  __m128i negLo, range;
  explicit AlphaTest(const PixelTest& t)
      : negLo(_mm_set1_epi8(static_cast<char>(-t.minAlpha))),
        range(_mm_set1_epi8(static_cast<char>(t.maxAlpha - t.minAlpha))) {}
  __m128i Fail(__m128i v) const { return _mm_subs_epu8(_mm_add_epi8(v, negLo), range); }
  __m128i Mark(__m128i v) const { return _mm_add_epi8(negLo, v); }
  static __m128i Merge(__m128i a, __m128i b) { return MinMerged::Merge(a, b); }
  bool AnyPass(__m128i m) const { return MinMerged::AnyPass(_mm_subs_epu8(m, range)); }
};

// Minimum 0: alpha <= max. The smallest alpha of many pixels is at most max
// exactly when some pixel's is, so the marks are the pixels.
struct AlphaAtMostTest {
  __m128i hi;
  explicit AlphaAtMostTest(const PixelTest& t) : hi(_mm_set1_epi8(static_cast<char>(t.maxAlpha))) {}
  __m128i Fail(__m128i v) const { return _mm_subs_epu8(v, hi); }
  static __m128i Mark(__m128i v) { return v; }
  static __m128i Merge(__m128i a, __m128i b) { return MinMerged::Merge(a, b); }
  bool AnyPass(__m128i m) const { return MinMerged::AnyPass(Fail(m)); }
};

// Maximum 255: alpha >= min, and the largest alpha of many pixels tells.
struct AlphaAtLeastTest {
  __m128i lo;
  explicit AlphaAtLeastTest(const PixelTest& t) : lo(_mm_set1_epi8(static_cast<char>(t.minAlpha))) {}
  __m128i Fail(__m128i v) const { return _mm_subs_epu8(lo, v); }
  static __m128i Mark(__m128i v) { return v; }
  static __m128i Merge(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
  bool AnyPass(__m128i m) const { return MinMerged::AnyPass(Fail(m)); }
};

// The alpha scans' entry points pick one of the three by the range.
template <class Run>
decltype(auto) WithAlpha(const PixelTest& t, Run run) {
  return WithAlphaTest<AlphaAtMostTest, AlphaAtLeastTest, AlphaTest>(t, run);
}

struct ContentTest : MinMerged {
  KeyTest key;
  AlphaTest alpha;
  explicit ContentTest(const PixelTest& t) : key(t), alpha(t) {}
  __m128i Fail(__m128i v) const { return _mm_or_si128(key.Fail(v), alpha.Fail(v)); }
  __m128i Mark(__m128i v) const { return Fail(v); }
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
};

}  // namespace

int FindFirstKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindFirstOf<Vectors, KeyTest>(row, count, t, FindFirstKey32_Scalar);
}
int FindLastKey32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindLastOf<Vectors, KeyTest>(row, count, t, FindLastKey32_Scalar);
}
int FindFirstAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return WithAlpha(t, [&]<class T>(std::type_identity<T>) {
    return FindFirstOf<Vectors, T>(row, count, t, FindFirstAlpha32_Scalar);
  });
}
int FindLastAlpha32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return WithAlpha(
      t, [&]<class T>(std::type_identity<T>) { return FindLastOf<Vectors, T>(row, count, t, FindLastAlpha32_Scalar); });
}
int FindFirstContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindFirstOf<Vectors, ContentTest>(row, count, t, FindFirstContent32_Scalar);
}
int FindLastContent32_SSE2(const std::uint8_t* row, int count, const PixelTest& t) {
  return FindLastOf<Vectors, ContentTest>(row, count, t, FindLastContent32_Scalar);
}

void ScanRowsKey32_SSE2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                        const PixelTest& t, RowsFound* found) {
  ScanRows32Of<Vectors, KeyTest, FindFirstKey32_Scalar, FindLastKey32_Scalar>(base, stride, rows, cols, t, found);
}
void ScanRowsAlpha32_SSE2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                          const PixelTest& t, RowsFound* found) {
  WithAlpha(t, [&]<class T>(std::type_identity<T>) {
    ScanRows32Of<Vectors, T, FindFirstAlpha32_Scalar, FindLastAlpha32_Scalar>(base, stride, rows, cols, t, found);
  });
}
void ScanRowsContent32_SSE2(const std::uint8_t* base, std::ptrdiff_t stride, std::int32_t rows, int cols,
                            const PixelTest& t, RowsFound* found) {
  ScanRows32Of<Vectors, ContentTest, FindFirstContent32_Scalar, FindLastContent32_Scalar>(base, stride, rows, cols, t,
                                                                                          found);
}

}  // namespace iu
