// AVX2 group kernels: four spans side by side. Lanes 0-3 of an 8-lane
// vector hold pixel k of spans 0-3, lanes 4-7 pixel k + 1; each span's
// position chain is one double lane, advanced by the same additions as the
// scalar loop.
//
// The work goes in chunks of kChunk steps (two pixels of each span) and two
// passes: the first turns positions into pixel indices and fractions and
// prefetches the source under them, the second loads the pixels with plain
// loads (faster here than gathers), filters and stores. Splitting keeps each
// pass's dependency chains short enough for the core to overlap many steps,
// and the first pass runs a chunk ahead of the reads, which the hardware
// prefetcher cannot follow across the source at most angles.
#include <climits>
#include <cstring>
#include <type_traits>

#include "base/simd_avx2.h"
#include "warp/warp_span_p.h"

namespace iu::warp {
namespace {

using namespace avx2;

constexpr int kLanes = 8;

// trunc(ClampPosition(p, max)) for both pixels of every span, as 32-bit
// lanes. min(max, p) keeps NaN (the second operand) and a position below
// -2^31 converts to INT_MIN; both end up at 0 with the integer max, as in
// ClampPosition. Without the clamp, the plain truncation: the same for every
// position in (-1, max + 1).
template <bool kClamp>
inline __m256i Truncate(__m256d p0, __m256d p1, __m256d max) {
  if constexpr (kClamp) p0 = _mm256_min_pd(max, p0), p1 = _mm256_min_pd(max, p1);
  const __m128i a = _mm256_cvttpd_epi32(p0), b = _mm256_cvttpd_epi32(p1);
  const __m256i t = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
  return kClamp ? _mm256_max_epi32(t, _mm256_setzero_si256()) : t;
}

// True when every lane of p lies in (lo, hi) (false for NaN).
inline bool Inside(__m256d p, __m256d lo, __m256d hi) {
  const __m256d in = _mm256_and_pd(_mm256_cmp_pd(p, lo, _CMP_GT_OQ), _mm256_cmp_pd(p, hi, _CMP_LT_OQ));
  return _mm256_movemask_pd(in) == 0xF;
}

// The chains and their checks, for the shared loops (see warp_span_p.h).
struct ChainOps {
  using Chains = __m256d;
  using Bound = __m256d;
  static Chains Load(const double* p) { return _mm256_load_pd(p); }
  static void Store(double* p, Chains c) { _mm256_store_pd(p, c); }
  static bool Inside(Chains p, Bound lo, Bound hi) { return warp::Inside(p, lo, hi); }
};

constexpr int kChunk = 64;

// Prefetches the source lines under two pixels.
inline void Prefetch(const std::uint32_t* pixels, std::int32_t first, std::int32_t last) {
  _mm_prefetch(reinterpret_cast<const char*>(pixels + first), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(pixels + last), _MM_HINT_T0);
}

// Stores an 8-lane result: pixels k and k + 1 of each span side by side.
inline void StorePixels(const SpanGroup& g, std::ptrdiff_t at, __m256i pixels) {
  const __m128i k0 = _mm256_castsi256_si128(pixels), k1 = _mm256_extracti128_si256(pixels, 1);
  const __m128i s01 = _mm_unpacklo_epi32(k0, k1), s23 = _mm_unpackhi_epi32(k0, k1);
  Store64(g.dst[0] + at, s01);
  _mm_storeh_pi(reinterpret_cast<__m64*>(g.dst[1] + at), _mm_castsi128_ps(s01));
  Store64(g.dst[2] + at, s23);
  _mm_storeh_pi(reinterpret_cast<__m64*>(g.dst[3] + at), _mm_castsi128_ps(s23));
}

void NearestSteps(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int common, __m256d* u, __m256d* v,
                  int* steps) {
  const __m256d du = _mm256_set1_pd(g.du), dv = _mm256_set1_pd(g.dv);
  const __m256d maxU = _mm256_set1_pd(s.maxU), maxV = _mm256_set1_pd(s.maxV);
  const __m256i width = _mm256_set1_epi32(static_cast<int>(s.width));
  const __m256d low = _mm256_set1_pd(-1.0);
  const __m256d uHigh = _mm256_set1_pd(s.maxU + 1.0), vHigh = _mm256_set1_pd(s.maxV + 1.0);
  const __m256i pairOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(src);
  std::uint8_t* const d0 = g.dst[0];
  std::uint8_t* const d1 = g.dst[1];
  std::uint8_t* const d2 = g.dst[2];
  std::uint8_t* const d3 = g.dst[3];
  __m256d u0 = *u, v0 = *v;
  int done = 0;
  alignas(32) std::int32_t index[kChunk][kLanes];
  while (common - done >= 2) {
    const int n = (common - done) / 2 < kChunk ? (common - done) / 2 : kChunk;
    PositionsOfChunk<ChainOps>(&u0, &v0, low, uHigh, low, vHigh, [&](auto clamp, __m256d* pu, __m256d* pv) {
      constexpr bool kClamp = decltype(clamp)::value;
      __m256d uu = *pu, vv = *pv;
      for (int j = 0; j < n; ++j) {
        const __m256d u1 = _mm256_add_pd(uu, du), v1 = _mm256_add_pd(vv, dv);
        const __m256i c = Truncate<kClamp>(uu, u1, maxU), r = Truncate<kClamp>(vv, v1, maxV);
        // Each span's two indices side by side, for one load in the second pass.
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(r, width), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(index[j]), _mm256_permutevar8x32_epi32(at, pairOrder));
        Prefetch(pixels, index[j][0], index[j][2]);
        Prefetch(pixels, index[j][4], index[j][6]);
        uu = _mm256_add_pd(u1, du);
        vv = _mm256_add_pd(v1, dv);
      }
      *pu = uu, *pv = vv;
    });
    for (int j = 0; j < n; ++j, done += 2) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(done) * 4;
      auto copy = [&](std::uint8_t* d, int span) {
        std::uint64_t both;
        std::memcpy(&both, index[j] + 2 * span, 8);
        const std::uint64_t two = pixels[static_cast<std::uint32_t>(both)] |
                                  static_cast<std::uint64_t>(pixels[static_cast<std::uint32_t>(both >> 32)]) << 32;
        std::memcpy(d + at, &two, 8);
      };
      copy(d0, 0), copy(d1, 1), copy(d2, 2), copy(d3, 3);
    }
  }
  *u = u0, *v = v0, *steps = done;
}

// (a * (256 - f) + b * f) >> 8 on 16-bit lanes, which equals
// a + ((b - a) * f >> 8) with an arithmetic shift; the sum fits 16 bits.
inline __m256i Lerp16(__m256i a, __m256i b, __m256i f, __m256i inverse) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, inverse), _mm256_mullo_epi16(b, f)), 8);
}

// Two neighbouring pixels at each of the eight indices, arranged so that one
// shuffle splits them into the left pixels and the right pixels of lanes 0-7.
inline void LoadPairs(const std::uint32_t* pixels, const std::int32_t* index, __m256i* left, __m256i* right) {
  auto two = [&](int a, int b) {
    const __m128i low = Load64(pixels + index[a]);
    return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(low), reinterpret_cast<const __m64*>(pixels + index[b])));
  };
  const __m256 y = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(two(0, 1)), two(4, 5), 1));
  const __m256 z = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(two(2, 3)), two(6, 7), 1));
  *left = _mm256_castps_si256(_mm256_shuffle_ps(y, z, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm256_castps_si256(_mm256_shuffle_ps(y, z, _MM_SHUFFLE(3, 1, 3, 1)));
}

template <bool kKeyed>
struct Filter {
  __m256i key1, key2;

  explicit Filter(const SourceShape& s)
      : key1(_mm256_set1_epi32(static_cast<int>(s.key1))), key2(_mm256_set1_epi32(static_cast<int>(s.key2))) {}

  __m256i Transparent(__m256i p) const {
    __m256i t = _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), _mm256_setzero_si256());
    if constexpr (kKeyed) {
      const __m256i colour = _mm256_and_si256(p, _mm256_set1_epi32(0x00FFFFFF));
      t = _mm256_or_si256(t, _mm256_or_si256(_mm256_cmpeq_epi32(colour, key1), _mm256_cmpeq_epi32(colour, key2)));
    }
    return t;
  }

  // TransparentBilinear on eight lanes.
  __m256i operator()(__m256i p00, __m256i p01, __m256i p10, __m256i p11, __m256i fx, __m256i fy) const {
    const __m256i t00 = Transparent(p00), t01 = Transparent(p01), t10 = Transparent(p10), t11 = Transparent(p11);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(t00, t01), _mm256_or_si256(t10, t11));
    if (AnySet(any)) {
      SubstituteTransparent<avx2::Ops>(p00, p01, p10, p11, t00, t01, t10, t11);
    }
    // Blue and red in the even bytes, green and alpha in the odd bytes, each
    // as a 16-bit lane; fractions repeated in both halves of a pixel.
    const __m256i even = _mm256_set1_epi32(0x00FF00FF), w256 = _mm256_set1_epi16(256);
    const __m256i fy16 = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16)), iy16 = _mm256_sub_epi16(w256, fy16);
    const __m256i fx16 = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16)), ix16 = _mm256_sub_epi16(w256, fx16);
    auto filter = [&](__m256i a00, __m256i a01, __m256i a10, __m256i a11) {
      return Lerp16(Lerp16(a00, a10, fy16, iy16), Lerp16(a01, a11, fy16, iy16), fx16, ix16);
    };
    const __m256i lo = filter(_mm256_and_si256(p00, even), _mm256_and_si256(p01, even), _mm256_and_si256(p10, even),
                              _mm256_and_si256(p11, even));
    const __m256i hi = filter(_mm256_srli_epi16(p00, 8), _mm256_srli_epi16(p01, 8), _mm256_srli_epi16(p10, 8),
                              _mm256_srli_epi16(p11, 8));
    return _mm256_or_si256(lo, _mm256_slli_epi16(hi, 8));
  }
};

// Positions scaled by 256 and truncated: the whole part above bit 8, the
// fraction below it, exactly trunc(p) and trunc((p - trunc(p)) * 256) for
// the clamped p (the scaling is exact, and trunc is floor for p >= 0). Needs
// 256 * max < 2^31. Without the clamp, the same for every p in
// (-1/256, max + 1/256).
template <bool kClamp>
inline __m256i Scaled(__m256d p0, __m256d p1, __m256d max) {
  const __m256d k256 = _mm256_set1_pd(256.0);
  return Truncate<kClamp>(_mm256_mul_pd(p0, k256), _mm256_mul_pd(p1, k256), _mm256_mul_pd(max, k256));
}

template <bool kKeyed>
void BilinearSteps(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int common, __m256d* u,
                   __m256d* v, int* steps) {
  const __m256d du = _mm256_set1_pd(g.du), dv = _mm256_set1_pd(g.dv);
  const __m256d maxU = _mm256_set1_pd(s.maxU), maxV = _mm256_set1_pd(s.maxV);
  const __m256i width = _mm256_set1_epi32(static_cast<int>(s.width));
  const __m256i lastColumn = _mm256_set1_epi32(static_cast<int>(s.width - 1));
  const __m256i lastRow = _mm256_set1_epi32(static_cast<int>(s.height - 1));
  const __m256i fraction = _mm256_set1_epi32(255);
  const __m256d low = _mm256_set1_pd(-1.0 / 256);
  const __m256d uHigh = _mm256_set1_pd(s.maxU + 1.0 / 256), vHigh = _mm256_set1_pd(s.maxV + 1.0 / 256);
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(src);
  const Filter<kKeyed> filter(s);
  __m256d u0 = *u, v0 = *v;
  int done = 0;
  // Per step: where the pairs of the upper and lower row start, the
  // fractions, and which lanes are at the last column.
  struct Step {
    std::int32_t top[kLanes], bottom[kLanes];
    __m256i fx, fy, last;
  };
  Step step[kChunk];
  while (common - done >= 2) {
    const int n = (common - done) / 2 < kChunk ? (common - done) / 2 : kChunk;
    PositionsOfChunk<ChainOps>(&u0, &v0, low, uHigh, low, vHigh, [&](auto clamp, __m256d* pu, __m256d* pv) {
      constexpr bool kClamp = decltype(clamp)::value;
      __m256d uu = *pu, vv = *pv;
      for (int j = 0; j < n; ++j) {
        const __m256d u1 = _mm256_add_pd(uu, du), v1 = _mm256_add_pd(vv, dv);
        const __m256i x = Scaled<kClamp>(uu, u1, maxU), y = Scaled<kClamp>(vv, v1, maxV);
        const __m256i c = _mm256_srai_epi32(x, 8), r = _mm256_srai_epi32(y, 8);
        // Pairs start one column early at the last column, so that no read
        // passes the row; there P00 and P01 are both its right pixel. P10 and
        // P11 come from the next row, or from this one at the last row.
        const __m256i last = _mm256_cmpeq_epi32(c, lastColumn);
        const __m256i rowStep = _mm256_and_si256(_mm256_cmpgt_epi32(lastRow, r), width);
        const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(r, width), _mm256_add_epi32(c, last));
        Store256(step[j].top, top);
        Store256(step[j].bottom, _mm256_add_epi32(top, rowStep));
        step[j].fx = _mm256_and_si256(x, fraction);
        step[j].fy = _mm256_and_si256(y, fraction);
        step[j].last = last;
        Prefetch(pixels, step[j].top[0], step[j].top[3]);
        Prefetch(pixels, step[j].bottom[0], step[j].bottom[3]);
        uu = _mm256_add_pd(u1, du);
        vv = _mm256_add_pd(v1, dv);
      }
      *pu = uu, *pv = vv;
    });
    for (int j = 0; j < n; ++j, done += 2) {
      const Step& t = step[j];
      __m256i a0, a1, b0, b1;
      LoadPairs(pixels, t.top, &a0, &a1);
      LoadPairs(pixels, t.bottom, &b0, &b1);
      // P11 is a copy of P01 at the last column (and at the last row, where
      // the lower pair is the upper one).
      const __m256i p00 = Select(t.last, a1, a0), p10 = Select(t.last, b1, b0), p11 = Select(t.last, a1, b1);
      StorePixels(g, static_cast<std::ptrdiff_t>(done) * 4, filter(p00, a1, p10, p11, t.fx, t.fy));
    }
  }
  *u = u0, *v = v0, *steps = done;
}

// The side-by-side steps of the shared group loop: two pixels of each span
// per step.
struct Group : ChainOps {
  template <WarpFilter kFilter>
  static int Steps(const std::uint8_t* src, const SourceShape& s, const SpanGroup& g, int common, __m256d* u,
                   __m256d* v) {
    int done = 0;
    if constexpr (kFilter == WarpFilter::kNearest)
      NearestSteps(src, s, g, common, u, v, &done);
    else
      BilinearSteps<kFilter == WarpFilter::kBilinearKeyed>(src, s, g, common, u, v, &done);
    return done;
  }
};

}  // namespace

void WarpGroupNearest32_AVX2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  WarpGroupOf<Group, WarpFilter::kNearest>(src, shape, group);
}

void WarpGroupBilinear32_AVX2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  WarpGroupOf<Group, WarpFilter::kBilinear>(src, shape, group);
}

void WarpGroupBilinearKeyed32_AVX2(const std::uint8_t* src, const SourceShape& shape, const SpanGroup& group) {
  WarpGroupOf<Group, WarpFilter::kBilinearKeyed>(src, shape, group);
}

}  // namespace iu::warp
