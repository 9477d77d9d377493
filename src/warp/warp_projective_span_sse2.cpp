// SSE2 cells of the perspective span kernels: division by 1/w,
// multiplications, clamp and truncations of two pixels per instruction; and
// the bilinear filter of the cells' samples, four pixels at a time.
#include <emmintrin.h>

#include <cstring>

#include "warp/warp_filter_sse2_p.h"
#include "warp/warp_projective_span_p.h"

namespace iu::warp {
namespace {

constexpr int kLanes = 2;

// ClampPosition of two lanes: min(max, p) keeps NaN, and max(x, 0) turns NaN
// and negative values into 0.
inline __m128d Clamp(__m128d p, __m128d max) {
  return _mm_max_pd(_mm_min_pd(max, p), _mm_setzero_pd());
}

// The four samples of lanes j ... j + 3 as LoadQuad reads them, each
// sample as a vector of the four lanes' words; lanes from `count` on (past
// the chunk, whose cells may not be computed) read cell (0, 0).
struct Quads {
  __m128i p00, p01, p10, p11;
};

inline Quads LoadQuads(const std::uint8_t* src, const SourceShape& s, const PerspectiveCells& cells, int j, int count) {
  alignas(16) std::uint32_t q[4][4];
  for (int i = 0; i < 4; ++i) {
    const bool inside = j + i < count;
    const std::int32_t c = inside ? cells.c[j + i] : 0, r = inside ? cells.r[j + i] : 0;
    const std::uint8_t* p = src + static_cast<std::ptrdiff_t>(r) * s.stride + static_cast<std::ptrdiff_t>(c) * 4;
    const bool lastColumn = c >= s.width - 1, lastRow = r >= s.height - 1;
    std::memcpy(&q[0][i], p, 4);
    if (lastColumn)
      q[1][i] = q[0][i];
    else
      std::memcpy(&q[1][i], p + 4, 4);
    if (lastRow)
      q[2][i] = q[0][i];
    else
      std::memcpy(&q[2][i], p + s.stride, 4);
    if (lastColumn || lastRow)
      q[3][i] = q[1][i];
    else
      std::memcpy(&q[3][i], p + s.stride + 4, 4);
  }
  const auto* v = reinterpret_cast<const __m128i*>(q);
  return {_mm_load_si128(v), _mm_load_si128(v + 1), _mm_load_si128(v + 2), _mm_load_si128(v + 3)};
}

// 128 f in both 16-bit halves of each lane, the filter's weight form.
inline __m128i Weights(const std::int32_t* f) {
  const __m128i w = _mm_slli_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(f)), 7);
  return _mm_or_si128(w, _mm_slli_epi32(w, 16));
}

template <bool kKeyed>
void FilterCells(const std::uint8_t* src, const SourceShape& s, const PerspectiveCells& cells, int count,
                 std::uint8_t* dst) {
  const __m128i key1 = _mm_set1_epi32(static_cast<int>(s.key1)), key2 = _mm_set1_epi32(static_cast<int>(s.key2));
  for (int j = 0; j < count; j += 4) {
    const Quads q = LoadQuads(src, s, cells, j, count);
    const __m128i fx = Weights(cells.fx + j), fy = Weights(cells.fy + j);
    const __m128i pixels = filter_sse2::Filter<kKeyed>(q.p00, q.p01, q.p10, q.p11, fx, fy, key1, key2);
    if (j + 4 <= count) {
      sse2::Store128(dst + static_cast<std::ptrdiff_t>(j) * 4, pixels);
    } else {
      alignas(16) std::uint8_t out[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(out), pixels);
      std::memcpy(dst + static_cast<std::ptrdiff_t>(j) * 4, out, static_cast<std::size_t>(count - j) * 4);
    }
  }
}

}  // namespace

void PerspectiveFilterBilinear_SSE2(const std::uint8_t* src, const SourceShape& shape, const PerspectiveCells& cells,
                                    int count, std::uint8_t* dst) {
  FilterCells<false>(src, shape, cells, count, dst);
}

void PerspectiveFilterBilinearKeyed_SSE2(const std::uint8_t* src, const SourceShape& shape,
                                         const PerspectiveCells& cells, int count, std::uint8_t* dst) {
  FilterCells<true>(src, shape, cells, count, dst);
}

void PerspectiveCells_SSE2(const PerspectiveChain& chain, int count, const SourceShape& s, PerspectiveCells* cells) {
  const __m128d one = _mm_set1_pd(1.0), k256 = _mm_set1_pd(256.0);
  const __m128d maxU = _mm_set1_pd(s.maxU), maxV = _mm_set1_pd(s.maxV);
  for (int j = 0; j < count; j += kLanes) {
    const __m128d z = _mm_div_pd(one, _mm_loadu_pd(chain.q + j));
    const __m128d u = Clamp(_mm_mul_pd(z, _mm_loadu_pd(chain.uq + j)), maxU);
    const __m128d v = Clamp(_mm_mul_pd(z, _mm_loadu_pd(chain.vq + j)), maxV);
    const __m128i c = _mm_cvttpd_epi32(u), r = _mm_cvttpd_epi32(v);
    const __m128i fx = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(u, _mm_cvtepi32_pd(c)), k256));
    const __m128i fy = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(v, _mm_cvtepi32_pd(r)), k256));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->c + j), c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->r + j), r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->fx + j), fx);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells->fy + j), fy);
  }
}

}  // namespace iu::warp
