// AVX2 rows of the scaling primitives (see scale_kernels_p.h). Eight pixels
// per step.
//
// 16-bit lane arithmetic (each form proven equal to the scalar step in
// scale_kernels_p.h): vertical steps (a * (256 - f) + b * f) >> 8; blend
// steps ((a << 8) + (b - a) * f) >> 8 (LerpU16); horizontal steps
// a + mulhi(2 * (b - a), f << 7) (StepMulHi). The vertical and horizontal
// passes work on the even bytes (blue, red) and odd bytes (green, alpha) of
// each pixel as 16-bit lanes, which needs no shuffles. Elsewhere unpacking
// to 16 bits works within each 128-bit lane, so a "lo" register holds pixels
// 0-1 and 4-5 and a "hi" register pixels 2-3 and 6-7; every operand is
// unpacked the same way and packing restores the order.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "base/simd_avx2.h"
#include "scale/scale_kernels_p.h"
#include "scale/transparent_bilinear.h"

namespace iu::scale {
namespace {

using namespace avx2;

inline __m256i Lerp16(__m256i a, __m256i b, __m256i wa, __m256i wb) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)), 8);
}
inline __m256i Step16(__m256i a, __m256i b, __m256i f) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f)), 8);
}

// Pixels base[index[0 .. 7]], loaded one by one (faster than a gather
// instruction on several processors).
inline __m256i Pixels8(const std::uint8_t* base, const std::int32_t* index) {
  auto at = [base, index](int k) { return Word(base + 4 * static_cast<std::ptrdiff_t>(index[k])); };
  return _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

// A whole-vector load kept apart from the permute that uses it: a permute
// that reads its table from memory runs at half the rate on some processors.
inline __m256i LoadTable(const std::uint8_t* p) {
  __m256i v = Load256(p);
  KeepInRegister(v);
  return v;
}

// Pixels base[first + offsets[0 .. 7]] (non-decreasing, the last one first +
// span; index holds the same items absolutely): permuted out of one or two
// whole-vector loads from base[first] when span < 16, which must then be
// readable; else loaded one by one.
inline __m256i Window(const std::uint8_t* base, std::int32_t first, std::int32_t span, __m256i offsets,
                      const std::int32_t* index) {
  const std::uint8_t* p = base + 4 * static_cast<std::ptrdiff_t>(first);
  if (span < 8) return _mm256_permutevar8x32_epi32(LoadTable(p), offsets);
  if (span < 16) {
    const __m256i lo = _mm256_permutevar8x32_epi32(LoadTable(p), offsets);
    const __m256i hi = _mm256_permutevar8x32_epi32(LoadTable(p + 32), offsets);
    return _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(offsets, _mm256_set1_epi32(7)));
  }
  return Pixels8(base, index);
}

// src[xpos[0 .. 7]], reading whole vectors only up to src[limit].
inline __m256i Gather8(const std::uint8_t* src, const std::int32_t* xpos, std::int32_t limit) {
  const std::int32_t first = xpos[0], span = xpos[7] - first;
  if (first > limit - (span < 8 ? 7 : 15)) return Pixels8(src, xpos);
  const __m256i offsets = _mm256_sub_epi32(Load256(xpos), _mm256_set1_epi32(first));
  return Window(src, first, span, offsets, xpos);
}

// Point rows ask for the source pixels of the destination pixels this far
// ahead: the hardware prefetchers restart on every source row (and page),
// which leaves a row read from memory waiting on each line otherwise.
constexpr int kPointAhead = 256;
inline void PrefetchSource(const std::uint8_t* src, const std::int32_t* xpos) {
  _mm_prefetch(reinterpret_cast<const char*>(src + 4 * static_cast<std::ptrdiff_t>(xpos[0])), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(src + 4 * static_cast<std::ptrdiff_t>(xpos[7])), _MM_HINT_T0);
}

// Composites eight source pixels (16-bit halves) over eight destination
// pixels: colour d + ((s - d) * a >> 8) with a = (s.alpha + 1) & ~1, alpha 255.
inline __m256i Composite8(__m256i slo, __m256i shi, __m256i d) {
  const __m256i zero = _mm256_setzero_si256(), even = _mm256_set1_epi16(-2), one = _mm256_set1_epi16(1);
  const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  __m256i alo = _mm256_shuffle_epi8(slo, alphas), ahi = _mm256_shuffle_epi8(shi, alphas);
  alo = _mm256_and_si256(_mm256_add_epi16(alo, one), even);
  ahi = _mm256_and_si256(_mm256_add_epi16(ahi, one), even);
  const __m256i rlo = Step16(_mm256_unpacklo_epi8(d, zero), slo, alo);
  const __m256i rhi = Step16(_mm256_unpackhi_epi8(d, zero), shi, ahi);
  return _mm256_or_si256(_mm256_packus_epi16(rlo, rhi), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Composites eight packed source pixels over dst. Blocks whose alphas are all
// 255 (weight 256: the result is s) or all 0 (the colour stays) skip the
// blend; the result is the same.
inline void CompositeStore8(__m256i s, std::uint8_t* dst) {
  const __m256i zero = _mm256_setzero_si256(), alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i a = _mm256_and_si256(s, alpha);
  if (AllSet(_mm256_cmpeq_epi32(a, alpha))) {
    Store256(dst, s);
  } else if (!AnySet(a)) {
    Store256(dst, _mm256_or_si256(Load256(dst), alpha));
  } else {
    Store256(dst, Composite8(_mm256_unpacklo_epi8(s, zero), _mm256_unpackhi_epi8(s, zero), Load256(dst)));
  }
}

// s = l + ((r - l) * f >> 8) per byte of eight pixel pairs, on the even
// bytes (blue, red) and the odd bytes (green, alpha) of each pixel as 16-bit
// lanes, which needs no shuffles. f7 holds f << 7 in both 16-bit halves of
// each pixel.
inline __m256i FilterPairs(__m256i l, __m256i r, __m256i f7) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i le = _mm256_and_si256(l, low), re = _mm256_and_si256(r, low);
  const __m256i lo = _mm256_srli_epi16(l, 8), ro = _mm256_srli_epi16(r, 8);
  const __m256i de = _mm256_sub_epi16(re, le), dOdd = _mm256_sub_epi16(ro, lo);
  const __m256i se = _mm256_add_epi16(le, _mm256_mulhi_epi16(_mm256_add_epi16(de, de), f7));
  const __m256i so = _mm256_add_epi16(lo, _mm256_mulhi_epi16(_mm256_add_epi16(dOdd, dOdd), f7));
  return _mm256_or_si256(se, _mm256_slli_epi16(so, 8));
}

// The same step from the left samples and the deltas of the items (see
// PassForm): mulhi(delta, f << 7) of the even and the odd bytes added to the
// packed left samples as 16-bit lanes, the odd ones moved up a byte. Each
// byte's sum stays in 0 ... 255, so no carry crosses into the next byte.
inline __m256i FilterDeltas(__m256i l, __m256i deltaEven, __m256i deltaOdd, __m256i f7) {
  const __m256i e = _mm256_mulhi_epi16(deltaEven, f7), o = _mm256_mulhi_epi16(deltaOdd, f7);
  return _mm256_add_epi16(_mm256_add_epi16(l, e), _mm256_slli_epi16(o, 8));
}

// The deltas of items 0 .. form.pairs-1, whole vectors at a time (the
// arrays carry slack).
void HorizontalDeltas(const PassForm& form) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  for (std::ptrdiff_t i = 0; i < 4 * static_cast<std::ptrdiff_t>(form.pairs); i += 32) {
    const __m256i l = Load256(form.left + i), r = Load256(form.right + i);
    const __m256i de = _mm256_sub_epi16(_mm256_and_si256(r, low), _mm256_and_si256(l, low));
    const __m256i dOdd = _mm256_sub_epi16(_mm256_srli_epi16(r, 8), _mm256_srli_epi16(l, 8));
    Store256(form.deltaEven + i, _mm256_add_epi16(de, de));
    Store256(form.deltaOdd + i, _mm256_add_epi16(dOdd, dOdd));
  }
}

// Four items from p, in both 128-bit lanes (a byte shuffle then picks any of
// them for any of the eight pixels).
inline __m256i Broadcast4(const std::uint8_t* p) {
  return _mm256_broadcastsi128_si256(Load128(p));
}

// The horizontal pass over `form` for the full blocks of 8 destination
// pixels; store(j, pixels) puts pixels j .. j+7 in place. Returns the number
// of pixels done. The loop is chosen once per row from the widest block:
// blocks of at most four items take their items by byte shuffles, blocks of
// at most eight by one permute per array, wider ones by Window.
template <class Store>
int HorizontalBlocks(int count, const BilinearColumns& c, const PassForm& form, Store store) {
  const int n = count / 8 * 8;
  const std::uint8_t *left = form.left, *right = form.right, *even = form.deltaEven, *odd = form.deltaOdd;
  const std::int32_t *f7 = c.fx7, *items = form.index;  // in locals: stores may alias the form
  const Block8* b = form.blocks;
  if (!b) {
    for (int j = 0; j < n; j += 8) {
      const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(j);
      store(j, FilterPairs(Load256(left + at), Load256(right + at), Load256(f7 + j)));
    }
  } else if (form.shuffles) {
    const std::uint8_t* shuffle = form.shuffles;
    for (int j = 0; j < n; j += 8, ++b, shuffle += 32) {
      const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffle));
      const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(b->base);
      store(j,
            FilterDeltas(_mm256_shuffle_epi8(Broadcast4(left + at), s), _mm256_shuffle_epi8(Broadcast4(even + at), s),
                         _mm256_shuffle_epi8(Broadcast4(odd + at), s), Load256(f7 + j)));
    }
  } else if (form.deltas) {
    const std::int32_t* offsets = form.offsets;
    for (int j = 0; j < n; j += 8, ++b, offsets += 8) {
      const __m256i o = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
      const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(b->base);
      store(j, FilterDeltas(_mm256_permutevar8x32_epi32(LoadTable(left + at), o),
                            _mm256_permutevar8x32_epi32(LoadTable(even + at), o),
                            _mm256_permutevar8x32_epi32(LoadTable(odd + at), o), Load256(f7 + j)));
    }
  } else {
    const std::int32_t* offsets = form.offsets;
    for (int j = 0; j < n; j += 8, ++b, offsets += 8) {
      const __m256i o = _mm256_load_si256(reinterpret_cast<const __m256i*>(offsets));
      const std::int32_t* index = items + j;
      store(j, FilterPairs(Window(left, b->base, b->span, o, index), Window(right, b->base, b->span, o, index),
                           Load256(f7 + j)));
    }
  }
  return n;
}

// Pixels j .. j+7 of the horizontal pass for any j (an overlapping last block).
inline __m256i HorizontalAt(int j, const BilinearColumns& c, const PassForm& form) {
  const __m256i f7 = Load256(c.fx7 + j);
  if (!form.index) {
    const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(j);
    return FilterPairs(Load256(form.left + at), Load256(form.right + at), f7);
  }
  const std::int32_t* x = form.index + j;
  const std::int32_t first = x[0], span = x[7] - first;
  const __m256i o = _mm256_sub_epi32(Load256(x), _mm256_set1_epi32(first));
  if (form.deltas)
    return FilterDeltas(Window(form.left, first, span, o, x), Window(form.deltaEven, first, span, o, x),
                        Window(form.deltaOdd, first, span, o, x), f7);
  return FilterPairs(Window(form.left, first, span, o, x), Window(form.right, first, span, o, x), f7);
}

void HorizontalCopyPass(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
  const int j = HorizontalBlocks(count, c, form, [dst](int at, __m256i v) { Store256(dst + 4 * at, v); });
  if (j < count && count >= 8)
    Store256(dst + 4 * (count - 8), HorizontalAt(count - 8, c, form));  // overlaps; a copy may repeat
  else
    HorizontalCopy32_Scalar(dst, j, count, c, form);
}

void HorizontalCompositePass(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
  const int j = HorizontalBlocks(count, c, form, [dst](int at, __m256i v) { CompositeStore8(v, dst + 4 * at); });
  HorizontalComposite32_Scalar(dst, j, count, c, form);
}

// The horizontal pass of a doubled form (PassForm::doubled), stored or
// composited: from column doubledFrom on, 16 columns from 8 items l and their
// right samples r: l0 m0 l1 m1 ... with m = the floor of (l + r) / 2 per byte,
// which is the filter step at fraction 128. The columns before and after the
// blocks take the scalar pass.
template <bool kComposite>
void DoubledPass(std::uint8_t* dst, int count, const BilinearColumns& c, const PassForm& form) {
  const auto put = [](std::uint8_t* d, __m256i v) {
    if constexpr (kComposite)
      CompositeStore8(v, d);
    else
      Store256(d, v);
  };
  const auto scalar = kComposite ? HorizontalComposite32_Scalar : HorizontalCopy32_Scalar;
  const int from = form.doubledFrom;
  scalar(dst, 0, from, c, form);
  const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(form.index[from]);
  const std::uint8_t *items = form.left + first, *rights = form.right + first;
  const __m256i one = _mm256_set1_epi8(1);
  int j = from;
  for (; j + 16 <= count; j += 16, items += 32, rights += 32) {
    const __m256i l = Load256(items), r = Load256(rights);
    const __m256i m = _mm256_sub_epi8(_mm256_avg_epu8(l, r), _mm256_and_si256(_mm256_xor_si256(l, r), one));
    // unpack keeps lanes: l0 m0 l1 m1 | l4 m4 l5 m5 and l2 m2 l3 m3 | l6 m6 l7 m7.
    const __m256i lo = _mm256_unpacklo_epi32(l, m), hi = _mm256_unpackhi_epi32(l, m);
    put(dst + 4 * static_cast<std::ptrdiff_t>(j), _mm256_permute2x128_si256(lo, hi, 0x20));
    put(dst + 4 * static_cast<std::ptrdiff_t>(j) + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  scalar(dst, j, count, c, form);
}

// Lanes of p whose colour is a key.
inline __m256i KeyLanes(__m256i p, __m256i k1, __m256i k2) {
  const __m256i m = _mm256_and_si256(p, _mm256_set1_epi32(0x00FFFFFF));
  return _mm256_or_si256(_mm256_cmpeq_epi32(m, k1), _mm256_cmpeq_epi32(m, k2));
}

// Lanes of p that are transparent: alpha 0, or with keys a key colour.
template <bool kKeyed>
inline __m256i TransparentLanes(__m256i p, __m256i k1, __m256i k2) {
  const __m256i t = _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), _mm256_setzero_si256());
  return kKeyed ? _mm256_or_si256(t, KeyLanes(p, k1, k2)) : t;
}

// Flags from the bytewise minimum of a row's pixels and its key matches.
inline RowFlags FlagsOf(__m256i minimum, __m256i keys) {
  const __m256i alphas = _mm256_srli_epi32(minimum, 24);
  RowFlags f;
  f.transparent = AnySet(_mm256_cmpeq_epi32(alphas, _mm256_setzero_si256())) || AnySet(keys);
  f.opaque = AllSet(_mm256_cmpeq_epi32(alphas, _mm256_set1_epi32(255)));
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

// a + ((b - a) * f >> 8) per byte of eight pixels, with wa = 256 - f and
// wb = f: the even bytes (blue, red) and the odd bytes (green, alpha) as
// 16-bit lanes, the odd sums' high bytes already in place.
inline __m256i Vertical8(__m256i a, __m256i b, __m256i wa, __m256i wb) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), wa),
                                        _mm256_mullo_epi16(_mm256_and_si256(b, low), wb));
  const __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), wa),
                                       _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), wb));
  return _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_andnot_si256(low, odd));
}

// Bit k set where pixel k of `pixels` has alpha 0 or `keys` lane k is set.
inline std::uint8_t GroupMask(__m256i pixels, __m256i keys) {
  const __m256i t = _mm256_cmpeq_epi32(_mm256_srli_epi32(pixels, 24), _mm256_setzero_si256());
  return static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(t, keys))));
}

// out = top + ((bottom - top) * fy >> 8) per byte over `count` pixels, and
// the flags of the two input rows.
template <bool kKeyed, bool kGroups>
void VerticalPass32(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy,
                    const BilinearColumns& c, RowFlags* topFlags, RowFlags* bottomFlags, const GroupOutput* groups) {
  const __m256i zero = _mm256_setzero_si256(), wa = _mm256_set1_epi16(static_cast<short>(256 - fy));
  const __m256i wb = _mm256_set1_epi16(static_cast<short>(fy));
  const __m256i k1 = _mm256_set1_epi32(static_cast<int>(c.key1)), k2 = _mm256_set1_epi32(static_cast<int>(c.key2));
  __m256i minTop = _mm256_set1_epi8(-1), minBottom = minTop, keysTop = zero, keysBottom = zero;
  unsigned any = 0;  // with the group masks: their union, which stands for both rows' flags
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 32 <= n; i += 32) {
    PrefetchRow(top, i, n);
    PrefetchRow(bottom, i, n);
    const __m256i a = Load256(top + i), b = Load256(bottom + i);
    __m256i keyA = _mm256_setzero_si256(), keyB = keyA;
    if (kKeyed) keyA = KeyLanes(a, k1, k2), keyB = KeyLanes(b, k1, k2);
    if (!kGroups) {
      minTop = _mm256_min_epu8(minTop, a);
      minBottom = _mm256_min_epu8(minBottom, b);
      keysTop = _mm256_or_si256(keysTop, keyA);
      keysBottom = _mm256_or_si256(keysBottom, keyB);
    }
    const __m256i v = Vertical8(a, b, wa, wb);
    Store256(out + i, v);
    if (kGroups) {
      Store256(groups->shifted + i - 4, v);
      groups->mask[i / 32] = GroupMask(_mm256_min_epu8(a, b), _mm256_or_si256(keyA, keyB));
      any |= groups->mask[i / 32];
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
  const __m256i k1 = _mm256_set1_epi32(static_cast<int>(c.key1)), k2 = _mm256_set1_epi32(static_cast<int>(c.key2));
  __m256i minimum = _mm256_set1_epi8(-1), keys = _mm256_setzero_si256();
  unsigned any = 0;  // with the group masks: their union
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 32 <= n; i += 32) {
    PrefetchRow(src, i, n);
    if (kGroups && groups->other && (i & 63) == 0) PrefetchLine(groups->other + i);
    const __m256i a = Load256(src + i);
    const __m256i key = kKeyed ? KeyLanes(a, k1, k2) : _mm256_setzero_si256();
    if (!kGroups) {
      minimum = _mm256_min_epu8(minimum, a);
      keys = _mm256_or_si256(keys, key);
    }
    Store256(out + i, a);
    if (kGroups) {
      Store256(groups->shifted + i - 4, a);
      groups->mask[i / 32] = GroupMask(a, key);
      any |= groups->mask[i / 32];
    }
  }
  RowFlags flags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minimum, keys);
  std::memcpy(out + i, src + i, static_cast<std::size_t>(n - i));
  if (kGroups) std::memcpy(groups->shifted + i - 4, src + i, static_cast<std::size_t>(n - i));
  MergeFlags32_Scalar(src + i, static_cast<int>((n - i) / 4), c, &flags);
  return flags;
}

// The vertical deltas of two rows over the whole vectors of `count` pixels:
// 2 * (bottom - top) of the even bytes (blue, red) and of the odd bytes
// (green, alpha) of each pixel as 16-bit lanes; and the flags of both rows
// over all `count` pixels.
template <bool kKeyed, bool kGroups>
void PairPass32(const std::uint8_t* top, const std::uint8_t* bottom, int count, const BilinearColumns& c,
                std::uint8_t* even, std::uint8_t* odd, RowFlags* topFlags, RowFlags* bottomFlags, std::uint8_t* mask) {
  const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi16(0x00FF);
  const __m256i k1 = _mm256_set1_epi32(static_cast<int>(c.key1)), k2 = _mm256_set1_epi32(static_cast<int>(c.key2));
  __m256i minTop = _mm256_set1_epi8(-1), minBottom = minTop, keysTop = zero, keysBottom = zero;
  unsigned any = 0;  // with the group masks: their union, which stands for both rows' flags
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 32 <= n; i += 32) {
    PrefetchRow(top, i, n);
    PrefetchRow(bottom, i, n);
    const __m256i a = Load256(top + i), b = Load256(bottom + i);
    __m256i keyA = _mm256_setzero_si256(), keyB = keyA;
    if (kKeyed) keyA = KeyLanes(a, k1, k2), keyB = KeyLanes(b, k1, k2);
    if (!kGroups) {
      minTop = _mm256_min_epu8(minTop, a);
      minBottom = _mm256_min_epu8(minBottom, b);
      keysTop = _mm256_or_si256(keysTop, keyA);
      keysBottom = _mm256_or_si256(keysBottom, keyB);
    }
    if (kGroups) {
      mask[i / 32] = GroupMask(_mm256_min_epu8(a, b), _mm256_or_si256(keyA, keyB));
      any |= mask[i / 32];
    }
    const __m256i de = _mm256_sub_epi16(_mm256_and_si256(b, low), _mm256_and_si256(a, low));
    const __m256i dOdd = _mm256_sub_epi16(_mm256_srli_epi16(b, 8), _mm256_srli_epi16(a, 8));
    Store256(even + i, _mm256_add_epi16(de, de));
    Store256(odd + i, _mm256_add_epi16(dOdd, dOdd));
  }
  *topFlags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minTop, keysTop);
  *bottomFlags = kGroups ? RowFlags{any != 0, false} : FlagsOf(minBottom, keysBottom);
  const int rest = static_cast<int>((n - i) / 4);
  MergeFlags32_Scalar(top + i, rest, c, topFlags);
  MergeFlags32_Scalar(bottom + i, rest, c, bottomFlags);
}

// out = top + ((bottom - top) * fy >> 8) per byte over `count` pixels, from
// the vertical deltas of the whole vectors and directly for the rest.
void ApplyPair32(const std::uint8_t* top, const std::uint8_t* bottom, int count, int fy, const std::uint8_t* even,
                 const std::uint8_t* odd, std::uint8_t* out, std::uint8_t* shifted) {
  const __m256i f7 = _mm256_set1_epi16(static_cast<short>(fy << 7));
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = FilterDeltas(Load256(top + i), Load256(even + i), Load256(odd + i), f7);
    Store256(out + i, v);
    if (shifted) Store256(shifted + i - 4, v);
  }
  VerticalPass32_Scalar(top + i, bottom + i, out + i, static_cast<int>((n - i) / 4), fy);
  if (shifted) std::memcpy(shifted + i - 4, out + i, static_cast<std::size_t>(n - i));
}

// The alpha-aware pass of a row: SIMD blocks of 8 items while every
// neighbour is the next column, then the clamped rest. Returns whether a
// block held a transparent sample (in how many).
template <bool kSparse, bool kKeyed>
Transparency QuadPassT(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
  const PassForm& q = c.quads;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k1 = _mm256_set1_epi32(static_cast<int>(c.key1)), k2 = _mm256_set1_epi32(static_cast<int>(c.key2));
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - fy)), wb = _mm256_set1_epi16(static_cast<short>(fy));
  auto transparentLanes = [&](__m256i p) { return TransparentLanes<kKeyed>(p, k1, k2); };
  int seen = 0, blocks = 0;
  auto block = [&](int i) {
    ++blocks;
    __m256i p00, p01, p10, p11;
    if (kSparse) {
      const std::int32_t* x = c.x0 + i;
      __m128i a[8], b[8];
      for (int k = 0; k < 8; ++k) {
        a[k] = Load64(top + 4 * static_cast<std::ptrdiff_t>(x[k]));
        b[k] = Load64(bottom + 4 * static_cast<std::ptrdiff_t>(x[k]));
      }
      // (P00, P01) pairs: items 0-1 | 4-5 and 2-3 | 6-7.
      const __m256 t0 =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(a[0], a[1]), _mm_unpacklo_epi64(a[4], a[5])));
      const __m256 t1 =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(a[2], a[3]), _mm_unpacklo_epi64(a[6], a[7])));
      const __m256 b0 =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(b[0], b[1]), _mm_unpacklo_epi64(b[4], b[5])));
      const __m256 b1 =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(b[2], b[3]), _mm_unpacklo_epi64(b[6], b[7])));
      p00 = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)));
      p01 = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
      p10 = _mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
      p11 = _mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
    } else {
      const std::ptrdiff_t x = 4 * (static_cast<std::ptrdiff_t>(q.firstX) + i);
      p00 = Load256(top + x), p01 = Load256(top + x + 4), p10 = Load256(bottom + x), p11 = Load256(bottom + x + 4);
    }
    const __m256i t00 = transparentLanes(p00), t01 = transparentLanes(p01);
    const __m256i t10 = transparentLanes(p10), t11 = transparentLanes(p11);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(t00, t01), _mm256_or_si256(t10, t11));
    if (AnySet(any)) {
      ++seen;
      SubstituteTransparent<avx2::Ops>(p00, p01, p10, p11, t00, t01, t10, t11);
    }
    const __m256i llo = Lerp16(_mm256_unpacklo_epi8(p00, zero), _mm256_unpacklo_epi8(p10, zero), wa, wb);
    const __m256i lhi = Lerp16(_mm256_unpackhi_epi8(p00, zero), _mm256_unpackhi_epi8(p10, zero), wa, wb);
    const __m256i rlo = Lerp16(_mm256_unpacklo_epi8(p01, zero), _mm256_unpacklo_epi8(p11, zero), wa, wb);
    const __m256i rhi = Lerp16(_mm256_unpackhi_epi8(p01, zero), _mm256_unpackhi_epi8(p11, zero), wa, wb);
    Store256(q.left + 4 * static_cast<std::ptrdiff_t>(i), _mm256_packus_epi16(llo, lhi));
    Store256(q.right + 4 * static_cast<std::ptrdiff_t>(i), _mm256_packus_epi16(rlo, rhi));
  };
  int i = 0;
  for (; i + 8 <= q.simdItems; i += 8) block(i);
  if (i < q.simdItems && q.simdItems >= 8)
    block(q.simdItems - 8);  // overlaps; items repeat
  else
    TransparentPass32_Scalar(top, bottom, i, q.simdItems, fy, c);
  TransparentPass32_Scalar(top, bottom, q.simdItems, q.items, fy, c);
  return seen == 0 ? Transparency::kNone : 2 * seen > blocks ? Transparency::kMost : Transparency::kSome;
}

// The alpha-aware pass of a dense row after its plain pass (see GroupPass
// in scale_kernels_p.h), 8 items per group: the plain pass left every item
// and its right sample, the next item, in place, and a mask of the items
// with a transparent pixel in the rows it read. A group whose taps (its
// items and the next column) are all visible keeps them; any other group is
// filtered again with the substitution.
template <bool kKeyed>
Transparency GroupPassT(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
  const PassForm& q = c.quads;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k1 = _mm256_set1_epi32(static_cast<int>(c.key1)), k2 = _mm256_set1_epi32(static_cast<int>(c.key2));
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - fy)), wb = _mm256_set1_epi16(static_cast<short>(fy));
  auto transparentLanes = [&](__m256i p) { return TransparentLanes<kKeyed>(p, k1, k2); };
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
  // Substitutes items i .. i+7 (their neighbours are the next columns). A
  // row at fraction 0 takes the substituted top samples as they are (the
  // vertical step at fraction 0); the bottom ones still give them colours.
  const bool topOnly = fy == 0;
  std::uint8_t *left = q.left, *right = q.right;
  auto substitute = [&](int i) __attribute__((always_inline)) {
    const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(i);
    __m256i p00 = Load256(t + at), p01 = Load256(t + at + 4), p10 = Load256(b + at), p11 = Load256(b + at + 4);
    SubstituteTransparent<avx2::Ops>(p00, p01, p10, p11, transparentLanes(p00), transparentLanes(p01),
                                     transparentLanes(p10), transparentLanes(p11));
    Store256(left + at, topOnly ? p00 : Vertical8(p00, p10, wa, wb));
    Store256(right + at, topOnly ? p01 : Vertical8(p01, p11, wa, wb));
  };
  // Group g needs the substitution where mask byte g is not 0 or bit 0 of
  // byte g + 1 (the next column) is set; 32 groups are tested at once (bit 0
  // of each byte moved to its top bit), and only the groups found are
  // visited. The mask carries slack for whole-vector loads.
  const std::uint8_t* mask = c.cache->groups;
  const int groups = q.simdItems / 8;
  int substituted = 0;
  for (int g0 = 0; g0 < groups; g0 += 32) {
    const __m256i m = Load256(mask + g0);
    unsigned dirty = (~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m, zero)))) |
                     static_cast<unsigned>(_mm256_movemask_epi8(_mm256_slli_epi16(m, 7))) >> 1;
    if (g0 + 32 < groups) {
      dirty |= (mask[g0 + 32] & 1u) << 31;
    } else {
      // The last group's next column lies in the source rectangle (these
      // items' neighbours are not clamped), past the bytes of this row.
      const int valid = groups - g0;
      const unsigned last = 1u << (valid - 1);
      dirty &= (valid == 32 ? ~0u : (1u << valid) - 1) & ~last;
      if (mask[groups - 1] != 0 || transparentAt(8 * groups)) dirty |= last;
    }
    substituted += std::popcount(dirty);
    for (; dirty != 0; dirty &= dirty - 1) substitute(8 * (g0 + std::countr_zero(dirty)));
  }
  // The rest of the items whose neighbour is the next column: one more
  // group, overlapping (substituting depends only on the source), where one
  // of their taps is transparent; then the clamped items.
  int i = 8 * groups;
  if (i < q.simdItems) {
    // Their taps, columns i .. simdItems, lie in one mask byte where the
    // plain pass wrote a whole vector over them.
    bool any = false;
    if (i + 8 <= (c.plain.items & ~7))
      any = (mask[groups] & ((2u << (q.simdItems - i)) - 1)) != 0;
    else
      for (int k = i; k <= q.simdItems; ++k) any = any || transparentAt(k);
    if (any) {
      if (q.simdItems >= 8)
        substitute(q.simdItems - 8);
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

// Four halved pixels from eight source pixels of each row (16-bit lanes as
// unpacked, see the file comment): the vertical step, then the left and right
// pixel of each pair split apart and filtered as (3 * left + right) >> 2.
inline __m256i Halve4(__m256i a, __m256i b, __m256i wa, __m256i wb) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = Lerp16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), wa, wb);
  const __m256i hi = Lerp16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), wa, wb);
  const __m256i left = _mm256_unpacklo_epi64(lo, hi), right = _mm256_unpackhi_epi64(lo, hi);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(left, _mm256_slli_epi16(left, 1)), right), 2);
}

// QuarterStep vertically (p00 with p10, p01 with p11) and then across, per
// byte, on complemented bytes as pavgb(a, pavgb(a, b)) (see MeanDown).
inline __m256i QuarterTaps8(__m256i p00, __m256i p01, __m256i p10, __m256i p11) {
  const __m256i ones = _mm256_set1_epi8(-1);
  p00 = _mm256_xor_si256(p00, ones), p01 = _mm256_xor_si256(p01, ones);
  p10 = _mm256_xor_si256(p10, ones), p11 = _mm256_xor_si256(p11, ones);
  const __m256i l = _mm256_avg_epu8(p00, _mm256_avg_epu8(p00, p10));
  const __m256i r = _mm256_avg_epu8(p01, _mm256_avg_epu8(p01, p11));
  return _mm256_xor_si256(_mm256_avg_epu8(l, _mm256_avg_epu8(l, r)), ones);
}

// Eight halved pixels by the alpha-aware rule from 16 source pixels of each
// row (a0, a1 top; b0, b1 bottom): each destination pixel's four taps split
// out as P00, P01 (top) and P10, P11 (bottom) of destination pixels
// 0 1 4 5 | 2 3 6 7, the transparent ones substituted, the vertical step,
// then (3 * left + right) >> 2 per byte on the even and odd bytes as 16-bit
// lanes, or both steps in 8-bit lanes at fy 64 (kQuarter). The result is in
// the order Halve4 packs: 0 1 4 5 | 2 3 6 7.
template <bool kKeyed, bool kQuarter>
inline __m256i HalveSubstituted8(__m256i a0, __m256i a1, __m256i b0, __m256i b1, __m256i wa, __m256i wb, __m256i k1,
                                 __m256i k2) {
  auto split = [](__m256i x, __m256i y, bool odd) {
    const __m256 fx = _mm256_castsi256_ps(x), fy = _mm256_castsi256_ps(y);
    return _mm256_castps_si256(odd ? _mm256_shuffle_ps(fx, fy, _MM_SHUFFLE(3, 1, 3, 1))
                                   : _mm256_shuffle_ps(fx, fy, _MM_SHUFFLE(2, 0, 2, 0)));
  };
  __m256i p00 = split(a0, a1, false), p01 = split(a0, a1, true), p10 = split(b0, b1, false), p11 = split(b0, b1, true);
  SubstituteTransparent<avx2::Ops>(p00, p01, p10, p11, TransparentLanes<kKeyed>(p00, k1, k2),
                                   TransparentLanes<kKeyed>(p01, k1, k2), TransparentLanes<kKeyed>(p10, k1, k2),
                                   TransparentLanes<kKeyed>(p11, k1, k2));
  if constexpr (kQuarter) return QuarterTaps8(p00, p01, p10, p11);
  const __m256i l = Vertical8(p00, p10, wa, wb), r = Vertical8(p01, p11, wa, wb);
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i le = _mm256_and_si256(l, low), re = _mm256_and_si256(r, low);
  const __m256i lo = _mm256_srli_epi16(l, 8), ro = _mm256_srli_epi16(r, 8);
  const __m256i se = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(le, _mm256_slli_epi16(le, 1)), re), 2);
  const __m256i so = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_slli_epi16(lo, 1)), ro), 2);
  return _mm256_or_si256(se, _mm256_slli_epi16(so, 8));
}

// Eight halved pixels at fy 64 from 16 source pixels of each row (a0, a1
// top; b0, b1 bottom), in 8-bit lanes: both steps are QuarterStep, which on
// complemented bytes is pavgb(a, pavgb(a, b)); the pixels of each pair are
// split apart between the two steps. The result is in the order Halve4
// packs: 0 1 4 5 | 2 3 6 7.
// HalveQuarter8ComplementOf gives the complement of those pixels (255 - v per
// byte), as the steps leave it.
inline __m256i HalveQuarter8ComplementOf(__m256i a0, __m256i a1, __m256i b0, __m256i b1) {
  const __m256i ones = _mm256_set1_epi8(-1);
  a0 = _mm256_xor_si256(a0, ones), a1 = _mm256_xor_si256(a1, ones);
  b0 = _mm256_xor_si256(b0, ones), b1 = _mm256_xor_si256(b1, ones);
  const __m256 v0 = _mm256_castsi256_ps(_mm256_avg_epu8(a0, _mm256_avg_epu8(a0, b0)));
  const __m256 v1 = _mm256_castsi256_ps(_mm256_avg_epu8(a1, _mm256_avg_epu8(a1, b1)));
  const __m256i l = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i r = _mm256_castps_si256(_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm256_avg_epu8(l, _mm256_avg_epu8(l, r));
}
inline __m256i HalveQuarter8(__m256i a0, __m256i a1, __m256i b0, __m256i b1) {
  return _mm256_xor_si256(HalveQuarter8ComplementOf(a0, a1, b0, b1), _mm256_set1_epi8(-1));
}

// How far ahead the halving rows ask for their source, further than the
// other passes, which read their rows more slowly (8 KB: at 3840 x 2160 ->
// 1920 x 1080 about a third less time than 2 KB in A/B runs of the AVX2 row;
// 16 KB was no better).
constexpr std::ptrdiff_t kHalvingAhead = 8192;
// The prefetch of the halving rows at source byte i of n (once per 64-byte
// line, as each step reads 64 bytes of each row): kHalvingAhead along both rows,
// and near the end on into the next pair of source rows, two rows down (by
// address only: a prefetch never faults), so the next row does not start by
// waiting on memory.
inline void PrefetchHalving(const std::uint8_t* top, const std::uint8_t* bottom, std::ptrdiff_t i, std::ptrdiff_t n) {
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
// green bytes of each pixel packed into 16-bit lanes (a's low, b's high) and
// compared with those of both keys (k1, k2: a key's blue and green in every
// 16-bit lane). It finds every pixel of a key colour and a few more (the
// same blue and green, another red), which the substituting filter, testing
// the whole colour, leaves as they are.
inline __m256i KeyCandidates(__m256i a, __m256i b, __m256i k1, __m256i k2) {
  const __m256i packed = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
  return _mm256_or_si256(_mm256_cmpeq_epi16(packed, k1), _mm256_cmpeq_epi16(packed, k2));
}

// One step of the halving row with the substitution, out of line: it is
// rare on most sources, and inline its registers would cost every row a
// stack frame.
template <bool kKeyed, bool kQuarter>
__attribute__((noinline)) void HalveSubstitutedStep(const std::uint8_t* top, const std::uint8_t* bottom,
                                                    std::uint8_t* dst, int fy, const BilinearColumns& c) {
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - fy)), wb = _mm256_set1_epi16(static_cast<short>(fy));
  const __m256i k1 = _mm256_set1_epi32(static_cast<int>(c.key1)), k2 = _mm256_set1_epi32(static_cast<int>(c.key2));
  const __m256i a0 = Load256(top), a1 = Load256(top + 32);
  const __m256i b0 = Load256(bottom), b1 = Load256(bottom + 32);
  // A local, not an argument: the permute may be a macro, and the template's
  // comma would split its arguments.
  const __m256i halved = HalveSubstituted8<kKeyed, kQuarter>(a0, a1, b0, b1, wa, wb, k1, k2);
  Store256(dst, _mm256_permute4x64_epi64(halved, 0xD8));
}

// The halving row (see HalvingRow32_Scalar), eight destination pixels per
// step: a step whose 32 taps are all visible (alpha not 0, and no key
// candidate) filters them as they are (HalveQuarter8 at fy 64, else
// Halve4), any other substitutes first; the last step overlaps the one
// before where the count is not a multiple of eight (each pixel depends on
// the source alone).
template <bool kKeyed, bool kQuarter>
__attribute__((noinline)) void HalvingRowT(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst,
                                           int count, int fy, const BilinearColumns& c) {
  if (count < 8) {
    HalvingRow32_Scalar(top, bottom, dst, count, fy, c);
    return;
  }
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - fy)), wb = _mm256_set1_epi16(static_cast<short>(fy));
  const __m256i low1 = _mm256_set1_epi16(static_cast<short>(c.key1 & 0xFFFF));
  const __m256i low2 = _mm256_set1_epi16(static_cast<short>(c.key2 & 0xFFFF));
  auto step = [&](int j) __attribute__((always_inline)) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    std::uint8_t* out = dst + 4 * static_cast<std::ptrdiff_t>(j);
    const __m256i a0 = Load256(top + i), a1 = Load256(top + i + 32);
    const __m256i b0 = Load256(bottom + i), b1 = Load256(bottom + i + 32);
    // Bytes of the minimum that are 0; of them only the alphas count.
    const __m256i minimum = _mm256_min_epu8(_mm256_min_epu8(a0, a1), _mm256_min_epu8(b0, b1));
    unsigned transparent =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(minimum, _mm256_setzero_si256()))) & 0x88888888u;
    if (kKeyed)
      transparent |= static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_or_si256(KeyCandidates(a0, a1, low1, low2), KeyCandidates(b0, b1, low1, low2))));
    if (transparent != 0) return HalveSubstitutedStep<kKeyed, kQuarter>(top + i, bottom + i, out, fy, c);
    // Both forms give pixels 0 1 4 5 | 2 3 6 7 (shuffle_ps, packus).
    const __m256i packed =
        kQuarter ? HalveQuarter8(a0, a1, b0, b1) : _mm256_packus_epi16(Halve4(a0, b0, wa, wb), Halve4(a1, b1, wa, wb));
    Store256(out, _mm256_permute4x64_epi64(packed, 0xD8));
  };
  const std::ptrdiff_t n = 8 * static_cast<std::ptrdiff_t>(count);  // source bytes per row
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    PrefetchHalving(top, bottom, 8 * static_cast<std::ptrdiff_t>(j), n);
    step(j);
  }
  if (j < count) step(count - 8);
}

// Composites eight source pixels, given as their complement c (255 - s per
// byte, in order), over dst; the same bytes as CompositeStore8. Pixels all of
// alpha 255 are stored as they are. Otherwise the blend runs in 8-bit lanes:
// with a = (alpha + 1) & ~1, d + ((s - d) * a >> 8) is
// floor((d * f + s * (128 - f)) / 128) with f = 128 - a / 2, which is
// pavgb(255 - alpha, 0). maddubs takes the weights (f, 128 - f) as unsigned
// bytes and d - 128, s - 128 as signed ones (no sum saturates: |sum| <= 2^14),
// the shift by 7 then gives the result - 128, which packs exactly.
inline void CompositeComplementStore8(__m256i c, std::uint8_t* dst) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (!AnySet(_mm256_and_si256(c, alpha))) {
    Store256(dst, _mm256_xor_si256(c, _mm256_set1_epi8(-1)));
    return;
  }
  const __m256i f = _mm256_srli_epi32(_mm256_avg_epu8(c, _mm256_setzero_si256()), 24);
  // (f, 128 - f) as the two bytes of each pixel's low 16 bits.
  const __m256i w = _mm256_sub_epi16(_mm256_set1_epi32(0x8000), _mm256_mullo_epi16(f, _mm256_set1_epi16(255)));
  const __m256i wlo = _mm256_shuffle_epi8(w, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,  //
                                                              0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5));
  const __m256i whi =
      _mm256_shuffle_epi8(w, _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13,  //
                                              8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i d = _mm256_xor_si256(Load256(dst), bias), s = _mm256_xor_si256(c, _mm256_set1_epi8(0x7F));
  const __m256i lo = _mm256_srai_epi16(_mm256_maddubs_epi16(wlo, _mm256_unpacklo_epi8(d, s)), 7);
  const __m256i hi = _mm256_srai_epi16(_mm256_maddubs_epi16(whi, _mm256_unpackhi_epi8(d, s)), 7);
  Store256(dst, _mm256_or_si256(_mm256_xor_si256(_mm256_packs_epi16(lo, hi), bias), alpha));
}

// The composite's halving row: eight filtered pixels per step, blended.
template <bool kQuarter>
bool HalvingCompositeRowT(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy) {
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - fy)), wb = _mm256_set1_epi16(static_cast<short>(fy));
  const std::ptrdiff_t n = 8 * static_cast<std::ptrdiff_t>(count);  // source bytes per row
  // The bytewise OR of the complemented pixels: alphas 0 there where every
  // filtered alpha is 255.
  __m256i any = _mm256_setzero_si256();
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    PrefetchHalving(top, bottom, i, n);
    const __m256i a0 = Load256(top + i), a1 = Load256(top + i + 32);
    const __m256i b0 = Load256(bottom + i), b1 = Load256(bottom + i + 32);
    const __m256i packed = kQuarter
                               ? HalveQuarter8ComplementOf(a0, a1, b0, b1)
                               : _mm256_xor_si256(_mm256_packus_epi16(Halve4(a0, b0, wa, wb), Halve4(a1, b1, wa, wb)),
                                                  _mm256_set1_epi8(-1));
    const __m256i c = _mm256_permute4x64_epi64(packed, 0xD8);
    any = _mm256_or_si256(any, c);
    CompositeComplementStore8(c, dst + 4 * static_cast<std::ptrdiff_t>(j));
  }
  const std::ptrdiff_t done = 8 * static_cast<std::ptrdiff_t>(j);
  const bool rest =
      HalvingCompositeRow32_Scalar(top + done, bottom + done, dst + 4 * static_cast<std::ptrdiff_t>(j), count - j, fy);
  return rest && !AnySet(_mm256_and_si256(any, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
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
    HalvingRow32_AVX2(top, bottom, dst, count, fy, c);
  }
  static bool HalvingComposite(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                               int fy) {
    return HalvingCompositeRow32_AVX2(top, bottom, dst, count, fy);
  }
  static void Deltas(const PassForm& form) {
    if (form.deltas && !form.doubled) HorizontalDeltas(form);
  }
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

void PointRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  if (count <= 0) return;
  const std::int32_t limit = xpos[count - 1];  // the source row is readable up to here
  int j = 0;
  // One block at the start, then blocks from the first 32-byte boundary on
  // (rows start on 4-byte ones), so that no store spans two cache lines; the
  // pixels in between are written twice, with the same values.
  const int misaligned = static_cast<int>(reinterpret_cast<std::uintptr_t>(dst) & 31);
  if (count >= 16 && misaligned != 0) {
    Store256(dst, Gather8(src, xpos, limit));
    j = (32 - misaligned) / 4;
  }
  for (; j + 8 + kPointAhead <= count; j += 8) {
    PrefetchSource(src, xpos + j + kPointAhead);
    Store256(dst + 4 * j, Gather8(src, xpos + j, limit));
  }
  for (; j + 8 <= count; j += 8) Store256(dst + 4 * j, Gather8(src, xpos + j, limit));
  if (j < count && count >= 8)
    Store256(dst + 4 * (count - 8), Gather8(src, xpos + count - 8, limit));  // overlaps; a copy may repeat
  else
    PointRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

void PointCompositeRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  if (count <= 0) return;
  const std::int32_t limit = xpos[count - 1];
  int j = 0;
  for (; j + 8 + kPointAhead <= count; j += 8) {
    PrefetchSource(src, xpos + j + kPointAhead);
    CompositeStore8(Gather8(src, xpos + j, limit), dst + 4 * j);
  }
  for (; j + 8 <= count; j += 8) CompositeStore8(Gather8(src, xpos + j, limit), dst + 4 * j);
  PointCompositeRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

// Eight destination pixels of a doubled row from source pixels s[0 .. 3]:
// 0 0 1 1 2 2 3 3.
inline __m256i Doubled8(const std::uint8_t* s) {
  const __m256i pattern = _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7,  //
                                           8, 9, 10, 11, 8, 9, 10, 11, 12, 13, 14, 15, 12, 13, 14, 15);
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(Load128(s)), pattern);
}

// Each source pixel twice. After a first block the stores move to a 32-byte
// boundary (rows start on 4-byte ones), which may put the blocks on an odd
// destination pixel: a block then takes source pixels 0 1 1 2 | 2 3 3 4
// from its first one instead of 0 0 1 1 | 2 2 3 3. Both read the block's
// four pixels from its first one into the low half and those from two on
// into the high half, so one byte shuffle per block serves either phase.
// Pixels written twice get the same values both times.
void PointDoubledRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  if (count < 16) return PointDoubledRow32_Scalar(src, dst, count);
  Store256(dst, Doubled8(src));
  int j = static_cast<int>((32 - (reinterpret_cast<std::uintptr_t>(dst) & 31)) & 31) / 4;
  const __m256i pattern = (j & 1) == 0 ? _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7,  //
                                                          0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7)
                                       : _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11,  //
                                                          0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11);
  // The block at j reads source pixels k .. k + 5 (k = j >> 1); the row may
  // read up to (count - 1) >> 1.
  const int last = (count - 1) >> 1;
  for (; (j >> 1) + 5 <= last; j += 8) {
    const std::uint8_t* s = src + 4 * static_cast<std::ptrdiff_t>(j >> 1);
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(s)), Load128(s + 8), 1);
    Store256(dst + 4 * static_cast<std::ptrdiff_t>(j), _mm256_shuffle_epi8(v, pattern));
  }
  // The end: a block on the last even pixel that leaves at most one after
  // it; the loop stops at most two pixels before that block.
  const int end = (count - 8) & ~1;
  for (; j < end; ++j) std::memcpy(dst + 4 * static_cast<std::ptrdiff_t>(j), src + 4 * (j >> 1), 4);
  Store256(dst + 4 * static_cast<std::ptrdiff_t>(end), Doubled8(src + 4 * static_cast<std::ptrdiff_t>(end >> 1)));
  if (end + 8 < count) std::memcpy(dst + 4 * static_cast<std::ptrdiff_t>(count - 1), src + 4 * last, 4);
}

// Every other source pixel, with the stores on 32-byte boundaries after a
// first block; pixels written twice get the same values both times.
void PointHalvedRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  if (count < 16) return PointHalvedRow32_Scalar(src, dst, count);
  // Eight destination pixels from source pixels 2j .. 2j + 15; the last one
  // the row may read is 2 * (count - 1), so the end block takes its odd
  // half from one pixel earlier.
  const auto block = [src, dst](int j, int back) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    const __m256 a = _mm256_castsi256_ps(Load256(src + i)), b = _mm256_castsi256_ps(Load256(src + i + 32 - 4 * back));
    // shuffle_ps keeps lanes: pixels 0 2 8 10 | 4 6 12 14.
    const __m256i even = _mm256_castps_si256(back == 0 ? _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))
                                                       : _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 2, 0)));
    Store256(dst + 4 * static_cast<std::ptrdiff_t>(j), _mm256_permute4x64_epi64(even, 0xD8));
  };
  block(0, 0);
  int j = static_cast<int>((32 - (reinterpret_cast<std::uintptr_t>(dst) & 31)) & 31) / 4;
  for (; j + 9 <= count; j += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 8 * static_cast<std::ptrdiff_t>(j) + kRowAhead), _MM_HINT_T0);
    block(j, 0);
  }
  block(count - 8, 1);
}

// Streamed rows read a source far larger than the caches and ask for it
// further ahead than the other rows: in A/B runs of the 2:1 row at
// 7680 x 2160 -> 3840 x 2160 on a loaded machine, 8 KB ahead took about a
// sixth less time than 2 KB.
constexpr std::ptrdiff_t kStreamAhead = 8192;

// The span rows with non-temporal stores, for destinations far larger than
// the caches (a normal store first reads its line from memory): the doubled
// row into one or two destination rows at once, the halved row. Only whole
// 32-byte blocks are streamed; the pixels before the first and after the
// last take plain stores. The rows end with a fence.
void PointDoubledStreamRows32_AVX2(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* dst2, int count) {
  const auto address = reinterpret_cast<std::uintptr_t>(dst);
  const auto address2 = reinterpret_cast<std::uintptr_t>(dst2);
  if (count < 32 || (address & 3) != 0 || (dst2 && ((address2 - address) & 31) != 0)) {
    PointDoubledRow32_AVX2(src, dst, count);
    if (dst2) PointDoubledRow32_AVX2(src, dst2, count);
    return;
  }
  int j = static_cast<int>((32 - (address & 31)) & 31) / 4;
  PointDoubledRows32_Scalar(src, dst, dst2, j);
  // As in the plain row: the block at j reads source pixels k .. k + 5
  // (k = j >> 1), both halves by one pattern for the phase of j.
  const __m256i pattern = (j & 1) == 0 ? _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7,  //
                                                          0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7)
                                       : _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11,  //
                                                          0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9, 10, 11);
  const int last = (count - 1) >> 1;
  const auto blocks = [&](auto both) {
    for (; j + 8 <= count && (j >> 1) + 5 <= last; j += 8) {
      const std::uint8_t* s = src + 4 * static_cast<std::ptrdiff_t>(j >> 1);
      const __m256i v =
          _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(Load128(s)), Load128(s + 8), 1), pattern);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + 4 * static_cast<std::ptrdiff_t>(j)), v);
      if constexpr (decltype(both)::value)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst2 + 4 * static_cast<std::ptrdiff_t>(j)), v);
    }
  };
  if (dst2)
    blocks(std::true_type{});
  else
    blocks(std::false_type{});
  for (; j < count; ++j) {
    const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(j);
    std::memcpy(dst + at, src + 4 * (j >> 1), 4);
    if (dst2) std::memcpy(dst2 + at, src + 4 * (j >> 1), 4);
  }
  _mm_sfence();
}

void PointHalvedStreamRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  const auto address = reinterpret_cast<std::uintptr_t>(dst);
  if (count < 32 || (address & 3) != 0) return PointHalvedRow32_AVX2(src, dst, count);
  int j = static_cast<int>((32 - (address & 31)) & 31) / 4;
  PointHalvedRow32_Scalar(src, dst, j);
  // The block at j reads source pixels 2j .. 2j + 15; the row may read up to
  // 2 * (count - 1).
  for (; j + 9 <= count; j += 8) {
    const std::ptrdiff_t i = 8 * static_cast<std::ptrdiff_t>(j);
    _mm_prefetch(reinterpret_cast<const char*>(src + i + kStreamAhead), _MM_HINT_T0);
    const __m256 a = _mm256_castsi256_ps(Load256(src + i)), b = _mm256_castsi256_ps(Load256(src + i + 32));
    const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + 4 * static_cast<std::ptrdiff_t>(j)),
                        _mm256_permute4x64_epi64(even, 0xD8));
  }
  PointHalvedRow32_Scalar(src + 8 * static_cast<std::ptrdiff_t>(j), dst + 4 * static_cast<std::ptrdiff_t>(j),
                          count - j);
  _mm_sfence();
}

void BilinearCompositeRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                 int fy, const BilinearColumns& c) {
  BilinearCompositeRowOf<Passes>(top, bottom, dst, count, fy, c);
}

void HalvingRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                       const BilinearColumns& c) {
  if (c.keyed)
    return fy == 64 ? HalvingRowT<true, true>(top, bottom, dst, count, fy, c)
                    : HalvingRowT<true, false>(top, bottom, dst, count, fy, c);
  return fy == 64 ? HalvingRowT<false, true>(top, bottom, dst, count, fy, c)
                  : HalvingRowT<false, false>(top, bottom, dst, count, fy, c);
}

bool HalvingCompositeRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                int fy) {
  return fy == 64 ? HalvingCompositeRowT<true>(top, bottom, dst, count, fy)
                  : HalvingCompositeRowT<false>(top, bottom, dst, count, fy);
}

void TransparentBilinearRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& c) {
  TransparentBilinearRowOf<Passes>(top, bottom, dst, count, fy, c);
}

}  // namespace iu::scale
