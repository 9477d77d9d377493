// SSE2 rows of the scaling primitives (see scale_kernels_p.h). Four pixels
// per step; leftovers go to the scalar pass helpers.
//
// Filter and blend steps run in unsigned 16-bit lanes as
// (a * (256 - f) + b * f) >> 8, which equals a + ((b - a) * f >> 8) with an
// arithmetic shift for a, b in 0 ... 255 and f in 0 ... 256, and never
// exceeds 255 * 256.
#include <emmintrin.h>

#include <cstring>

#include "scale/scale_kernels_p.h"

namespace iu::scale {
namespace {

inline int LoadInt(const std::uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}

inline __m128i Lerp16(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8);
}

// Four pixels at src[xpos[0 .. 3]].
inline __m128i Gather4(const std::uint8_t* src, const std::int32_t* xpos) {
  const __m128i p0 = _mm_cvtsi32_si128(LoadInt(src + 4 * static_cast<std::ptrdiff_t>(xpos[0])));
  const __m128i p1 = _mm_cvtsi32_si128(LoadInt(src + 4 * static_cast<std::ptrdiff_t>(xpos[1])));
  const __m128i p2 = _mm_cvtsi32_si128(LoadInt(src + 4 * static_cast<std::ptrdiff_t>(xpos[2])));
  const __m128i p3 = _mm_cvtsi32_si128(LoadInt(src + 4 * static_cast<std::ptrdiff_t>(xpos[3])));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p1), _mm_unpacklo_epi32(p2, p3));
}

// Composites four source pixels over four destination pixels (unsigned
// 16-bit halves: pixels 0-1 and 2-3); returns the destination bytes.
inline __m128i Composite4(__m128i slo, __m128i shi, __m128i d) {
  const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256), even = _mm_set1_epi16(0xFFFE);
  const __m128i one = _mm_set1_epi16(1);
  __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
  __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
  alo = _mm_and_si128(_mm_add_epi16(alo, one), even);
  ahi = _mm_and_si128(_mm_add_epi16(ahi, one), even);
  const __m128i rlo = Lerp16(_mm_unpacklo_epi8(d, zero), slo, _mm_sub_epi16(k256, alo), alo);
  const __m128i rhi = Lerp16(_mm_unpackhi_epi8(d, zero), shi, _mm_sub_epi16(k256, ahi), ahi);
  return _mm_or_si128(_mm_packus_epi16(rlo, rhi), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// The column fractions of pixels j .. j+3, each repeated over its four
// channels: pixels 0-1 in *lo, 2-3 in *hi.
inline void Fractions4(const std::uint8_t* fx, __m128i* lo, __m128i* hi) {
  const __m128i f = _mm_unpacklo_epi8(_mm_cvtsi32_si128(LoadInt(fx)), _mm_setzero_si128());
  const __m128i f2 = _mm_unpacklo_epi16(f, f);
  *lo = _mm_unpacklo_epi32(f2, f2);
  *hi = _mm_unpackhi_epi32(f2, f2);
}

// The horizontal step of pixels j .. j+3 as unsigned 16-bit halves.
inline void Horizontal4(int j, const BilinearColumns& c, __m128i* slo, __m128i* shi) {
  const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256);
  __m128i l, r;
  if (c.index) {
    l = Gather4(c.left, c.index + j);
    r = Gather4(c.right, c.index + j);
  } else {
    l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.left + 4 * static_cast<std::ptrdiff_t>(j)));
    r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.right + 4 * static_cast<std::ptrdiff_t>(j)));
  }
  __m128i flo, fhi;
  Fractions4(c.fx + j, &flo, &fhi);
  *slo = Lerp16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero), _mm_sub_epi16(k256, flo), flo);
  *shi = Lerp16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero), _mm_sub_epi16(k256, fhi), fhi);
}

void VerticalPass32(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy) {
  const __m128i zero = _mm_setzero_si128(), wa = _mm_set1_epi16(static_cast<short>(256 - fy));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(fy));
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
    const __m128i lo = Lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wa, wb);
    const __m128i hi = Lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wa, wb);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  VerticalPass32_Scalar(top + i, bottom + i, out + i, static_cast<int>((n - i) / 4), fy);
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

void TransparentPass32(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
  const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i k1 = _mm_set1_epi32(static_cast<int>(c.key1)), k2 = _mm_set1_epi32(static_cast<int>(c.key2));
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  auto transparent = [&](__m128i p) {
    __m128i t = _mm_cmpeq_epi32(_mm_srli_epi32(p, 24), zero);
    if (c.keyed) {
      const __m128i m = _mm_and_si128(p, colour);
      t = _mm_or_si128(t, _mm_or_si128(_mm_cmpeq_epi32(m, k1), _mm_cmpeq_epi32(m, k2)));
    }
    return t;
  };
  int i = 0;
  for (; i + 4 <= c.passCount; i += 4) {
    __m128i p00, p01, p10, p11;
    if (c.sparse) {
      // Every neighbour must be the next column (no clamp in this block).
      if (c.x0[i + 3] >= c.lastX) break;
      const std::int32_t* x = c.x0 + i;
      __m128i q[4], s[4];
      for (int k = 0; k < 4; ++k) {
        q[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + 4 * static_cast<std::ptrdiff_t>(x[k])));
        s[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + 4 * static_cast<std::ptrdiff_t>(x[k])));
      }
      const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(q[0], q[1]));
      const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(q[2], q[3]));
      const __m128 e = _mm_castsi128_ps(_mm_unpacklo_epi64(s[0], s[1]));
      const __m128 f = _mm_castsi128_ps(_mm_unpacklo_epi64(s[2], s[3]));
      p00 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      p01 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
      p10 = _mm_castps_si128(_mm_shuffle_ps(e, f, _MM_SHUFFLE(2, 0, 2, 0)));
      p11 = _mm_castps_si128(_mm_shuffle_ps(e, f, _MM_SHUFFLE(3, 1, 3, 1)));
    } else {
      const std::ptrdiff_t x = c.firstX + i;
      if (x + 4 > c.lastX) break;
      p00 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * x));
      p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * x + 4));
      p10 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * x));
      p11 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * x + 4));
    }
    const __m128i t00 = transparent(p00), t01 = transparent(p01), t10 = transparent(p10), t11 = transparent(p11);
    const __m128i any = _mm_or_si128(_mm_or_si128(t00, t01), _mm_or_si128(t10, t11));
    if (_mm_movemask_epi8(any) != 0) {
      // The substitution of TransparentBilinear, one select per assignment.
      __m128i c00 = p00, c01 = p01, c10 = p10, c11 = p11;
      c01 = Select(t01, c00, c01);
      c00 = Select(_mm_andnot_si128(t01, t00), c01, c00);
      c10 = Select(t10, c00, c10);
      const __m128i m2 = _mm_andnot_si128(t10, t01);
      c01 = Select(m2, c10, c01);
      c00 = Select(_mm_and_si128(m2, t00), c10, c00);
      c11 = Select(t11, c10, c11);
      const __m128i m3 = _mm_andnot_si128(t11, t10);
      c10 = Select(m3, c11, c10);
      c01 = Select(_mm_and_si128(m3, t01), c11, c01);
      c00 = Select(_mm_and_si128(m3, t00), c11, c00);
      // Substituted colours with each sample's own alpha, 0 when transparent.
      p00 = _mm_or_si128(_mm_and_si128(c00, colour), _mm_andnot_si128(t00, _mm_and_si128(p00, alpha)));
      p01 = _mm_or_si128(_mm_and_si128(c01, colour), _mm_andnot_si128(t01, _mm_and_si128(p01, alpha)));
      p10 = _mm_or_si128(_mm_and_si128(c10, colour), _mm_andnot_si128(t10, _mm_and_si128(p10, alpha)));
      p11 = _mm_or_si128(_mm_and_si128(c11, colour), _mm_andnot_si128(t11, _mm_and_si128(p11, alpha)));
    }
    const __m128i llo = Lerp16(_mm_unpacklo_epi8(p00, zero), _mm_unpacklo_epi8(p10, zero), wa, wb);
    const __m128i lhi = Lerp16(_mm_unpackhi_epi8(p00, zero), _mm_unpackhi_epi8(p10, zero), wa, wb);
    const __m128i rlo = Lerp16(_mm_unpacklo_epi8(p01, zero), _mm_unpacklo_epi8(p11, zero), wa, wb);
    const __m128i rhi = Lerp16(_mm_unpackhi_epi8(p01, zero), _mm_unpackhi_epi8(p11, zero), wa, wb);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c.left + 4 * static_cast<std::ptrdiff_t>(i)),
                     _mm_packus_epi16(llo, lhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c.right + 4 * static_cast<std::ptrdiff_t>(i)),
                     _mm_packus_epi16(rlo, rhi));
  }
  TransparentPass32_Scalar(top, bottom, i, c.passCount, fy, c);
}

}  // namespace

void PointRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  int j = 0;
  for (; j + 4 <= count; j += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * j), Gather4(src, xpos + j));
  PointRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

void PointCompositeRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  const __m128i zero = _mm_setzero_si128();
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i s = Gather4(src, xpos + j);
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * j);
    _mm_storeu_si128(d, Composite4(_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero), _mm_loadu_si128(d)));
  }
  PointCompositeRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

void BilinearCompositeRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                 int fy, const BilinearColumns& c) {
  if (c.sparse) {
    GatherComposite32(top, bottom, c);
    VerticalPass32(c.gather, c.gather + 8 * static_cast<std::ptrdiff_t>(c.count), c.left, 2 * c.count, fy);
  } else {
    const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(c.firstX);
    VerticalPass32(top + first, bottom + first, c.left, c.passCount, fy);
    // The clamped neighbour of the last column is the column itself.
    std::memcpy(c.left + 4 * static_cast<std::ptrdiff_t>(c.passCount),
                c.left + 4 * static_cast<std::ptrdiff_t>(c.passCount - 1), 4);
  }
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    __m128i slo, shi;
    Horizontal4(j, c, &slo, &shi);
    __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * j);
    _mm_storeu_si128(d, Composite4(slo, shi, _mm_loadu_si128(d)));
  }
  HorizontalComposite32_Scalar(dst, j, count, c);
}

void TransparentBilinearRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& c) {
  TransparentPass32(top, bottom, fy, c);
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    __m128i slo, shi;
    Horizontal4(j, c, &slo, &shi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * j), _mm_packus_epi16(slo, shi));
  }
  HorizontalCopy32_Scalar(dst, j, count, c);
}

}  // namespace iu::scale
