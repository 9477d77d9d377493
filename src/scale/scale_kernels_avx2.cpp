// AVX2 rows of the scaling primitives (see scale_kernels_p.h). Eight pixels
// per step; leftovers go to the scalar pass helpers.
//
// Filter and blend steps run in unsigned 16-bit lanes as
// (a * (256 - f) + b * f) >> 8, which equals a + ((b - a) * f >> 8) with an
// arithmetic shift for a, b in 0 ... 255 and f in 0 ... 256. Unpacking to 16
// bits works within each 128-bit lane, so a "lo" register holds pixels 0-1
// and 4-5 and a "hi" register pixels 2-3 and 6-7; every operand (fractions,
// alphas, destination) is unpacked the same way and packing restores the order.
#include <immintrin.h>

#include <cstring>

#include "scale/scale_kernels_p.h"

namespace iu::scale {
namespace {

inline __m256i Lerp16(__m256i a, __m256i b, __m256i wa, __m256i wb) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)), 8);
}

inline __m256i Load8(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i Gather8(const std::uint8_t* src, const std::int32_t* xpos) {
  const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xpos));
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), index, 4);
}

// Composites eight source pixels (16-bit halves) over eight destination pixels.
inline __m256i Composite8(__m256i slo, __m256i shi, __m256i d) {
  const __m256i zero = _mm256_setzero_si256(), k256 = _mm256_set1_epi16(256), even = _mm256_set1_epi16(-2);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  __m256i alo = _mm256_shuffle_epi8(slo, alphas), ahi = _mm256_shuffle_epi8(shi, alphas);
  alo = _mm256_and_si256(_mm256_add_epi16(alo, one), even);
  ahi = _mm256_and_si256(_mm256_add_epi16(ahi, one), even);
  const __m256i rlo = Lerp16(_mm256_unpacklo_epi8(d, zero), slo, _mm256_sub_epi16(k256, alo), alo);
  const __m256i rhi = Lerp16(_mm256_unpackhi_epi8(d, zero), shi, _mm256_sub_epi16(k256, ahi), ahi);
  return _mm256_or_si256(_mm256_packus_epi16(rlo, rhi), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// The column fractions of pixels j .. j+7 repeated over their channels, in
// the lo / hi layout.
inline void Fractions8(const std::uint8_t* fx, __m256i* lo, __m256i* hi) {
  std::int64_t bytes;
  std::memcpy(&bytes, fx, 8);
  const __m256i f = _mm256_set1_epi64x(bytes);
  const char z = -1;
  *lo = _mm256_shuffle_epi8(f, _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                                4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z));
  *hi = _mm256_shuffle_epi8(f, _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                                6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z));
}

inline void Horizontal8(int j, const BilinearColumns& c, __m256i* slo, __m256i* shi) {
  const __m256i zero = _mm256_setzero_si256(), k256 = _mm256_set1_epi16(256);
  __m256i l, r;
  if (c.index) {
    l = Gather8(c.left, c.index + j);
    r = Gather8(c.right, c.index + j);
  } else {
    l = Load8(c.left + 4 * static_cast<std::ptrdiff_t>(j));
    r = Load8(c.right + 4 * static_cast<std::ptrdiff_t>(j));
  }
  __m256i flo, fhi;
  Fractions8(c.fx + j, &flo, &fhi);
  *slo = Lerp16(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(r, zero), _mm256_sub_epi16(k256, flo), flo);
  *shi = Lerp16(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(r, zero), _mm256_sub_epi16(k256, fhi), fhi);
}

void VerticalPass32(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy) {
  const __m256i zero = _mm256_setzero_si256(), wa = _mm256_set1_epi16(static_cast<short>(256 - fy));
  const __m256i wb = _mm256_set1_epi16(static_cast<short>(fy));
  const std::ptrdiff_t n = 4 * static_cast<std::ptrdiff_t>(count);
  std::ptrdiff_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a = Load8(top + i), b = Load8(bottom + i);
    const __m256i lo = Lerp16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), wa, wb);
    const __m256i hi = Lerp16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), wa, wb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  VerticalPass32_Scalar(top + i, bottom + i, out + i, static_cast<int>((n - i) / 4), fy);
}

inline __m256i Select(__m256i mask, __m256i a, __m256i b) {
  return _mm256_blendv_epi8(b, a, mask);
}

void TransparentPass32(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c) {
  const __m256i zero = _mm256_setzero_si256(), colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i k1 = _mm256_set1_epi32(static_cast<int>(c.key1)), k2 = _mm256_set1_epi32(static_cast<int>(c.key2));
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(256 - fy)), wb = _mm256_set1_epi16(static_cast<short>(fy));
  auto transparent = [&](__m256i p) {
    __m256i t = _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), zero);
    if (c.keyed) {
      const __m256i m = _mm256_and_si256(p, colour);
      t = _mm256_or_si256(t, _mm256_or_si256(_mm256_cmpeq_epi32(m, k1), _mm256_cmpeq_epi32(m, k2)));
    }
    return t;
  };
  int i = 0;
  for (; i + 8 <= c.passCount; i += 8) {
    __m256i p00, p01, p10, p11;
    if (c.sparse) {
      // Every neighbour must be the next column (no clamp in this block).
      if (c.x0[i + 7] >= c.lastX) break;
      const std::int32_t* x = c.x0 + i;
      __m128i q[8], s[8];
      for (int k = 0; k < 8; ++k) {
        q[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + 4 * static_cast<std::ptrdiff_t>(x[k])));
        s[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + 4 * static_cast<std::ptrdiff_t>(x[k])));
      }
      // a: items 0-1 | 4-5, b: items 2-3 | 6-7, each as (P00, P01) pairs.
      const __m256 a =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(q[0], q[1]), _mm_unpacklo_epi64(q[4], q[5])));
      const __m256 b =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(q[2], q[3]), _mm_unpacklo_epi64(q[6], q[7])));
      const __m256 e =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(s[0], s[1]), _mm_unpacklo_epi64(s[4], s[5])));
      const __m256 f =
          _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(s[2], s[3]), _mm_unpacklo_epi64(s[6], s[7])));
      p00 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      p01 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
      p10 = _mm256_castps_si256(_mm256_shuffle_ps(e, f, _MM_SHUFFLE(2, 0, 2, 0)));
      p11 = _mm256_castps_si256(_mm256_shuffle_ps(e, f, _MM_SHUFFLE(3, 1, 3, 1)));
    } else {
      const std::ptrdiff_t x = c.firstX + i;
      if (x + 8 > c.lastX) break;
      p00 = Load8(top + 4 * x);
      p01 = Load8(top + 4 * x + 4);
      p10 = Load8(bottom + 4 * x);
      p11 = Load8(bottom + 4 * x + 4);
    }
    const __m256i t00 = transparent(p00), t01 = transparent(p01), t10 = transparent(p10), t11 = transparent(p11);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(t00, t01), _mm256_or_si256(t10, t11));
    if (!_mm256_testz_si256(any, any)) {
      // The substitution of TransparentBilinear, one select per assignment.
      __m256i c00 = p00, c01 = p01, c10 = p10, c11 = p11;
      c01 = Select(t01, c00, c01);
      c00 = Select(_mm256_andnot_si256(t01, t00), c01, c00);
      c10 = Select(t10, c00, c10);
      const __m256i m2 = _mm256_andnot_si256(t10, t01);
      c01 = Select(m2, c10, c01);
      c00 = Select(_mm256_and_si256(m2, t00), c10, c00);
      c11 = Select(t11, c10, c11);
      const __m256i m3 = _mm256_andnot_si256(t11, t10);
      c10 = Select(m3, c11, c10);
      c01 = Select(_mm256_and_si256(m3, t01), c11, c01);
      c00 = Select(_mm256_and_si256(m3, t00), c11, c00);
      // Substituted colours with each sample's own alpha, 0 when transparent.
      p00 = _mm256_or_si256(_mm256_and_si256(c00, colour), _mm256_andnot_si256(t00, _mm256_and_si256(p00, alpha)));
      p01 = _mm256_or_si256(_mm256_and_si256(c01, colour), _mm256_andnot_si256(t01, _mm256_and_si256(p01, alpha)));
      p10 = _mm256_or_si256(_mm256_and_si256(c10, colour), _mm256_andnot_si256(t10, _mm256_and_si256(p10, alpha)));
      p11 = _mm256_or_si256(_mm256_and_si256(c11, colour), _mm256_andnot_si256(t11, _mm256_and_si256(p11, alpha)));
    }
    const __m256i llo = Lerp16(_mm256_unpacklo_epi8(p00, zero), _mm256_unpacklo_epi8(p10, zero), wa, wb);
    const __m256i lhi = Lerp16(_mm256_unpackhi_epi8(p00, zero), _mm256_unpackhi_epi8(p10, zero), wa, wb);
    const __m256i rlo = Lerp16(_mm256_unpacklo_epi8(p01, zero), _mm256_unpacklo_epi8(p11, zero), wa, wb);
    const __m256i rhi = Lerp16(_mm256_unpackhi_epi8(p01, zero), _mm256_unpackhi_epi8(p11, zero), wa, wb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.left + 4 * static_cast<std::ptrdiff_t>(i)),
                        _mm256_packus_epi16(llo, lhi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.right + 4 * static_cast<std::ptrdiff_t>(i)),
                        _mm256_packus_epi16(rlo, rhi));
  }
  TransparentPass32_Scalar(top, bottom, i, c.passCount, fy, c);
}

}  // namespace

void PointRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  int j = 0;
  for (; j + 8 <= count; j += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * j), Gather8(src, xpos + j));
  PointRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

void PointCompositeRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  const __m256i zero = _mm256_setzero_si256();
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m256i s = Gather8(src, xpos + j);
    __m256i* d = reinterpret_cast<__m256i*>(dst + 4 * j);
    _mm256_storeu_si256(
        d, Composite8(_mm256_unpacklo_epi8(s, zero), _mm256_unpackhi_epi8(s, zero), _mm256_loadu_si256(d)));
  }
  PointCompositeRow32_Scalar(src, dst + 4 * j, count - j, xpos + j);
}

void BilinearCompositeRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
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
  for (; j + 8 <= count; j += 8) {
    __m256i slo, shi;
    Horizontal8(j, c, &slo, &shi);
    __m256i* d = reinterpret_cast<__m256i*>(dst + 4 * j);
    _mm256_storeu_si256(d, Composite8(slo, shi, _mm256_loadu_si256(d)));
  }
  HorizontalComposite32_Scalar(dst, j, count, c);
}

void TransparentBilinearRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& c) {
  TransparentPass32(top, bottom, fy, c);
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    __m256i slo, shi;
    Horizontal8(j, c, &slo, &shi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * j), _mm256_packus_epi16(slo, shi));
  }
  HorizontalCopy32_Scalar(dst, j, count, c);
}

}  // namespace iu::scale
