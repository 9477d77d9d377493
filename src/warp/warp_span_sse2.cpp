// SSE2 group kernels: the four spans of a group side by side, one pixel of
// each per step, in four 32-bit lanes; each span's position chain is one
// double lane (two registers of two), advanced by the same additions as the
// scalar loop. Same two-pass chunks as the AVX2 kernels (see README.md),
// with what SSE2 lacks (32-bit multiply, blend, integer max) built from
// what it has.
//
// The 32-bit DLL has eight XMM registers, so each loop is kept small enough
// to fit them. The nearest chains share their loop only with the
// truncations and the index. The filters' chains run alone and store their
// positions, so that nothing spills from the loop that carries them;
// indices and fractions come from the stored positions in a loop without a
// carried chain, and the filter needs only one weight register per
// direction.
#include <climits>
#include <cstring>
#include <type_traits>

#include "base/simd_sse2.h"
#include "warp/warp_filter_sse2_p.h"
#include "warp/warp_span_p.h"

namespace iu::warp {
namespace {

using namespace sse2;
using namespace filter_sse2;

constexpr int kLanes = 4;
constexpr int kChunk = 64;

// Positions of the four spans: spans 0 and 1 in `a`, 2 and 3 in `b`.
struct Position {
  __m128d a, b;
};

inline Position Add(Position p, __m128d d) {
  return {_mm_add_pd(p.a, d), _mm_add_pd(p.b, d)};
}

inline bool Inside(Position p, __m128d lo, __m128d hi) {
  const __m128d a = _mm_and_pd(_mm_cmpgt_pd(p.a, lo), _mm_cmplt_pd(p.a, hi));
  const __m128d b = _mm_and_pd(_mm_cmpgt_pd(p.b, lo), _mm_cmplt_pd(p.b, hi));
  return (_mm_movemask_pd(a) & _mm_movemask_pd(b)) == 3;
}

// The chains and their checks, for the shared loops (see warp_span_p.h).
struct ChainOps {
  using Chains = Position;
  using Bound = __m128d;
  static Chains Load(const double* p) { return {_mm_load_pd(p), _mm_load_pd(p + 2)}; }
  static void Store(double* p, Chains c) { _mm_store_pd(p, c.a), _mm_store_pd(p + 2, c.b); }
  static bool Inside(Chains p, Bound lo, Bound hi) { return warp::Inside(p, lo, hi); }
};

// The positions of one step of the four spans.
struct StepPosition {
  Position u, v;
};

// Advances the chains n steps, storing each step's positions. Returns
// whether every chain starts and ends inside (low, uHigh) x (low, vHigh):
// chains are monotonic, so then every position between is inside too.
inline bool RunChains(Position* u, Position* v, __m128d du, __m128d dv, int n, StepPosition* out, __m128d low,
                      __m128d uHigh, __m128d vHigh) {
  const Position u0 = *u, v0 = *v;
  Position uu = u0, vv = v0;
  for (int j = 0; j < n; ++j) {
    out[j] = {uu, vv};
    uu = Add(uu, du), vv = Add(vv, dv);
  }
  *u = uu, *v = vv;
  return Inside(u0, low, uHigh) && Inside(uu, low, uHigh) && Inside(v0, low, vHigh) && Inside(vv, low, vHigh);
}

// trunc(ClampPosition(p, max)) of the four lanes (see the AVX2 Truncate):
// min(max, p) keeps NaN, which converts to INT_MIN like positions below
// -2^31, and clearing negative lanes takes both to 0. Without the clamp, the
// plain truncation, the same for every position in (-1, max + 1).
template <bool kClamp>
inline __m128i Truncate(__m128d a, __m128d b, __m128d max) {
  if constexpr (kClamp) a = _mm_min_pd(max, a), b = _mm_min_pd(max, b);
  const __m128i t = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
  return kClamp ? _mm_andnot_si128(_mm_srai_epi32(t, 31), t) : t;
}

// r * width + c for lanes of 0 ... 2^31 - 1 whose products fit 31 bits.
// Narrow: r, c and width below 2^15, where one multiply-add of the 16-bit
// pairs (r, c) and (width, 1) gives it; `weights` holds that second pair.
template <bool kNarrow>
inline __m128i Index(__m128i r, __m128i c, __m128i width, __m128i weights) {
  if constexpr (kNarrow) {
    return _mm_madd_epi16(_mm_or_si128(r, _mm_slli_epi32(c, 16)), weights);
  } else {
    const __m128i even = _mm_mul_epu32(r, width), odd = _mm_mul_epu32(_mm_srli_epi64(r, 32), width);
    const __m128i products = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_add_epi32(products, c);
  }
}

// Whether both sides allow the narrow Index.
inline bool Narrow(const SourceShape& s) {
  return s.width < (1 << 15) && s.height < (1 << 15);
}

inline void Prefetch(const std::uint32_t* pixels, std::int32_t first, std::int32_t last) {
  _mm_prefetch(reinterpret_cast<const char*>(pixels + first), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(pixels + last), _MM_HINT_T0);
}

// The indices of a chunk's pixels, with the chains advanced in the same
// loop: four chain registers, two steps and two for the truncations fill
// the 32-bit target's eight.
template <bool kClamp, bool kNarrow>
void NearestIndices(const std::uint32_t* pixels, const SourceShape& s, const SpanGroup& g, int n, Position* u,
                    Position* v, std::int32_t (*index)[kLanes]) {
  const __m128d du = _mm_set1_pd(g.du), dv = _mm_set1_pd(g.dv);
  const __m128d maxU = _mm_set1_pd(s.maxU), maxV = _mm_set1_pd(s.maxV);
  const __m128i width = _mm_set1_epi32(static_cast<int>(s.width));
  const __m128i weights = _mm_set1_epi32(static_cast<int>(s.width) | 1 << 16);
  Position uu = *u, vv = *v;
  for (int j = 0; j < n; ++j) {
    const __m128i r = Truncate<kClamp>(vv.a, vv.b, maxV);
    const __m128i c = Truncate<kClamp>(uu.a, uu.b, maxU);
    _mm_store_si128(reinterpret_cast<__m128i*>(index[j]), Index<kNarrow>(r, c, width, weights));
    Prefetch(pixels, index[j][0], index[j][3]);
    uu = Add(uu, du), vv = Add(vv, dv);
  }
  *u = uu, *v = vv;
}

template <bool kNarrow>
void NearestPositions(const std::uint32_t* pixels, const SourceShape& s, const SpanGroup& g, int n, Position* u,
                      Position* v, std::int32_t (*index)[kLanes]) {
  const Position u0 = *u, v0 = *v;
  NearestIndices<false, kNarrow>(pixels, s, g, n, u, v, index);
  const __m128d low = _mm_set1_pd(-1.0), uHigh = _mm_set1_pd(s.maxU + 1.0), vHigh = _mm_set1_pd(s.maxV + 1.0);
  if (Inside(u0, low, uHigh) && Inside(*u, low, uHigh) && Inside(v0, low, vHigh) && Inside(*v, low, vHigh)) return;
  *u = u0, *v = v0;
  NearestIndices<true, kNarrow>(pixels, s, g, n, u, v, index);
}

void NearestChunk(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int n, Position* u, Position* v,
                  int* steps) {
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(src);
  alignas(16) std::int32_t index[kChunk][kLanes];
  if (Narrow(s))
    NearestPositions<true>(pixels, s, g, n, u, v, index);
  else
    NearestPositions<false>(pixels, s, g, n, u, v, index);
  // Span after span, four steps at a time: one 16-byte store per four
  // pixels, and few enough pointers for the 32-bit target's general
  // registers.
  const std::ptrdiff_t from = *steps;
  for (int i = 0; i < kLanes; ++i) {
    std::uint8_t* const d = g.dst[i] + from * 4;
    const std::int32_t* const at = &index[0][i];
    auto pixel = [&](int j) { return Load32(pixels + at[j * kLanes]); };
    int j = 0;
    for (; j + 4 <= n; j += 4)
      Store128(d + j * 4, _mm_unpacklo_epi64(_mm_unpacklo_epi32(pixel(j), pixel(j + 1)),
                                             _mm_unpacklo_epi32(pixel(j + 2), pixel(j + 3))));
    for (; j < n; ++j) std::memcpy(d + j * 4, pixels + at[j * kLanes], 4);
  }
  *steps += n;
}

// Per step of the filters: where the pairs of the upper and lower row start
// (one column early at the last column), the fractions times 128 in both
// 16-bit halves of each lane, and the last-column lanes.
struct BilinearStep {
  alignas(16) std::int32_t top[kLanes];
  alignas(16) std::int32_t bottom[kLanes];
  __m128i fx, fy, last;
};

// trunc(256 p) & 255, times 128, in both 16-bit halves of its lane.
inline __m128i Weight(__m128i scaled) {
  const __m128i f = _mm_slli_epi32(_mm_and_si128(scaled, _mm_set1_epi32(255)), 7);
  return _mm_or_si128(f, _mm_slli_epi32(f, 16));
}

// The steps of a chunk from its positions (see the AVX2 Scaled for the
// scaled truncation). Returns the union of the last-column masks.
template <bool kClamp, bool kNarrow>
__m128i BilinearIndices(const std::uint32_t* pixels, const SourceShape& s, const StepPosition* pos, int n,
                        BilinearStep* step) {
  const __m128d k256 = _mm_set1_pd(256.0);
  const __m128d maxU = _mm_set1_pd(s.maxU * 256.0), maxV = _mm_set1_pd(s.maxV * 256.0);
  const __m128i width = _mm_set1_epi32(static_cast<int>(s.width));
  const __m128i weights = _mm_set1_epi32(static_cast<int>(s.width) | 1 << 16);
  const __m128i lastColumn = _mm_set1_epi32(static_cast<int>(s.width - 1));
  const __m128i lastRow = _mm_set1_epi32(static_cast<int>(s.height - 1));
  __m128i anyLast = _mm_setzero_si128();
  for (int j = 0; j < n; ++j) {
    const StepPosition& p = pos[j];
    const __m128i x = Truncate<kClamp>(_mm_mul_pd(p.u.a, k256), _mm_mul_pd(p.u.b, k256), maxU);
    const __m128i y = Truncate<kClamp>(_mm_mul_pd(p.v.a, k256), _mm_mul_pd(p.v.b, k256), maxV);
    const __m128i c = _mm_srai_epi32(x, 8), r = _mm_srai_epi32(y, 8);
    const __m128i last = _mm_cmpeq_epi32(c, lastColumn);
    const __m128i rowStep = _mm_and_si128(_mm_cmpgt_epi32(lastRow, r), width);
    const __m128i top = _mm_add_epi32(Index<kNarrow>(r, c, width, weights), last);
    BilinearStep& t = step[j];
    _mm_store_si128(reinterpret_cast<__m128i*>(t.top), top);
    _mm_store_si128(reinterpret_cast<__m128i*>(t.bottom), _mm_add_epi32(top, rowStep));
    t.fx = Weight(x);
    t.fy = Weight(y);
    t.last = last;
    anyLast = _mm_or_si128(anyLast, last);
    Prefetch(pixels, t.bottom[0], t.bottom[3]);
  }
  return anyLast;
}

// Two neighbouring pixels at each of the four indices, split into the left
// pixels and the right pixels of the lanes.
inline void LoadPairs(const std::uint32_t* pixels, const std::int32_t* index, __m128i* left, __m128i* right) {
  auto two = [&](int a, int b) {
    const __m128 low = _mm_castsi128_ps(Load64(pixels + index[a]));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(pixels + index[b]));
  };
  const __m128 y = two(0, 1), z = two(2, 3);
  *left = _mm_castps_si128(_mm_shuffle_ps(y, z, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm_castps_si128(_mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The four filtered pixels of one step. kLast: some lane of the chunk is at
// the last column, where P00 and P01 are both the pair's right pixel, and
// P11 is a copy of P01 (at the last row too, where the lower pair is the
// upper one).
template <bool kKeyed, bool kLast>
inline __m128i BilinearPixels(const std::uint32_t* pixels, const BilinearStep& t, __m128i key1, __m128i key2) {
  __m128i a0, a1, b0, b1;
  LoadPairs(pixels, t.top, &a0, &a1);
  LoadPairs(pixels, t.bottom, &b0, &b1);
  if constexpr (kLast) {
    const __m128i p00 = Select(t.last, a1, a0), p10 = Select(t.last, b1, b0), p11 = Select(t.last, a1, b1);
    return Filter<kKeyed>(p00, a1, p10, p11, t.fx, t.fy, key1, key2);
  } else {
    return Filter<kKeyed>(a0, a1, b0, b1, t.fx, t.fy, key1, key2);
  }
}

// Filters and stores the chunk's steps, two at a time, so that each span
// gets one 8-byte store per two pixels.
template <bool kKeyed, bool kLast>
void BilinearStores(const std::uint32_t* pixels, const SourceShape& s, const SpanGroup& g, const BilinearStep* step,
                    int n, std::ptrdiff_t from) {
  const __m128i key1 = _mm_set1_epi32(static_cast<int>(s.key1)), key2 = _mm_set1_epi32(static_cast<int>(s.key2));
  int j = 0;
  for (; j + 2 <= n; j += 2) {
    const __m128i k0 = BilinearPixels<kKeyed, kLast>(pixels, step[j], key1, key2);
    const __m128i k1 = BilinearPixels<kKeyed, kLast>(pixels, step[j + 1], key1, key2);
    const __m128i s01 = _mm_unpacklo_epi32(k0, k1), s23 = _mm_unpackhi_epi32(k0, k1);
    const std::ptrdiff_t at = (from + j) * 4;
    Store64(g.dst[0] + at, s01);
    _mm_storeh_pi(reinterpret_cast<__m64*>(g.dst[1] + at), _mm_castsi128_ps(s01));
    Store64(g.dst[2] + at, s23);
    _mm_storeh_pi(reinterpret_cast<__m64*>(g.dst[3] + at), _mm_castsi128_ps(s23));
  }
  if (j < n) {
    alignas(16) std::uint32_t out[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), BilinearPixels<kKeyed, kLast>(pixels, step[j], key1, key2));
    const std::ptrdiff_t at = (from + j) * 4;
    for (int i = 0; i < kLanes; ++i) std::memcpy(g.dst[i] + at, &out[i], 4);
  }
}

template <bool kKeyed>
void BilinearChunk(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int n, Position* u, Position* v,
                   int* steps) {
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(src);
  StepPosition pos[kChunk];
  const bool inside = RunChains(u, v, _mm_set1_pd(g.du), _mm_set1_pd(g.dv), n, pos, _mm_set1_pd(-1.0 / 256),
                                _mm_set1_pd(s.maxU + 1.0 / 256), _mm_set1_pd(s.maxV + 1.0 / 256));
  BilinearStep step[kChunk];
  const bool narrow = Narrow(s);
  __m128i last;
  if (inside)
    last = narrow ? BilinearIndices<false, true>(pixels, s, pos, n, step)
                  : BilinearIndices<false, false>(pixels, s, pos, n, step);
  else
    last = narrow ? BilinearIndices<true, true>(pixels, s, pos, n, step)
                  : BilinearIndices<true, false>(pixels, s, pos, n, step);
  if (AnySet(last))
    BilinearStores<kKeyed, true>(pixels, s, g, step, n, *steps);
  else
    BilinearStores<kKeyed, false>(pixels, s, g, step, n, *steps);
  *steps += n;
}

// The side-by-side steps of the shared group loop: chunks of kChunk pixels
// of each span.
struct Group : ChainOps {
  template <WarpFilter kFilter>
  static int Steps(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int common, Position* u,
                   Position* v) {
    int done = 0;
    for (int left = common; left > 0;) {
      const int n = left < kChunk ? left : kChunk;
      if constexpr (kFilter == WarpFilter::kNearest)
        NearestChunk(src, s, g, n, u, v, &done);
      else
        BilinearChunk<kFilter == WarpFilter::kBilinearKeyed>(src, s, g, n, u, v, &done);
      left -= n;
    }
    return done;
  }
};

}  // namespace

void WarpGroupNearest32_SSE2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  WarpGroupOf<Group, WarpFilter::kNearest>(src, shape, group);
}

void WarpGroupBilinear32_SSE2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  WarpGroupOf<Group, WarpFilter::kBilinear>(src, shape, group);
}

void WarpGroupBilinearKeyed32_SSE2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  WarpGroupOf<Group, WarpFilter::kBilinearKeyed>(src, shape, group);
}

}  // namespace iu::warp
