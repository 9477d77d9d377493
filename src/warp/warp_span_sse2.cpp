// SSE2 group kernels: the four spans of a group side by side, one pixel of
// each per step, in four 32-bit lanes; each span's position chain is one
// double lane (two registers of two), advanced by the same additions as the
// scalar loop. Same two-pass chunks as the AVX2 kernels (see README.md),
// with what SSE2 lacks (32-bit multiply, blend, integer max) built from
// what it has.
#include <climits>
#include <cstring>
#include <type_traits>

#include "base/simd_sse2.h"
#include "warp/warp_span_p.h"

namespace iu::warp {
namespace {

using namespace sse2;

constexpr int kLanes = 4;
constexpr int kChunk = 64;

// Positions of the four spans: spans 0 and 1 in `a`, 2 and 3 in `b`.
struct Position {
  __m128d a, b;
};

inline Position Add(Position p, __m128d d) {
  return {_mm_add_pd(p.a, d), _mm_add_pd(p.b, d)};
}

// trunc(ClampPosition(p, max)) of the four lanes (see the AVX2 Truncate):
// min(max, p) keeps NaN, which converts to INT_MIN like positions below
// -2^31, and clearing negative lanes takes both to 0. Without the clamp, the
// plain truncation, the same for every position in (-1, max + 1).
template <bool kClamp>
inline __m128i Truncate(Position p, __m128d max) {
  if constexpr (kClamp) p.a = _mm_min_pd(max, p.a), p.b = _mm_min_pd(max, p.b);
  const __m128i t = _mm_unpacklo_epi64(_mm_cvttpd_epi32(p.a), _mm_cvttpd_epi32(p.b));
  return kClamp ? _mm_andnot_si128(_mm_srai_epi32(t, 31), t) : t;
}

// Positions scaled by 256 and truncated (see the AVX2 Scaled).
template <bool kClamp>
inline __m128i Scaled(Position p, __m128d max) {
  const __m128d k256 = _mm_set1_pd(256.0);
  return Truncate<kClamp>({_mm_mul_pd(p.a, k256), _mm_mul_pd(p.b, k256)}, _mm_mul_pd(max, k256));
}

// r * width + c for 32-bit lanes whose products fit 31 bits.
inline __m128i Index(__m128i r, __m128i width, __m128i c) {
  const __m128i even = _mm_mul_epu32(r, width), odd = _mm_mul_epu32(_mm_srli_epi64(r, 32), width);
  const __m128i products = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  return _mm_add_epi32(products, c);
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

inline void Prefetch(const std::uint32_t* pixels, std::int32_t first, std::int32_t last) {
  _mm_prefetch(reinterpret_cast<const char*>(pixels + first), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(pixels + last), _MM_HINT_T0);
}

void NearestChunk(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int n, Position* u, Position* v,
                  int* steps) {
  const __m128d du = _mm_set1_pd(g.du), dv = _mm_set1_pd(g.dv);
  const __m128d maxU = _mm_set1_pd(s.maxU), maxV = _mm_set1_pd(s.maxV);
  const __m128i width = _mm_set1_epi32(static_cast<int>(s.width));
  const __m128d low = _mm_set1_pd(-1.0);
  const __m128d uHigh = _mm_set1_pd(s.maxU + 1.0), vHigh = _mm_set1_pd(s.maxV + 1.0);
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(src);
  alignas(16) std::int32_t index[kChunk][kLanes];
  PositionsOfChunk<ChainOps>(u, v, low, uHigh, low, vHigh, [&](auto clamp, Position* pu, Position* pv) {
    constexpr bool kClamp = decltype(clamp)::value;
    Position uu = *pu, vv = *pv;
    for (int j = 0; j < n; ++j) {
      _mm_store_si128(reinterpret_cast<__m128i*>(index[j]),
                      Index(Truncate<kClamp>(vv, maxV), width, Truncate<kClamp>(uu, maxU)));
      Prefetch(pixels, index[j][0], index[j][3]);
      uu = Add(uu, du), vv = Add(vv, dv);
    }
    *pu = uu, *pv = vv;
  });
  const std::ptrdiff_t from = *steps;
  for (int j = 0; j < n; ++j) {
    const std::ptrdiff_t at = (from + j) * 4;
    for (int i = 0; i < kLanes; ++i) std::memcpy(g.dst[i] + at, pixels + index[j][i], 4);
  }
  *steps += n;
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

// (a * (256 - f) + b * f) >> 8 on 16-bit lanes (see the AVX2 Lerp16).
inline __m128i Lerp16(__m128i a, __m128i b, __m128i f, __m128i inverse) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, inverse), _mm_mullo_epi16(b, f)), 8);
}

// TransparentBilinear on four lanes, as the AVX2 Filter.
template <bool kKeyed>
inline __m128i Filter(__m128i p00, __m128i p01, __m128i p10, __m128i p11, __m128i fx, __m128i fy, __m128i key1,
                      __m128i key2) {
  auto transparent = [&](__m128i p) {
    __m128i t = _mm_cmpeq_epi32(_mm_srli_epi32(p, 24), _mm_setzero_si128());
    if constexpr (kKeyed) {
      const __m128i colour = _mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF));
      t = _mm_or_si128(t, _mm_or_si128(_mm_cmpeq_epi32(colour, key1), _mm_cmpeq_epi32(colour, key2)));
    }
    return t;
  };
  const __m128i t00 = transparent(p00), t01 = transparent(p01), t10 = transparent(p10), t11 = transparent(p11);
  const __m128i any = _mm_or_si128(_mm_or_si128(t00, t01), _mm_or_si128(t10, t11));
  if (AnySet(any)) {
    SubstituteTransparent<sse2::Ops>(p00, p01, p10, p11, t00, t01, t10, t11);
  }
  const __m128i even = _mm_set1_epi32(0x00FF00FF), w256 = _mm_set1_epi16(256);
  const __m128i fy16 = _mm_or_si128(fy, _mm_slli_epi32(fy, 16)), iy16 = _mm_sub_epi16(w256, fy16);
  const __m128i fx16 = _mm_or_si128(fx, _mm_slli_epi32(fx, 16)), ix16 = _mm_sub_epi16(w256, fx16);
  auto filter = [&](__m128i a00, __m128i a01, __m128i a10, __m128i a11) {
    return Lerp16(Lerp16(a00, a10, fy16, iy16), Lerp16(a01, a11, fy16, iy16), fx16, ix16);
  };
  const __m128i lo =
      filter(_mm_and_si128(p00, even), _mm_and_si128(p01, even), _mm_and_si128(p10, even), _mm_and_si128(p11, even));
  const __m128i hi =
      filter(_mm_srli_epi16(p00, 8), _mm_srli_epi16(p01, 8), _mm_srli_epi16(p10, 8), _mm_srli_epi16(p11, 8));
  return _mm_or_si128(lo, _mm_slli_epi16(hi, 8));
}

template <bool kKeyed>
void BilinearChunk(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int n, Position* u, Position* v,
                   int* steps) {
  const __m128d du = _mm_set1_pd(g.du), dv = _mm_set1_pd(g.dv);
  const __m128d maxU = _mm_set1_pd(s.maxU), maxV = _mm_set1_pd(s.maxV);
  const __m128i width = _mm_set1_epi32(static_cast<int>(s.width));
  const __m128i lastColumn = _mm_set1_epi32(static_cast<int>(s.width - 1));
  const __m128i lastRow = _mm_set1_epi32(static_cast<int>(s.height - 1));
  const __m128i fraction = _mm_set1_epi32(255);
  const __m128d low = _mm_set1_pd(-1.0 / 256);
  const __m128d uHigh = _mm_set1_pd(s.maxU + 1.0 / 256), vHigh = _mm_set1_pd(s.maxV + 1.0 / 256);
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(src);
  // Per step: where the pairs of the upper and lower row start (one column
  // early at the last column), the fractions, and the last-column lanes.
  struct Step {
    alignas(16) std::int32_t top[kLanes];
    alignas(16) std::int32_t bottom[kLanes];
    __m128i fx, fy, last;
  };
  Step step[kChunk];
  PositionsOfChunk<ChainOps>(u, v, low, uHigh, low, vHigh, [&](auto clamp, Position* pu, Position* pv) {
    constexpr bool kClamp = decltype(clamp)::value;
    Position uu = *pu, vv = *pv;
    for (int j = 0; j < n; ++j) {
      const __m128i x = Scaled<kClamp>(uu, maxU), y = Scaled<kClamp>(vv, maxV);
      const __m128i c = _mm_srai_epi32(x, 8), r = _mm_srai_epi32(y, 8);
      const __m128i last = _mm_cmpeq_epi32(c, lastColumn);
      const __m128i rowStep = _mm_and_si128(_mm_cmpgt_epi32(lastRow, r), width);
      const __m128i top = Index(r, width, _mm_add_epi32(c, last));
      _mm_store_si128(reinterpret_cast<__m128i*>(step[j].top), top);
      _mm_store_si128(reinterpret_cast<__m128i*>(step[j].bottom), _mm_add_epi32(top, rowStep));
      step[j].fx = _mm_and_si128(x, fraction);
      step[j].fy = _mm_and_si128(y, fraction);
      step[j].last = last;
      Prefetch(pixels, step[j].bottom[0], step[j].bottom[3]);
      uu = Add(uu, du), vv = Add(vv, dv);
    }
    *pu = uu, *pv = vv;
  });
  const __m128i key1 = _mm_set1_epi32(static_cast<int>(s.key1)), key2 = _mm_set1_epi32(static_cast<int>(s.key2));
  const std::ptrdiff_t from = *steps;
  for (int j = 0; j < n; ++j) {
    const Step& t = step[j];
    __m128i a0, a1, b0, b1;
    LoadPairs(pixels, t.top, &a0, &a1);
    LoadPairs(pixels, t.bottom, &b0, &b1);
    // P11 is a copy of P01 at the last column (and at the last row, where
    // the lower pair is the upper one).
    const __m128i p00 = Select(t.last, a1, a0), p10 = Select(t.last, b1, b0), p11 = Select(t.last, a1, b1);
    alignas(16) std::uint32_t out[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), Filter<kKeyed>(p00, a1, p10, p11, t.fx, t.fy, key1, key2));
    const std::ptrdiff_t at = (from + j) * 4;
    for (int i = 0; i < kLanes; ++i) std::memcpy(g.dst[i] + at, &out[i], 4);
  }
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
