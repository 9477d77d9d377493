// The bilinear filter step and the transparent-colour rule of the
// alpha-aware filter, shared by the scaled copies and the warp samplers so
// that one implementation serves both.
#ifndef IU_SCALE_TRANSPARENT_BILINEAR_H
#define IU_SCALE_TRANSPARENT_BILINEAR_H

#include <cstdint>

namespace iu {

// a + ((b - a) * f) >> 8 with an arithmetic shift (rounds toward minus
// infinity); f in 0 ... 255. The result lies between a and b.
constexpr int BilinearStep(int a, int b, int f) {
  return a + (((b - a) * f) >> 8);
}

// Filters one channel of four samples: vertically with fy (P00 with P10,
// P01 with P11), then horizontally with fx.
constexpr int Bilinear(int p00, int p01, int p10, int p11, int fx, int fy) {
  return BilinearStep(BilinearStep(p00, p10, fy), BilinearStep(p01, p11, fy), fx);
}

// Four samples of the alpha-aware filter: pixel words (blue in bits 0-7,
// green 8-15, red 16-23, alpha 24-31) and whether each is transparent (alpha
// 0, or a key colour, whose alpha then counts as 0).
struct QuadSamples {
  std::uint32_t p00, p01, p10, p11;
  bool t00, t01, t10, t11;
};

// The colours (blue, green, red in bits 0-23) of four samples after the
// transparent-colour substitution: transparent samples take the colour of
// visible neighbours, in this order, each step using the colours as the
// previous steps left them:
//   1. P01 transparent: P01 <- P00; else if P00 transparent: P00 <- P01.
//   2. P10 transparent: P10 <- P00; else if P01 transparent: P01 <- P10, and
//      then if P00 transparent: P00 <- P10.
//   3. P11 transparent: P11 <- P10; else if P10 transparent: P10 <- P11, then
//      if P01 transparent: P01 <- P11, then if P00 transparent: P00 <- P11.
struct QuadColours {
  std::uint32_t c00, c01, c10, c11;
};
constexpr QuadColours SubstituteTransparentColours(const QuadSamples& q) {
  std::uint32_t c00 = q.p00 & 0xFFFFFFu, c01 = q.p01 & 0xFFFFFFu, c10 = q.p10 & 0xFFFFFFu, c11 = q.p11 & 0xFFFFFFu;
  if (q.t01)
    c01 = c00;
  else if (q.t00)
    c00 = c01;
  if (q.t10) {
    c10 = c00;
  } else if (q.t01) {
    c01 = c10;
    if (q.t00) c00 = c10;
  }
  if (q.t11) {
    c11 = c10;
  } else if (q.t10) {
    c10 = c11;
    if (q.t01) c01 = c11;
    if (q.t00) c00 = c11;
  }
  return QuadColours{c00, c01, c10, c11};
}

// The vertical half of the alpha-aware filter: the substituted samples with
// their alphas (0 for transparent ones) filtered with fy, P00 with P10 into
// `left` and P01 with P11 into `right`, as pixel words. TransparentBilinear
// is BilinearStep(left, right, fx) on each channel of these two.
struct FilteredColumns {
  std::uint32_t left, right;
};
constexpr FilteredColumns TransparentBilinearColumns(const QuadSamples& q, int fy) {
  const QuadColours c = SubstituteTransparentColours(q);
  const std::uint32_t w00 = c.c00 | (q.t00 ? 0u : q.p00 & 0xFF000000u);
  const std::uint32_t w01 = c.c01 | (q.t01 ? 0u : q.p01 & 0xFF000000u);
  const std::uint32_t w10 = c.c10 | (q.t10 ? 0u : q.p10 & 0xFF000000u);
  const std::uint32_t w11 = c.c11 | (q.t11 ? 0u : q.p11 & 0xFF000000u);
  FilteredColumns out{0, 0};
  for (int shift = 0; shift < 32; shift += 8) {
    out.left |= static_cast<std::uint32_t>(
                    BilinearStep(static_cast<int>((w00 >> shift) & 0xFF), static_cast<int>((w10 >> shift) & 0xFF), fy))
                << shift;
    out.right |= static_cast<std::uint32_t>(
                     BilinearStep(static_cast<int>((w01 >> shift) & 0xFF), static_cast<int>((w11 >> shift) & 0xFF), fy))
                 << shift;
  }
  return out;
}

// The alpha-aware bilinear pixel: the colours substituted as above, then
// blue, green, red and alpha (0 for transparent samples) filtered with
// Bilinear(). Returns the result as a pixel word.
constexpr std::uint32_t TransparentBilinear(const QuadSamples& q, int fx, int fy) {
  const QuadColours c = SubstituteTransparentColours(q);
  const int a00 = q.t00 ? 0 : static_cast<int>(q.p00 >> 24), a01 = q.t01 ? 0 : static_cast<int>(q.p01 >> 24);
  const int a10 = q.t10 ? 0 : static_cast<int>(q.p10 >> 24), a11 = q.t11 ? 0 : static_cast<int>(q.p11 >> 24);
  std::uint32_t out = static_cast<std::uint32_t>(Bilinear(a00, a01, a10, a11, fx, fy)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const int v =
        Bilinear(static_cast<int>((c.c00 >> shift) & 0xFF), static_cast<int>((c.c01 >> shift) & 0xFF),
                 static_cast<int>((c.c10 >> shift) & 0xFF), static_cast<int>((c.c11 >> shift) & 0xFF), fx, fy);
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  return out;
}

// Transparency of a sample: alpha 0, or (keyed form) its colour equals one
// of two keys given as pixel-order colour words (see KeyToPixel).
constexpr bool IsTransparent(std::uint32_t pixel) {
  return (pixel >> 24) == 0;
}
constexpr bool IsTransparentKeyed(std::uint32_t pixel, std::uint32_t key1, std::uint32_t key2) {
  return (pixel >> 24) == 0 || (pixel & 0xFFFFFFu) == key1 || (pixel & 0xFFFFFFu) == key2;
}

// The substitution of SubstituteTransparentColours on vectors of samples, for the SIMD
// kernels: one select per assignment, then each sample's word is its
// substituted colour with its own alpha, 0 where it is transparent. `V` is
// an instruction set's operations (sse2::Ops, avx2::Ops); t00 ... t11 are
// all ones in the lanes of transparent samples.
template <class V>
inline void SubstituteTransparent(typename V::Vec& p00, typename V::Vec& p01, typename V::Vec& p10,
                                  typename V::Vec& p11, typename V::Vec t00, typename V::Vec t01, typename V::Vec t10,
                                  typename V::Vec t11) {
  using Vec = typename V::Vec;
  Vec c00 = p00, c01 = p01, c10 = p10, c11 = p11;
  c01 = V::Select(t01, c00, c01);
  c00 = V::Select(V::AndNot(t01, t00), c01, c00);
  c10 = V::Select(t10, c00, c10);
  const Vec m2 = V::AndNot(t10, t01);
  c01 = V::Select(m2, c10, c01);
  c00 = V::Select(V::And(m2, t00), c10, c00);
  c11 = V::Select(t11, c10, c11);
  const Vec m3 = V::AndNot(t11, t10);
  c10 = V::Select(m3, c11, c10);
  c01 = V::Select(V::And(m3, t01), c11, c01);
  c00 = V::Select(V::And(m3, t00), c11, c00);
  p00 = V::WithAlpha(c00, V::AndNot(t00, p00)), p01 = V::WithAlpha(c01, V::AndNot(t01, p01));
  p10 = V::WithAlpha(c10, V::AndNot(t10, p10)), p11 = V::WithAlpha(c11, V::AndNot(t11, p11));
}

}  // namespace iu

#endif  // IU_SCALE_TRANSPARENT_BILINEAR_H
