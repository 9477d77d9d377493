// SSE2 rows of the scaling primitives (see scale_kernels_p.h). Four pixels
// per step.
//
// 16-bit lane arithmetic (each form proven equal to the scalar step in
// scale_kernels_p.h): vertical steps (a * (256 - f) + b * f) >> 8; blend
// steps ((a << 8) + (b - a) * f) >> 8 (LerpU16); horizontal steps
// a + mulhi(2 * (b - a), f << 7) (StepMulHi). The vertical and horizontal
// passes work on the even bytes (blue, red) and odd bytes (green, alpha) of
// each pixel as 16-bit lanes, which needs no shuffles.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "base/simd_sse2.h"
#include "scale/scale_kernels_p.h"
#include "scale/transparent_bilinear.h"

namespace iu::scale {
namespace {

using namespace sse2;

inline __m128i Lerp16(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8);
}
inline __m128i Step16(__m128i a, __m128i b, __m128i f) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), f)), 8);
}

// Four pixels at src[xpos[0 .. 3]].
inline __m128i Gather4(const std::uint8_t* src, const std::int32_t* xpos) {
  const __m128i p0 = Load32(src + 4 * static_cast<std::ptrdiff_t>(xpos[0]));
  const __m128i p1 = Load32(src + 4 * static_cast<std::ptrdiff_t>(xpos[1]));
  const __m128i p2 = Load32(src + 4 * static_cast<std::ptrdiff_t>(xpos[2]));
  const __m128i p3 = Load32(src + 4 * static_cast<std::ptrdiff_t>(xpos[3]));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p1), _mm_unpacklo_epi32(p2, p3));
}

// Point rows ask for the source pixels of the destination pixels this far
// ahead: the hardware prefetchers restart on every source row (and page),
// which leaves a row read from memory waiting on each line otherwise.
constexpr int kPointAhead = 256;
inline void PrefetchSource(const std::uint8_t* src, const std::int32_t* xpos) {
  _mm_prefetch(reinterpret_cast<const char*>(src + 4 * static_cast<std::ptrdiff_t>(xpos[0])), _MM_HINT_T0);
}

// Composites four source pixels (16-bit halves: pixels 0-1 and 2-3) over
// four destination pixels: colour d + ((s - d) * a >> 8), alpha 255.
inline __m128i Composite4(__m128i slo, __m128i shi, __m128i d) {
  const __m128i zero = _mm_setzero_si128(), even = _mm_set1_epi16(-2), one = _mm_set1_epi16(1);
  __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
  __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
  alo = _mm_and_si128(_mm_add_epi16(alo, one), even);
  ahi = _mm_and_si128(_mm_add_epi16(ahi, one), even);
  const __m128i rlo = Step16(_mm_unpacklo_epi8(d, zero), slo, alo);
  const __m128i rhi = Step16(_mm_unpackhi_epi8(d, zero), shi, ahi);
  return _mm_or_si128(_mm_packus_epi16(rlo, rhi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Composites four packed source pixels over dst; blocks whose alphas are
// all 255 or all 0 skip the blend (same result).
inline void CompositeStore4(__m128i s, std::uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i a = _mm_and_si128(s, alpha);
  if (AllSet(_mm_cmpeq_epi32(a, alpha))) {
    Store128(dst, s);
  } else if (AllSet(_mm_cmpeq_epi32(a, zero))) {
    Store128(dst, _mm_or_si128(Load128(dst), alpha));
  } else {
    Store128(dst, Composite4(_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero), Load128(dst)));
  }
}

// s = l + ((r - l) * f >> 8) per byte of four pixel pairs, on the even bytes
// (blue, red) and the odd bytes (green, alpha) of each pixel as 16-bit lanes.
// f7 holds f << 7 in both 16-bit halves of each pixel.
inline __m128i Filter(__m128i l, __m128i r, __m128i f7) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i le = _mm_and_si128(l, low), re = _mm_and_si128(r, low);
  const __m128i lo = _mm_srli_epi16(l, 8), ro = _mm_srli_epi16(r, 8);
  const __m128i de = _mm_sub_epi16(re, le), dOdd = _mm_sub_epi16(ro, lo);
  const __m128i se = _mm_add_epi16(le, _mm_mulhi_epi16(_mm_add_epi16(de, de), f7));
  const __m128i so = _mm_add_epi16(lo, _mm_mulhi_epi16(_mm_add_epi16(dOdd, dOdd), f7));
  return _mm_or_si128(se, _mm_slli_epi16(so, 8));
}

// Destination pixels j .. j+3 of the horizontal pass over `form`, packed.
inline __m128i Horizontal4(int j, const BilinearColumns& c, const PassForm& form) {
  __m128i l, r;
  if (form.index) {
    l = Gather4(form.left, form.index + j);
    r = Gather4(form.right, form.index + j);
  } else {
    l = Load128(form.left + 4 * static_cast<std::ptrdiff_t>(j));
    r = Load128(form.right + 4 * static_cast<std::ptrdiff_t>(j));
  }
  return Filter(l, r, Load128(c.fx7 + j));
}

// The whole blocks of four destination pixels of the horizontal pass over
// `form`; put(j, pixels) puts pixels j .. j+3 in place. Returns the number
// of pixels done. The arrays are held in locals: a store may alias the
// form's fields, which would otherwise be read again for every block (from
// the stack as well, with the seven registers of 32-bit code).
template <class Put>
int HorizontalBlocks4(int count, const BilinearColumns& c, const PassForm& form, Put put) {
  const std::uint8_t *left = form.left, *right = form.right;
  const std::int32_t *index = form.index, *fx7 = c.fx7;
  int j = 0;
  if (index)
    for (; j + 4 <= count; j += 4)
      put(j, Filter(Gather4(left, index + j), Gather4(right, index + j), Load128(fx7 + j)));
  else
    for (; j + 4 <= count; j += 4) {
      const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(j);
      put(j, Filter(Load128(left + at), Load128(right + at), Load128(fx7 + j)));
    }
  return j;
}

void HorizontalCopyPass(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
  const int j = HorizontalBlocks4(count, c, form,
                                  [dst](int at, __m128i v) { Store128(dst + 4 * static_cast<std::ptrdiff_t>(at), v); });
  if (j < count && count >= 4)
    Store128(dst + 4 * (count - 4), Horizontal4(count - 4, c, form));  // overlaps; a copy may repeat
  else
    HorizontalCopy32_Scalar(dst, j, count, c, form);
}

void HorizontalCompositePass(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
  const int j = HorizontalBlocks4(
      count, c, form, [dst](int at, __m128i v) { CompositeStore4(v, dst + 4 * static_cast<std::ptrdiff_t>(at)); });
  HorizontalComposite32_Scalar(dst, j, count, c, form);
}

// The horizontal pass of a doubled form (PassForm::doubled), stored or
// composited: from column doubledFrom on, 8 columns from 4 items l and their
// right samples r: l0 m0 l1 m1 ... with m = the floor of (l + r) / 2 per byte,
// which is the filter step at fraction 128. The columns before and after the
// blocks take the scalar pass.
template <bool kComposite>
void DoubledPass(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
  const auto put = [](std::uint8_t* d, __m128i v) {
    if constexpr (kComposite)
      CompositeStore4(v, d);
    else
      Store128(d, v);
  };
  const auto scalar = kComposite ? HorizontalComposite32_Scalar : HorizontalCopy32_Scalar;
  const int from = form.doubledFrom;
  scalar(dst, 0, from, c, form);
  const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(form.index[from]);
  const std::uint8_t *items = form.left + first, *rights = form.right + first;
  const __m128i one = _mm_set1_epi8(1);
  int j = from;
  for (; j + 8 <= count; j += 8, items += 16, rights += 16) {
    const __m128i l = Load128(items), r = Load128(rights);
    const __m128i m = _mm_sub_epi8(_mm_avg_epu8(l, r), _mm_and_si128(_mm_xor_si128(l, r), one));
    put(dst + 4 * static_cast<std::ptrdiff_t>(j), _mm_unpacklo_epi32(l, m));
    put(dst + 4 * static_cast<std::ptrdiff_t>(j) + 16, _mm_unpackhi_epi32(l, m));
  }
  scalar(dst, j, count, c, form);
}

inline __m128i KeyLanes(__m128i p, __m128i k1, __m128i k2) {
  const __m128i m = _mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF));
  return _mm_or_si128(_mm_cmpeq_epi32(m, k1), _mm_cmpeq_epi32(m, k2));
}

// Lanes of p that are transparent: alpha 0, or with keys a key colour.
template <bool kKeyed>
inline __m128i TransparentLanes(__m128i p, __m128i k1, __m128i k2) {
  const __m128i t = _mm_cmpeq_epi32(_mm_srli_epi32(p, 24), _mm_setzero_si128());
  return kKeyed ? _mm_or_si128(t, KeyLanes(p, k1, k2)) : t;
}

inline RowFlags FlagsOf(__m128i minimum, __m128i keys) {
  const __m128i alphas = _mm_srli_epi32(minimum, 24);
  RowFlags f;
  f.transparent = AnySet(_mm_cmpeq_epi32(alphas, _mm_setzero_si128())) || AnySet(keys);
  f.opaque = AllSet(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255)));
  return f;
}

// The passes over source rows ask for them this many bytes ahead, once per
// 64-byte line: the hardware prefetchers restart on every row (and page),
// which leaves a row read from memory waiting on each line otherwise.
constexpr std::ptrdiff_t kRowAhead = 2048;
// A prefetch the compiler must keep: GCC 12 deletes _mm_prefetch calls under
// a condition in these passes (dead-code elimination treats them as
// removable), which left the vertical, copy and halving passes without any.
inline void PrefetchLine(const void* p) {
  asm volatile("prefetcht0 (%0)" : : "r"(p));
}
inline void PrefetchRow(const std::uint8_t* row, std::ptrdiff_t i, std::ptrdiff_t n) {
  if ((i & 63) == 0 && i + kRowAhead < n) PrefetchLine(row + i + kRowAhead);
}

// Bit k set where pixel k of `pixels` has alpha 0 or `keys` lane k is set.
inline std::uint8_t GroupMask(__m128i pixels, __m128i keys) {
  const __m128i t = _mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), _mm_setzero_si128());
  return static_cast<std::uint8_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(t, keys))));
}

// out = top + ((bottom - top) * fy >> 8) per byte over `count` pixels, and
// the flags of the two input rows.
template <bool kKeyed, bool kGroups>
void VerticalPass32(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy,
                    const BilinearColumns& c, RowFlags* topFlags, RowFlags* bottomFlags, const GroupOutput* groups) {
  const __m128i zero = _mm_setzero_si128(), wa = _mm_set1_epi16(static_cast<short>(256 - fy));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(fy));
  const __m128i k1 = _mm_set1_epi32(static_cast<int>(c.key1)), k2 = _mm_set1_epi32(static_cast<int>(c.key2));
  const __m128i low = _mm_set1_epi16(0x00FF);
  __m128i minTop = _mm_set1_epi8(-1), minBottom = minTop, keysTop = zero, keysBottom = zero;
  unsigned any = 0;  // with the group masks: their union, which stands for both rows' flags
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 16 <= n; i += 16) {
    PrefetchRow(top, i, n);
    PrefetchRow(bottom, i, n);
    const __m128i a = Load128(top + i), b = Load128(bottom + i);
    __m128i keyA = _mm_setzero_si128(), keyB = keyA;
    if (kKeyed) keyA = KeyLanes(a, k1, k2), keyB = KeyLanes(b, k1, k2);
    if (!kGroups) {
      minTop = _mm_min_epu8(minTop, a);
      minBottom = _mm_min_epu8(minBottom, b);
      keysTop = _mm_or_si128(keysTop, keyA);
      keysBottom = _mm_or_si128(keysBottom, keyB);
    }
    // Even bytes (blue, red) and odd bytes (green, alpha) as 16-bit lanes:
    // the odd sums' high bytes are already in place.
    const __m128i even =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, low), wa), _mm_mullo_epi16(_mm_and_si128(b, low), wb));
    const __m128i odd =
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), wa), _mm_mullo_epi16(_mm_srli_epi16(b, 8), wb));
    const __m128i v = _mm_or_si128(_mm_srli_epi16(even, 8), _mm_andnot_si128(low, odd));
    Store128(out + i, v);
    if (kGroups) {
      Store128(groups->shifted + i - 4, v);
      groups->mask[i / 16] = GroupMask(_mm_min_epu8(a, b), _mm_or_si128(keyA, keyB));
      any |= groups->mask[i / 16];
    }
  }
  *topFlags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minTop, keysTop);
  *bottomFlags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minBottom, keysBottom);
  const int rest = static_cast<int>((n - i) / 4);
  VerticalPass32_Scalar(top + i, bottom + i, out + i, rest, fy);
  if (kGroups) std::memcpy(groups->shifted + i - 4, out + i, static_cast<std::size_t>(n - i));
  MergeFlags32_Scalar(top + i, rest, c, topFlags);
  MergeFlags32_Scalar(bottom + i, rest, c, bottomFlags);
}

// A copy of `count` pixels, and their flags.
template <bool kKeyed, bool kGroups>
RowFlags CopyPass32(const std::uint8_t* src, std::uint8_t* out, int count, const BilinearColumns& c,
                    const GroupOutput* groups) {
  const __m128i k1 = _mm_set1_epi32(static_cast<int>(c.key1)), k2 = _mm_set1_epi32(static_cast<int>(c.key2));
  __m128i minimum = _mm_set1_epi8(-1), keys = _mm_setzero_si128();
  unsigned any = 0;  // with the group masks: their union
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 16 <= n; i += 16) {
    PrefetchRow(src, i, n);
    if (kGroups && groups->other && (i & 63) == 0) PrefetchLine(groups->other + i);
    const __m128i a = Load128(src + i);
    const __m128i key = kKeyed ? KeyLanes(a, k1, k2) : _mm_setzero_si128();
    if (!kGroups) {
      minimum = _mm_min_epu8(minimum, a);
      keys = _mm_or_si128(keys, key);
    }
    Store128(out + i, a);
    if (kGroups) {
      Store128(groups->shifted + i - 4, a);
      groups->mask[i / 16] = GroupMask(a, key);
      any |= groups->mask[i / 16];
    }
  }
  RowFlags flags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minimum, keys);
  std::memcpy(out + i, src + i, static_cast<std::size_t>(n - i));
  if (kGroups) std::memcpy(groups->shifted + i - 4, src + i, static_cast<std::size_t>(n - i));
  MergeFlags32_Scalar(src + i, static_cast<int>((n - i) / 4), c, &flags);
  return flags;
}

// The vertical deltas of two rows over the whole vectors of `count` pixels
// and the flags of both rows (see the AVX2 rows).
template <bool kKeyed, bool kGroups>
void PairPass32(const std::uint8_t* top, const std::uint8_t* bottom, int count, const BilinearColumns& c,
                std::uint8_t* even, std::uint8_t* odd, RowFlags* topFlags, RowFlags* bottomFlags, std::uint8_t* mask) {
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0x00FF);
  const __m128i k1 = _mm_set1_epi32(static_cast<int>(c.key1)), k2 = _mm_set1_epi32(static_cast<int>(c.key2));
  __m128i minTop = _mm_set1_epi8(-1), minBottom = minTop, keysTop = zero, keysBottom = zero;
  unsigned any = 0;  // with the group masks: their union, which stands for both rows' flags
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 16 <= n; i += 16) {
    PrefetchRow(top, i, n);
    PrefetchRow(bottom, i, n);
    const __m128i a = Load128(top + i), b = Load128(bottom + i);
    __m128i keyA = _mm_setzero_si128(), keyB = keyA;
    if (kKeyed) keyA = KeyLanes(a, k1, k2), keyB = KeyLanes(b, k1, k2);
    if (!kGroups) {
      minTop = _mm_min_epu8(minTop, a);
      minBottom = _mm_min_epu8(minBottom, b);
      keysTop = _mm_or_si128(keysTop, keyA);
      keysBottom = _mm_or_si128(keysBottom, keyB);
    }
    if (kGroups) {
      mask[i / 16] = GroupMask(_mm_min_epu8(a, b), _mm_or_si128(keyA, keyB));
      any |= mask[i / 16];
    }
    const __m128i de = _mm_sub_epi16(_mm_and_si128(b, low), _mm_and_si128(a, low));
    const __m128i dOdd = _mm_sub_epi16(_mm_srli_epi16(b, 8), _mm_srli_epi16(a, 8));
    Store128(even + i, _mm_add_epi16(de, de));
    Store128(odd + i, _mm_add_epi16(dOdd, dOdd));
  }
  *topFlags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minTop, keysTop);
  *bottomFlags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minBottom, keysBottom);
  const int rest = static_cast<int>((n - i) / 4);
  MergeFlags32_Scalar(top + i, rest, c, topFlags);
  MergeFlags32_Scalar(bottom + i, rest, c, bottomFlags);
}

// out = top + ((bottom - top) * fy >> 8) per byte over `count` pixels, from
// the vertical deltas of the whole vectors (mulhi(delta, fy << 7) added to
// the packed top pixels as 16-bit lanes, no carry crossing a byte) and
// directly for the rest.
void ApplyPair32(const std::uint8_t* top, const std::uint8_t* bottom, int count, int fy, const std::uint8_t* even,
                 const std::uint8_t* odd, std::uint8_t* out, std::uint8_t* shifted) {
  const __m128i f7 = _mm_set1_epi16(static_cast<short>(fy << 7));
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i e = _mm_mulhi_epi16(Load128(even + i), f7), o = _mm_mulhi_epi16(Load128(odd + i), f7);
    const __m128i v = _mm_add_epi16(_mm_add_epi16(Load128(top + i), e), _mm_slli_epi16(o, 8));
    Store128(out + i, v);
    if (shifted) Store128(shifted + i - 4, v);
  }
  VerticalPass32_Scalar(top + i, bottom + i, out + i, static_cast<int>((n - i) / 4), fy);
  if (shifted) std::memcpy(shifted + i - 4, out + i, static_cast<std::size_t>(n - i));
}

// The alpha-aware pass of a row: SIMD blocks of 4 items while every
// neighbour is the next column, then the clamped rest. Returns whether a
// block held a transparent sample (in how many).
template <bool kSparse, bool kKeyed>
Transparency QuadPassT(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
  const PassForm& q = c.quads;
  const __m128i zero = _mm_setzero_si128();
  const __m128i k1 = _mm_set1_epi32(static_cast<int>(c.key1)), k2 = _mm_set1_epi32(static_cast<int>(c.key2));
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  auto transparentLanes = [&](__m128i p) { return TransparentLanes<kKeyed>(p, k1, k2); };
  int seen = 0, blocks = 0;
  auto block = [&](int i) {
    ++blocks;
    __m128i p00, p01, p10, p11;
    if (kSparse) {
      const std::int32_t* x = c.x0 + i;
      __m128i a[4], b[4];
      for (int k = 0; k < 4; ++k) {
        a[k] = Load64(top + 4 * static_cast<std::ptrdiff_t>(x[k]));
        b[k] = Load64(bottom + 4 * static_cast<std::ptrdiff_t>(x[k]));
      }
      const __m128 t0 = _mm_castsi128_ps(_mm_unpacklo_epi64(a[0], a[1]));
      const __m128 t1 = _mm_castsi128_ps(_mm_unpacklo_epi64(a[2], a[3]));
      const __m128 b0 = _mm_castsi128_ps(_mm_unpacklo_epi64(b[0], b[1]));
      const __m128 b1 = _mm_castsi128_ps(_mm_unpacklo_epi64(b[2], b[3]));
      p00 = _mm_castps_si128(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)));
      p01 = _mm_castps_si128(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
      p10 = _mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
      p11 = _mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
    } else {
      const std::ptrdiff_t x = 4 * (static_cast<std::ptrdiff_t>(q.firstX) + i);
      p00 = Load128(top + x), p01 = Load128(top + x + 4), p10 = Load128(bottom + x), p11 = Load128(bottom + x + 4);
    }
    const __m128i t00 = transparentLanes(p00), t01 = transparentLanes(p01);
    const __m128i t10 = transparentLanes(p10), t11 = transparentLanes(p11);
    const __m128i any = _mm_or_si128(_mm_or_si128(t00, t01), _mm_or_si128(t10, t11));
    if (AnySet(any)) {
      ++seen;
      SubstituteTransparent<sse2::Ops>(p00, p01, p10, p11, t00, t01, t10, t11);
    }
    const __m128i llo = Lerp16(_mm_unpacklo_epi8(p00, zero), _mm_unpacklo_epi8(p10, zero), wa, wb);
    const __m128i lhi = Lerp16(_mm_unpackhi_epi8(p00, zero), _mm_unpackhi_epi8(p10, zero), wa, wb);
    const __m128i rlo = Lerp16(_mm_unpacklo_epi8(p01, zero), _mm_unpacklo_epi8(p11, zero), wa, wb);
    const __m128i rhi = Lerp16(_mm_unpackhi_epi8(p01, zero), _mm_unpackhi_epi8(p11, zero), wa, wb);
    Store128(q.left + 4 * static_cast<std::ptrdiff_t>(i), _mm_packus_epi16(llo, lhi));
    Store128(q.right + 4 * static_cast<std::ptrdiff_t>(i), _mm_packus_epi16(rlo, rhi));
  };
  int i = 0;
  for (; i + 4 <= q.simdItems; i += 4) block(i);
  if (i < q.simdItems && q.simdItems >= 4)
    block(q.simdItems - 4);  // overlaps; items repeat
  else
    TransparentPass32_Scalar(top, bottom, i, q.simdItems, fy, c);
  TransparentPass32_Scalar(top, bottom, q.simdItems, q.items, fy, c);
  return seen == 0 ? Transparency::kNone : 2 * seen > blocks ? Transparency::kMost : Transparency::kSome;
}

// The alpha-aware pass of a dense row after its plain pass (see GroupPass
// in scale_kernels_p.h), 4 items per group: the plain pass left every item
// and its right sample, the next item, in place, and a mask of the items
// with a transparent pixel in the rows it read. A group whose taps (its
// items and the next column) are all visible keeps them; any other group is
// filtered again with the substitution.
template <bool kKeyed>
Transparency GroupPassT(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
  const PassForm& q = c.quads;
  const __m128i zero = _mm_setzero_si128();
  const __m128i k1 = _mm_set1_epi32(static_cast<int>(c.key1)), k2 = _mm_set1_epi32(static_cast<int>(c.key2));
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  auto transparentLanes = [&](__m128i p) { return TransparentLanes<kKeyed>(p, k1, k2); };
  const std::uint8_t* t = top + 4 * static_cast<std::ptrdiff_t>(q.firstX);
  const std::uint8_t* b = bottom + 4 * static_cast<std::ptrdiff_t>(q.firstX);
  // The column after the last group: its bottom pixel counts only where the
  // plain pass read the bottom row (with the top row sampled alone, visible
  // top taps give the plain result whatever the bottom row holds).
  auto transparentAt = [&](int i) {
    std::uint32_t up, down;
    std::memcpy(&up, t + 4 * static_cast<std::ptrdiff_t>(i), 4);
    std::memcpy(&down, b + 4 * static_cast<std::ptrdiff_t>(i), 4);
    const bool alone = fy == 0 || top == bottom;
    if (kKeyed) return IsTransparentKeyed(up, c.key1, c.key2) || (!alone && IsTransparentKeyed(down, c.key1, c.key2));
    return IsTransparent(up) || (!alone && IsTransparent(down));
  };
  // Substitutes items i .. i+3 (their neighbours are the next columns).
  const bool topOnly = fy == 0;  // the vertical step at fraction 0 keeps the top samples
  auto substitute = [&](int i) {
    const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(i);
    __m128i p00 = Load128(t + at), p01 = Load128(t + at + 4), p10 = Load128(b + at), p11 = Load128(b + at + 4);
    SubstituteTransparent<sse2::Ops>(p00, p01, p10, p11, transparentLanes(p00), transparentLanes(p01),
                                     transparentLanes(p10), transparentLanes(p11));
    if (topOnly) {
      Store128(q.left + at, p00);
      Store128(q.right + at, p01);
      return;
    }
    const __m128i llo = Lerp16(_mm_unpacklo_epi8(p00, zero), _mm_unpacklo_epi8(p10, zero), wa, wb);
    const __m128i lhi = Lerp16(_mm_unpackhi_epi8(p00, zero), _mm_unpackhi_epi8(p10, zero), wa, wb);
    const __m128i rlo = Lerp16(_mm_unpacklo_epi8(p01, zero), _mm_unpacklo_epi8(p11, zero), wa, wb);
    const __m128i rhi = Lerp16(_mm_unpackhi_epi8(p01, zero), _mm_unpackhi_epi8(p11, zero), wa, wb);
    Store128(q.left + at, _mm_packus_epi16(llo, lhi));
    Store128(q.right + at, _mm_packus_epi16(rlo, rhi));
  };
  // Group g needs the substitution where mask byte g is not 0 or bit 0 of
  // byte g + 1 (the next column) is set; 16 groups are tested at once (bit 0
  // of each byte moved to its top bit), and only the groups found are
  // visited. The mask carries slack for whole-vector loads.
  const std::uint8_t* mask = c.cache->groups;
  const int groups = q.simdItems / 4;
  int substituted = 0;
  for (int g0 = 0; g0 < groups; g0 += 16) {
    const __m128i m = Load128(mask + g0);
    unsigned dirty = (~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(m, zero))) & 0xFFFFu) |
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(m, 7))) >> 1;
    if (g0 + 16 < groups) {
      dirty |= (mask[g0 + 16] & 1u) << 15;
    } else {
      // The last group's next column lies in the source rectangle (these
      // items' neighbours are not clamped), past the bytes of this row.
      const int valid = groups - g0;
      const unsigned last = 1u << (valid - 1);
      dirty &= (valid == 16 ? 0xFFFFu : (1u << valid) - 1) & ~last;
      if (mask[groups - 1] != 0 || transparentAt(4 * groups)) dirty |= last;
    }
    substituted += std::popcount(dirty);
    for (; dirty != 0; dirty &= dirty - 1) substitute(4 * (g0 + std::countr_zero(dirty)));
  }
  // The rest of the items whose neighbour is the next column: one more
  // group, overlapping (substituting depends only on the source), where one
  // of their taps is transparent; then the clamped items.
  int i = 4 * groups;
  if (i < q.simdItems) {
    // Their taps, columns i .. simdItems, lie in one mask byte where the
    // plain pass wrote a whole vector over them.
    bool any = false;
    if (i + 4 <= (c.plain.items & ~3))
      any = (mask[groups] & ((2u << (q.simdItems - i)) - 1)) != 0;
    else
      for (int k = i; k <= q.simdItems; ++k) any = any || transparentAt(k);
    if (any) {
      if (q.simdItems >= 4)
        substitute(q.simdItems - 4);
      else
        TransparentPass32_Scalar(top, bottom, i, q.simdItems, fy, c);
    }
  }
  // The clamped items (the last column, its own neighbour): with visible
  // taps both samples are the plain item.
  for (int k = q.simdItems; k < q.items; ++k) {
    if (transparentAt(k))
      TransparentPass32_Scalar(top, bottom, k, k + 1, fy, c);
    else
      std::memcpy(q.right + 4 * static_cast<std::ptrdiff_t>(k), q.left + 4 * static_cast<std::ptrdiff_t>(k), 4);
  }
  return 2 * substituted > groups ? Transparency::kMost : Transparency::kSome;
}

// Two halved pixels from four source pixels of each row: the vertical step,
// then the left and right pixel of each pair split apart and filtered as
// (3 * left + right) >> 2.
inline __m128i Halve2(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = Lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wa, wb);
  const __m128i hi = Lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wa, wb);
  const __m128i left = _mm_unpacklo_epi64(lo, hi), right = _mm_unpackhi_epi64(lo, hi);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(left, _mm_slli_epi16(left, 1)), right), 2);
}

// QuarterStep vertically (p00 with p10, p01 with p11) and then across, per
// byte, on complemented bytes as pavgb(a, pavgb(a, b)) (see MeanDown).
inline __m128i QuarterTaps4(__m128i p00, __m128i p01, __m128i p10, __m128i p11) {
  const __m128i ones = _mm_set1_epi8(-1);
  p00 = _mm_xor_si128(p00, ones), p01 = _mm_xor_si128(p01, ones);
  p10 = _mm_xor_si128(p10, ones), p11 = _mm_xor_si128(p11, ones);
  const __m128i l = _mm_avg_epu8(p00, _mm_avg_epu8(p00, p10));
  const __m128i r = _mm_avg_epu8(p01, _mm_avg_epu8(p01, p11));
  return _mm_xor_si128(_mm_avg_epu8(l, _mm_avg_epu8(l, r)), ones);
}

// Four halved pixels by the alpha-aware rule from eight source pixels of
// each row (a0, a1 top; b0, b1 bottom): each destination pixel's four taps
// split out as P00, P01 (top) and P10, P11 (bottom), the transparent ones
// substituted, then the vertical step and (3 * left + right) >> 2 in 16-bit
// lanes, or both steps in 8-bit lanes at fy 64 (kQuarter); packed, in order.
template <bool kKeyed, bool kQuarter>
inline __m128i HalveSubstituted4(__m128i a0, __m128i a1, __m128i b0, __m128i b1, __m128i wa, __m128i wb, __m128i k1,
                                 __m128i k2) {
  auto split = [](__m128i x, __m128i y, bool odd) {
    const __m128 fx = _mm_castsi128_ps(x), fy = _mm_castsi128_ps(y);
    return _mm_castps_si128(odd ? _mm_shuffle_ps(fx, fy, _MM_SHUFFLE(3, 1, 3, 1))
                                : _mm_shuffle_ps(fx, fy, _MM_SHUFFLE(2, 0, 2, 0)));
  };
  __m128i p00 = split(a0, a1, false), p01 = split(a0, a1, true), p10 = split(b0, b1, false), p11 = split(b0, b1, true);
  SubstituteTransparent<sse2::Ops>(p00, p01, p10, p11, TransparentLanes<kKeyed>(p00, k1, k2),
                                   TransparentLanes<kKeyed>(p01, k1, k2), TransparentLanes<kKeyed>(p10, k1, k2),
                                   TransparentLanes<kKeyed>(p11, k1, k2));
  if constexpr (kQuarter) return QuarterTaps4(p00, p01, p10, p11);
  const __m128i zero = _mm_setzero_si128();
  auto halve = [&](bool high) {
    auto widen = [&](__m128i v) { return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
    const __m128i l = Lerp16(widen(p00), widen(p10), wa, wb), r = Lerp16(widen(p01), widen(p11), wa, wb);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(l, _mm_slli_epi16(l, 1)), r), 2);
  };
  return _mm_packus_epi16(halve(false), halve(true));
}

// Four halved pixels at fy 64 from eight source pixels of each row (a0, a1
// top; b0, b1 bottom), in 8-bit lanes: both steps are QuarterStep, which on
// complemented bytes is pavgb(a, pavgb(a, b)); the pixels of each pair are
// split apart between the two steps. In order.
inline __m128i HalveQuarter4(__m128i a0, __m128i a1, __m128i b0, __m128i b1) {
  const __m128i ones = _mm_set1_epi8(-1);
  a0 = _mm_xor_si128(a0, ones), a1 = _mm_xor_si128(a1, ones);
  b0 = _mm_xor_si128(b0, ones), b1 = _mm_xor_si128(b1, ones);
  const __m128 v0 = _mm_castsi128_ps(_mm_avg_epu8(a0, _mm_avg_epu8(a0, b0)));
  const __m128 v1 = _mm_castsi128_ps(_mm_avg_epu8(a1, _mm_avg_epu8(a1, b1)));
  const __m128i l = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i r = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_xor_si128(_mm_avg_epu8(l, _mm_avg_epu8(l, r)), ones);
}

// How far ahead the halving rows ask for their source, further than the
// other passes, which read their rows more slowly (8 KB: at 3840 x 2160 ->
// 1920 x 1080 about a third less time than 2 KB in A/B runs of the AVX2 row;
// 16 KB was no better).
constexpr std::ptrdiff_t kHalvingAhead = 8192;
// The prefetch of the halving rows at source byte i of n, once per 64-byte
// line: kHalvingAhead along both rows, and near the end on into the next pair of
// source rows, two rows down (by address only: a prefetch never faults), so
// the next row does not start by waiting on memory.
inline void PrefetchHalving(const std::uint8_t* top, const std::uint8_t* bottom, std::ptrdiff_t i, std::ptrdiff_t n) {
  if ((i & 63) != 0) return;
  if (i + kHalvingAhead < n) {
    PrefetchLine(top + i + kHalvingAhead);
    PrefetchLine(bottom + i + kHalvingAhead);
    return;
  }
  const std::uintptr_t stride = reinterpret_cast<std::uintptr_t>(bottom) - reinterpret_cast<std::uintptr_t>(top);
  const std::uintptr_t at =
      reinterpret_cast<std::uintptr_t>(bottom) + stride + static_cast<std::uintptr_t>(i + kHalvingAhead - n);
  PrefetchLine(reinterpret_cast<const void*>(at));
  PrefetchLine(reinterpret_cast<const void*>(at + stride));
}

// A quick test for key colours among the pixels of a and b: the blue and
// green bytes of each pixel packed into 16-bit lanes and compared with those
// of both keys (see the AVX2 row).
inline __m128i KeyCandidates(__m128i a, __m128i b, __m128i k1, __m128i k2) {
  const __m128i packed = _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(b, 16));
  return _mm_or_si128(_mm_cmpeq_epi16(packed, k1), _mm_cmpeq_epi16(packed, k2));
}

// One step of the halving row with the substitution, out of line: it is
// rare on most sources, and inline its registers would cost every row a
// stack frame.
template <bool kKeyed, bool kQuarter>
__attribute__((noinline)) void HalveSubstitutedStep(const std::uint8_t* top, const std::uint8_t* bottom,
                                                    std::uint8_t* dst, int fy, const BilinearColumns& c) {
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  const __m128i k1 = _mm_set1_epi32(static_cast<int>(c.key1)), k2 = _mm_set1_epi32(static_cast<int>(c.key2));
  const __m128i a0 = Load128(top), a1 = Load128(top + 16);
  const __m128i b0 = Load128(bottom), b1 = Load128(bottom + 16);
  Store128(dst, HalveSubstituted4<kKeyed, kQuarter>(a0, a1, b0, b1, wa, wb, k1, k2));
}

// The halving row (see HalvingRow32_Scalar), four destination pixels per
// step: a step whose 16 taps are all visible (alpha not 0, and no key
// candidate) filters them as they are (HalveQuarter4 at fy 64, else
// Halve2), any other substitutes first; the last step overlaps the one
// before where the count is not a multiple of four (each pixel depends on
// the source alone).
template <bool kKeyed, bool kQuarter>
__attribute__((noinline)) void HalvingRowT(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst,
                                           int count, int fy, const BilinearColumns& c) {
  if (count < 4) {
    HalvingRow32_Scalar(top, bottom, dst, count, fy, c);
    return;
  }
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  const __m128i low1 = _mm_set1_epi16(static_cast<short>(c.key1 & 0xFFFF));
  const __m128i low2 = _mm_set1_epi16(static_cast<short>(c.key2 & 0xFFFF));
  auto step = [&](int j) __attribute__((always_inline)) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    std::uint8_t* out = dst + 4 * static_cast<std::ptrdiff_t>(j);
    const __m128i a0 = Load128(top + i), a1 = Load128(top + i + 16);
    const __m128i b0 = Load128(bottom + i), b1 = Load128(bottom + i + 16);
    // Bytes of the minimum that are 0; of them only the alphas count.
    const __m128i minimum = _mm_min_epu8(_mm_min_epu8(a0, a1), _mm_min_epu8(b0, b1));
    int transparent = _mm_movemask_epi8(_mm_cmpeq_epi8(minimum, _mm_setzero_si128())) & 0x8888;
    if (kKeyed)
      transparent |=
          _mm_movemask_epi8(_mm_or_si128(KeyCandidates(a0, a1, low1, low2), KeyCandidates(b0, b1, low1, low2)));
    if (transparent != 0) return HalveSubstitutedStep<kKeyed, kQuarter>(top + i, bottom + i, out, fy, c);
    Store128(out, kQuarter ? HalveQuarter4(a0, a1, b0, b1)
                           : _mm_packus_epi16(Halve2(a0, b0, wa, wb), Halve2(a1, b1, wa, wb)));
  };
  const std::ptrdiff_t n = 8 * static_cast<std::ptrdiff_t>(count);  // source bytes per row
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    PrefetchHalving(top, bottom, 8 * static_cast<std::ptrdiff_t>(j), n);
    step(j);
  }
  if (j < count) step(count - 4);
}

// The composite's halving row: four filtered pixels per step, blended.
template <bool kQuarter>
bool HalvingCompositeRowT(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy) {
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  const std::ptrdiff_t n = 8 * static_cast<std::ptrdiff_t>(count);  // source bytes per row
  __m128i minimum = _mm_set1_epi8(-1);
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    PrefetchHalving(top, bottom, i, n);
    const __m128i a0 = Load128(top + i), a1 = Load128(top + i + 16);
    const __m128i b0 = Load128(bottom + i), b1 = Load128(bottom + i + 16);
    const __m128i s =
        kQuarter ? HalveQuarter4(a0, a1, b0, b1) : _mm_packus_epi16(Halve2(a0, b0, wa, wb), Halve2(a1, b1, wa, wb));
    minimum = _mm_min_epu8(minimum, s);
    CompositeStore4(s, dst + 4 * static_cast<std::ptrdiff_t>(j));
  }
  const std::ptrdiff_t done = 8 * static_cast<std::ptrdiff_t>(j);
  const bool rest =
      HalvingCompositeRow32_Scalar(top + done, bottom + done, dst + 4 * static_cast<std::ptrdiff_t>(j), count - j, fy);
  return rest && AllSet(_mm_cmpeq_epi32(_mm_srli_epi32(minimum, 24), _mm_set1_epi32(255)));
}

// The passes of the shared row drivers (see scale_kernels_p.h).
struct Passes {
  static void Vertical(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy,
                       const BilinearColumns& c, RowFlags* topFlags, RowFlags* bottomFlags, const GroupOutput* groups) {
    if (c.keyed) {
      if (groups)
        VerticalPass32<true, true>(top, bottom, out, count, fy, c, topFlags, bottomFlags, groups);
      else
        VerticalPass32<true, false>(top, bottom, out, count, fy, c, topFlags, bottomFlags, groups);
    } else if (groups) {
      VerticalPass32<false, true>(top, bottom, out, count, fy, c, topFlags, bottomFlags, groups);
    } else {
      VerticalPass32<false, false>(top, bottom, out, count, fy, c, topFlags, bottomFlags, groups);
    }
  }
  static RowFlags Copy(const std::uint8_t* src, std::uint8_t* out, int count, const BilinearColumns& c,
                       const GroupOutput* groups) {
    if (c.keyed)
      return groups ? CopyPass32<true, true>(src, out, count, c, groups)
                    : CopyPass32<true, false>(src, out, count, c, groups);
    return groups ? CopyPass32<false, true>(src, out, count, c, groups)
                  : CopyPass32<false, false>(src, out, count, c, groups);
  }
  static void Pair(const std::uint8_t* top, const std::uint8_t* bottom, int count, const BilinearColumns& c,
                   std::uint8_t* even, std::uint8_t* odd, RowFlags* topFlags, RowFlags* bottomFlags,
                   std::uint8_t* mask) {
    if (c.keyed) {
      if (mask)
        PairPass32<true, true>(top, bottom, count, c, even, odd, topFlags, bottomFlags, mask);
      else
        PairPass32<true, false>(top, bottom, count, c, even, odd, topFlags, bottomFlags, mask);
    } else if (mask) {
      PairPass32<false, true>(top, bottom, count, c, even, odd, topFlags, bottomFlags, mask);
    } else {
      PairPass32<false, false>(top, bottom, count, c, even, odd, topFlags, bottomFlags, mask);
    }
  }
  static void ApplyPair(const std::uint8_t* top, const std::uint8_t* bottom, int count, int fy,
                        const std::uint8_t* even, const std::uint8_t* odd, std::uint8_t* out, std::uint8_t* shifted) {
    ApplyPair32(top, bottom, count, fy, even, odd, out, shifted);
  }
  static void Halving(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                      const BilinearColumns& c) {
    HalvingRow32_SSE2(top, bottom, dst, count, fy, c);
  }
  static bool HalvingComposite(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                               int fy) {
    return HalvingCompositeRow32_SSE2(top, bottom, dst, count, fy);
  }
  // The SSE2 horizontal pass reads no deltas.
  static void Deltas(const PassForm& form) { (void)form; }
  static void HorizontalCopy(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
    if (form.doubled) return DoubledPass<false>(dst, count, c, form);
    HorizontalCopyPass(dst, count, c, form);
  }
  static void HorizontalComposite(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
    if (form.doubled) return DoubledPass<true>(dst, count, c, form);
    HorizontalCompositePass(dst, count, c, form);
  }
  static Transparency GroupPass(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
    return c.keyed ? GroupPassT<true>(top, bottom, fy, c) : GroupPassT<false>(top, bottom, fy, c);
  }
  static Transparency QuadPass(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
    if (c.quads.sparse)
      return c.keyed ? QuadPassT<true, true>(top, bottom, fy, c) : QuadPassT<true, false>(top, bottom, fy, c);
    return c.keyed ? QuadPassT<false, true>(top, bottom, fy, c) : QuadPassT<false, false>(top, bottom, fy, c);
  }
};

}  // namespace

void PointRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  int j = 0;
  for (; j + 4 + kPointAhead <= count; j += 4) {
    PrefetchSource(src, xpos + j + kPointAhead);
    Store128(dst + 4 * j, Gather4(src, xpos + j));
  }
  for (; j + 4 <= count; j += 4) Store128(dst + 4 * j, Gather4(src, xpos + j));
  PointRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

void PointCompositeRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  int j = 0;
  for (; j + 4 + kPointAhead <= count; j += 4) {
    PrefetchSource(src, xpos + j + kPointAhead);
    CompositeStore4(Gather4(src, xpos + j), dst + 4 * j);
  }
  for (; j + 4 <= count; j += 4) CompositeStore4(Gather4(src, xpos + j), dst + 4 * j);
  PointCompositeRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

void PointDoubledRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m128i v = Load128(src + 2 * static_cast<std::ptrdiff_t>(j));
    Store128(dst + 4 * static_cast<std::ptrdiff_t>(j), _mm_unpacklo_epi32(v, v));
    Store128(dst + 4 * static_cast<std::ptrdiff_t>(j) + 16, _mm_unpackhi_epi32(v, v));
  }
  PointDoubledRow32_Scalar(src + 2 * static_cast<std::ptrdiff_t>(j), dst + 4 * static_cast<std::ptrdiff_t>(j),
                           count - j);
}

void PointHalvedRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  int j = 0;
  // Four destination pixels read source pixels 2j .. 2j + 7; the last one
  // the row may read is 2 * (count - 1).
  for (; j + 5 <= count; j += 4) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    if ((i & 63) == 0) _mm_prefetch(reinterpret_cast<const char*>(src + i + kRowAhead), _MM_HINT_T0);
    const __m128 a = _mm_castsi128_ps(Load128(src + i)), b = _mm_castsi128_ps(Load128(src + i + 16));
    Store128(dst + 4 * static_cast<std::ptrdiff_t>(j), _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
  }
  PointHalvedRow32_Scalar(src + 8 * static_cast<std::ptrdiff_t>(j), dst + 4 * static_cast<std::ptrdiff_t>(j),
                          count - j);
}

// Streamed rows read a source far larger than the caches and ask for it
// further ahead than the other rows: in A/B runs of the 2:1 row at
// 7680 x 2160 -> 3840 x 2160 on a loaded machine, 8 KB ahead took about a
// sixth less time than 2 KB.
constexpr std::ptrdiff_t kStreamAhead = 8192;

// The span rows with non-temporal stores (see the AVX2 forms): whole
// 16-byte blocks streamed, the pixels around them with plain stores, then
// a fence.
void PointDoubledStreamRows32_SSE2(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* dst2, int count) {
  const auto address = reinterpret_cast<std::uintptr_t>(dst);
  const auto address2 = reinterpret_cast<std::uintptr_t>(dst2);
  if (count < 16 || (address & 3) != 0 || (dst2 && ((address2 - address) & 15) != 0)) {
    PointDoubledRow32_SSE2(src, dst, count);
    if (dst2) PointDoubledRow32_SSE2(src, dst2, count);
    return;
  }
  int j = static_cast<int>((16 - (address & 15)) & 15) / 4;
  PointDoubledRows32_Scalar(src, dst, dst2, j);
  // Eight destination pixels from source pixels k .. k + 5 (k = j >> 1):
  // k k k+1 k+1 | k+2 k+2 k+3 k+3 for even j, k k+1 k+1 k+2 | k+2 k+3 k+3
  // k+4 for odd j; the second half from the load two pixels on.
  const auto blocks = [&](auto pattern) {
    constexpr int kPattern = decltype(pattern)::value;
    const int last = (count - 1) >> 1;
    for (; j + 8 <= count && (j >> 1) + 5 <= last; j += 8) {
      const std::uint8_t* s = src + 4 * static_cast<std::ptrdiff_t>(j >> 1);
      const __m128i lo = _mm_shuffle_epi32(Load128(s), kPattern), hi = _mm_shuffle_epi32(Load128(s + 8), kPattern);
      const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(j);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + at), lo);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + at + 16), hi);
      if (!dst2) continue;
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst2 + at), lo);
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst2 + at + 16), hi);
    }
  };
  if ((j & 1) == 0)
    blocks(std::integral_constant<int, _MM_SHUFFLE(1, 1, 0, 0)>{});
  else
    blocks(std::integral_constant<int, _MM_SHUFFLE(2, 1, 1, 0)>{});
  for (; j < count; ++j) {
    const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(j);
    std::memcpy(dst + at, src + 4 * (j >> 1), 4);
    if (dst2) std::memcpy(dst2 + at, src + 4 * (j >> 1), 4);
  }
  _mm_sfence();
}

void PointHalvedStreamRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const auto address = reinterpret_cast<std::uintptr_t>(dst);
  if (count < 16 || (address & 3) != 0) return PointHalvedRow32_SSE2(src, dst, count);
  int j = static_cast<int>((16 - (address & 15)) & 15) / 4;
  PointHalvedRow32_Scalar(src, dst, j);
  for (; j + 5 <= count; j += 4) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    if ((i & 32) == 0) _mm_prefetch(reinterpret_cast<const char*>(src + i + kStreamAhead), _MM_HINT_T0);  // once a line
    const __m128 a = _mm_castsi128_ps(Load128(src + i)), b = _mm_castsi128_ps(Load128(src + i + 16));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 4 * static_cast<std::ptrdiff_t>(j)),
                     _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
  }
  PointHalvedRow32_Scalar(src + 8 * static_cast<std::ptrdiff_t>(j), dst + 4 * static_cast<std::ptrdiff_t>(j),
                          count - j);
  _mm_sfence();
}

void BilinearCompositeRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                 int fy, const BilinearColumns& c) {
  BilinearCompositeRowOf<Passes>(top, bottom, dst, count, fy, c);
}

void HalvingRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                       const BilinearColumns& c) {
  if (c.keyed)
    return fy == 64 ? HalvingRowT<true, true>(top, bottom, dst, count, fy, c)
                    : HalvingRowT<true, false>(top, bottom, dst, count, fy, c);
  return fy == 64 ? HalvingRowT<false, true>(top, bottom, dst, count, fy, c)
                  : HalvingRowT<false, false>(top, bottom, dst, count, fy, c);
}

bool HalvingCompositeRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                int fy) {
  return fy == 64 ? HalvingCompositeRowT<true>(top, bottom, dst, count, fy)
                  : HalvingCompositeRowT<false>(top, bottom, dst, count, fy);
}

void TransparentBilinearRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& c) {
  TransparentBilinearRowOf<Passes>(top, bottom, dst, count, fy, c);
}

}  // namespace iu::scale
