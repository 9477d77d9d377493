/*
 * Makes pseudo-random scaling cases and checks scaling routines against a slow model that works
 * one pixel at a time. For each case the geometry check calls the routine, lists the source
 * samples behind every visible destination pixel, and applies a rule for the operation to a copy
 * of the earlier destination; the two images must then agree to the byte. A refused case must
 * leave the destination as it was. A second check uses no model: it runs one case at each CPU
 * level and holds the faster levels to the scalar result. Cases follow from an index or a seed, so
 * a failure can be repeated.
 */
#include "scale_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>

#include "cpu_levels.h"

namespace iu::test {
namespace {

// Widens before negating: INT_MIN becomes 2147483648, which a LONG could not hold.
std::int64_t Abs(LONG v) {
  return v < 0 ? -static_cast<std::int64_t>(v) : v;
}

// Both ends are included, and lo must not exceed hi. How the distribution maps raw numbers is left
// to the standard library, so the same seed can give other cases on another implementation.
int Pick(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Values at or near the 32-bit limits, where a sum such as origin plus extent, or a width times
// four bytes, overflows unless it is computed in 64 bits.
LONG Hostile(std::mt19937& rng) {
  static const LONG kValues[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -1, 0x40000000, -0x40000000, 1 << 29};
  return kValues[Pick(rng, 0, static_cast<int>(std::size(kValues)) - 1)];
}

// Empty one time in twenty, otherwise 1 to 13, with 1 slightly favoured.
LONG Side(std::mt19937& rng) {
  const int r = Pick(rng, 0, 19);
  if (r == 0) return 0;
  if (r == 1) return 1;
  return Pick(rng, 1, 13);
}

// A destination extent: mostly small (shrinking or enlarging a 0..13 source),
// sometimes negative, zero or hostile.
LONG DestinationExtent(std::mt19937& rng) {
  const int r = Pick(rng, 0, 19);
  if (r == 0) return Hostile(rng);
  if (r == 1) return 0;
  if (r < 5) return -Pick(rng, 1, 30);
  return Pick(rng, 1, 30);
}

// Can return size or size + 1, which puts the rectangle wholly past the far edge, as well as small
// negative origins that clip the near one.
LONG Origin(std::mt19937& rng, std::int64_t size) {
  const int r = Pick(rng, 0, 15);
  if (r == 0) return Hostile(rng);
  if (r < 4) return -Pick(rng, 1, 20);
  return Pick(rng, 0, static_cast<int>(size) + 1);
}

// The shift rounds towards minus infinity, so falling steps round away from a: from 10 to 5 at f =
// 128 the product is -640, shifted to -3, giving 7. With f at most 255, b itself is not reached: 0
// to 255 at 255 gives 254.
int Step(int a, int b, int f) {
  return a + (((b - a) * f) >> 8);
}

// Blends down each column first and then across. Every step rounds, so the opposite order could
// differ by one and break the exact comparison.
int Filter(int p00, int p01, int p10, int p11, int fx, int fy) {
  return Step(Step(p00, p10, fy), Step(p01, p11, fy), fx);
}

}  // namespace

ModelStep ModelStepEntry(std::int64_t s, std::int64_t d, std::int64_t i) {
  const double ratio = static_cast<double>(s) / static_cast<double>(d);
  // Shrinking and equal sizes shift the fraction by a quarter, so at a ratio of 1 each step has
  // fraction 64. For s = 3, d = 2, i = 1, x is 1.5 and the fraction is (0.5 + 0.25) * 256 = 192.
  const double offset = ratio >= 1.0 ? 0.25 : 0.0;
  const double x = static_cast<double>(i) * ratio;
  double f = (x - std::floor(x) + offset) * 256.0;
  // The added quarter can pass a whole step: s = 9, d = 5, i = 1 gives x = 1.8 and 268.8, held at
  // 255. The position does not move on.
  if (f > 255.0) f = 255.0;
  return ModelStep{static_cast<std::int64_t>(x), static_cast<int>(f)};
}

std::string Describe(const ScaleCase& c) {
  std::ostringstream s;
  s << "dst " << c.dstWidth << "x" << c.dstHeight << "@" << c.dstBits << " src " << c.srcWidth << "x" << c.srcHeight
    << "@" << c.srcBits << " x=" << c.x << " y=" << c.y << " dw=" << c.dw << " dh=" << c.dh << " sx=" << c.sx
    << " sy=" << c.sy << " sw=" << c.sw << " sh=" << c.sh;
  return s.str();
}

// The index alone fixes the geometry; the bit depths use no draws. Adding or reordering a draw
// changes the cases that existing indices stand for.
ScaleCase RandomScaleCase(std::uint32_t index, int dstBits, int srcBits) {
  std::mt19937 rng(index * 2654435761u + 4242u);
  ScaleCase c;
  c.dstBits = dstBits, c.srcBits = srcBits;
  c.dstWidth = Side(rng);
  c.dstHeight = Side(rng) * (Pick(rng, 0, 1) ? -1 : 1);
  c.srcWidth = Side(rng);
  c.srcHeight = Side(rng) * (Pick(rng, 0, 1) ? -1 : 1);
  // An occasional negative width, which the model treats as an image without columns.
  if (Pick(rng, 0, 40) == 0) c.dstWidth = -Pick(rng, 1, 5);
  const int sw = std::max<LONG>(c.srcWidth, 0), sh = static_cast<int>(Abs(c.srcHeight));
  if (Pick(rng, 0, 9) < 8) {
    // A source rectangle that fits, of either sign.
    c.sw = Pick(rng, 0, sw);
    // The origin is chosen from the positive extent; the signs are applied afterwards, so the
    // rectangle still fits by magnitude.
    c.sx = Pick(rng, 0, sw - c.sw);
    c.sh = Pick(rng, 0, sh);
    c.sy = Pick(rng, 0, sh - c.sh);
    if (Pick(rng, 0, 4) == 0) c.sw = -c.sw;
    if (Pick(rng, 0, 4) == 0) c.sh = -c.sh;
  } else {
    // May still happen to fit, which is why the checker asks ScaleSourceFits instead of trusting
    // the branch taken here.
    c.sw = Pick(rng, 0, 3) ? Pick(rng, -2, sw + 2) : Hostile(rng);
    c.sh = Pick(rng, 0, 3) ? Pick(rng, -2, sh + 2) : Hostile(rng);
    c.sx = Pick(rng, 0, 3) ? Pick(rng, -2, sw + 1) : Hostile(rng);
    c.sy = Pick(rng, 0, 3) ? Pick(rng, -2, sh + 1) : Hostile(rng);
  }
  c.dw = DestinationExtent(rng);
  c.dh = DestinationExtent(rng);
  c.x = Origin(rng, std::max<LONG>(c.dstWidth, 0));
  c.y = Origin(rng, Abs(c.dstHeight));
  return c;
}

// The sums are 64-bit, so extreme values cannot wrap into range. Extents count by magnitude, and
// an empty rectangle inside the source fits: the call must succeed and draw nothing.
bool ScaleSourceFits(const ScaleCase& c) {
  return c.sx >= 0 && c.sy >= 0 && std::int64_t{c.sx} + Abs(c.sw) <= c.srcWidth &&
         std::int64_t{c.sy} + Abs(c.sh) <= Abs(c.srcHeight);
}

// Yields one sample for each visible destination pixel, and each pixel once, which matters because
// a blend reads what it overwrites. Signs of the extents are ignored, so a negative one does not
// mirror.
std::vector<ScaleSample> ReferenceSamples(const ScaleCase& c) {
  std::vector<ScaleSample> samples;
  if (!ScaleSourceFits(c)) return samples;
  const std::int64_t dw = Abs(c.dw), dh = Abs(c.dh), sw = Abs(c.sw), sh = Abs(c.sh);
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return samples;
  const std::int64_t wd = std::max<LONG>(c.dstWidth, 0), hd = Abs(c.dstHeight), hs = Abs(c.srcHeight);
  const bool same = (c.dstHeight < 0) == (c.srcHeight < 0);
  // Counts the rows hanging past the y + dh end. Their steps are skipped by a whole source
  // position and the fractions restart from 0. With sh = 3, dh = 4, hd = 3, y = 0, o is 1 and
  // shift is 0, so the first visible step has fraction 0, where the uncut picture would have 192.
  // Columns clipped on the left keep their own steps.
  const std::int64_t o = std::max<std::int64_t>(std::int64_t{c.y} + dh - hd, 0);
  const std::int64_t shift = o > 0 ? ModelStepEntry(sh, dh, o).position : 0;
  const std::int64_t rectRow0 = hs - c.sy - sh;
  for (std::int64_t R = std::max<std::int64_t>(c.y, 0); R < std::min(hd, c.y + dh); ++R) {
    const std::int64_t k = (dh - 1 - (R - c.y)) - o;
    const ModelStep ys = ModelStepEntry(sh, dh, k);
    // The second row stops at the last row of the source rectangle, not of the image, so pixels
    // beside the rectangle cannot bleed in. Columns do the same below.
    const std::int64_t y0 = std::min(shift + ys.position, sh - 1), y1 = std::min(y0 + 1, sh - 1);
    for (std::int64_t X = std::max<std::int64_t>(c.x, 0); X < std::min(wd, c.x + dw); ++X) {
      const ModelStep xs = ModelStepEntry(sw, dw, X - c.x);
      const std::int64_t x1 = std::min(xs.position + 1, sw - 1);
      // Rows are numbered in memory order. When both images have the same row order, R counts from
      // the last row; otherwise it counts from the first.
      samples.push_back(ScaleSample{X, same ? hd - 1 - R : R, c.sx + xs.position, c.sx + x1, rectRow0 + y0,
                                    rectRow0 + y1, xs.fraction, ys.fraction});
    }
  }
  return samples;
}

ScaleRule PointCompositeRule(int dstBits, int srcBits) {
  return [=](const CanaryImage& src, const ScaleSample& s, std::uint8_t* d) {
    const std::uint8_t* p = src.At(s.x0, s.row0);
    if (srcBits == 24) {
      std::memcpy(d, p, 3);
    } else {
      // Rounds alpha up to an even number, so 255 becomes 256 and replaces the colour exactly,
      // while 0 stays 0. With alpha 127, a is 128 and blending 200 over 100 gives 150.
      const int a = (p[3] + 1) & ~1;
      for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<std::uint8_t>(d[ch] + (((p[ch] - d[ch]) * a) >> 8));
    }
    if (dstBits == 32) d[3] = 255;
  };
}

ScaleRule PointCopyRule() {
  return [](const CanaryImage& src, const ScaleSample& s, std::uint8_t* d) { std::memcpy(d, src.At(s.x0, s.row0), 4); };
}

ScaleRule BilinearCompositeRule(int dstBits, int srcBits) {
  return [=](const CanaryImage& src, const ScaleSample& s, std::uint8_t* d) {
    const std::uint8_t *p00 = src.At(s.x0, s.row0), *p01 = src.At(s.x1, s.row0);
    const std::uint8_t *p10 = src.At(s.x0, s.row1), *p11 = src.At(s.x1, s.row1);
    int f[4];
    // Alpha is filtered like the colours and only then rounded to even, so the blend happens once
    // per pixel, after filtering. A 24-bit source leaves f[3] unset and does not read it.
    for (int ch = 0; ch < srcBits / 8; ++ch) f[ch] = Filter(p00[ch], p01[ch], p10[ch], p11[ch], s.fx, s.fy);
    if (srcBits == 24) {
      for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<std::uint8_t>(f[ch]);
    } else {
      const int a = (f[3] + 1) & ~1;
      for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<std::uint8_t>(d[ch] + (((f[ch] - d[ch]) * a) >> 8));
    }
    if (dstBits == 32) d[3] = 255;
  };
}

// Null keys leave zero alpha as the only mark of transparency. The keys are copied out here, so
// the caller's array need not outlive the rule.
ScaleRule TransparentCopyRule(const std::uint32_t* keys) {
  const bool keyed = keys != nullptr;
  const std::uint32_t k1 = keyed ? keys[0] : 0, k2 = keyed ? keys[1] : 0;
  return [=](const CanaryImage& src, const ScaleSample& s, std::uint8_t* d) {
    // Samples in the order P00, P01, P10, P11.
    const std::uint8_t* p[4] = {src.At(s.x0, s.row0), src.At(s.x1, s.row0), src.At(s.x0, s.row1), src.At(s.x1, s.row1)};
    int colour[4][3], alpha[4];
    bool t[4];
    for (int n = 0; n < 4; ++n) {
      const std::uint32_t rgb = p[n][0] | (p[n][1] << 8) | (p[n][2] << 16);
      // rgb holds the first byte in its low bits and leaves its top byte clear, so a key with a
      // non-zero top byte matches nothing. The keyed test keeps the zero defaults from matching
      // black.
      t[n] = p[n][3] == 0 || (keyed && (rgb == k1 || rgb == k2));
      alpha[n] = t[n] ? 0 : p[n][3];
      for (int ch = 0; ch < 3; ++ch) colour[n][ch] = p[n][ch];
    }
    // Each transparent sample borrows a colour from an opaque one, so its own does not tint the
    // edge. The steps bring in P01, P10 and P11 in turn, and their order decides which neighbour
    // wins: if only P11 is opaque, the last step gives its colour to the other three.
    auto take = [&](int to, int from) { std::memcpy(colour[to], colour[from], sizeof(colour[to])); };
    if (t[1])
      take(1, 0);
    else if (t[0])
      take(0, 1);
    if (t[2]) {
      take(2, 0);
    } else if (t[1]) {
      take(1, 2);
      if (t[0]) take(0, 2);
    }
    if (t[3]) {
      take(3, 2);
    } else if (t[2]) {
      take(2, 3);
      if (t[1]) take(1, 3);
      if (t[0]) take(0, 3);
    }
    for (int ch = 0; ch < 3; ++ch)
      d[ch] = static_cast<std::uint8_t>(Filter(colour[0][ch], colour[1][ch], colour[2][ch], colour[3][ch], s.fx, s.fy));
    // Alpha is not borrowed, so edges fade: between 255 and a transparent sample at fx = 128 the
    // result is 127, in the opaque sample's colour.
    d[3] = static_cast<std::uint8_t>(Filter(alpha[0], alpha[1], alpha[2], alpha[3], s.fx, s.fy));
  };
}

// Half the pixels are plain noise; the rest are split evenly between zero alpha, each key colour
// and full alpha. The keys must have a clear top byte, or they would alter the alpha.
void FillSprite(CanaryImage& image, std::mt19937& rng, std::uint32_t key1, std::uint32_t key2) {
  for (std::int64_t r = 0; r < image.rows(); ++r) {
    for (std::int64_t x = 0; x < image.width(); ++x) {
      std::uint32_t v = static_cast<std::uint32_t>(rng());
      const int kind = Pick(rng, 0, 7);
      if (kind == 0) v &= 0x00FFFFFFu;
      if (kind == 1) v = (v & 0xFF000000u) | key1;
      if (kind == 2) v = (v & 0xFF000000u) | key2;
      if (kind == 3) v |= 0xFF000000u;
      image.Set32(x, r, v);
    }
  }
}

// To repeat one failing case, pass its index as firstCase with a count of 1; the pixels are seeded
// from the index too.
void CheckScaleGeometry(int cases, int dstBits, int srcBits, const ScaleCall& call, const ScaleRule& rule,
                        const ScaleFill& fill, std::uint32_t firstCase) {
  for (std::uint32_t index = firstCase; index < firstCase + static_cast<std::uint32_t>(cases); ++index) {
    const ScaleCase c = RandomScaleCase(index, dstBits, srcBits);
    SCOPED_TRACE("case " + std::to_string(index) + ": " + Describe(c));
    std::mt19937 rng(index);
    CanaryImage dst(c.dstWidth, c.dstHeight, c.dstBits), src(c.srcWidth, c.srcHeight, c.srcBits);
    dst.FillRandom(rng);
    if (fill)
      fill(src, rng);
    else
      src.FillRandom(rng);
    const std::vector<std::uint8_t> before = dst.Pixels(), source = src.Pixels();
    const HRESULT hr = call(dst, src, c);
    ASSERT_TRUE(dst.CanariesIntact()) << "wrote outside the destination";
    ASSERT_TRUE(src.CanariesIntact()) << "wrote outside the source";
    ASSERT_EQ(src.FirstDifference(source), "") << "the source changed";
    if (!ScaleSourceFits(c)) {
      ASSERT_EQ(hr, E_INVALIDARG);
      ASSERT_EQ(dst.FirstDifference(before), "");
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    CanaryImage expected(c.dstWidth, c.dstHeight, c.dstBits, 0);
    // The snapshot holds rows of exactly this many bytes, one after another, so it is copied row
    // by row to wherever At places them. A negative width counts as 0 and skips the copy.
    const std::int64_t used = std::int64_t{std::max<LONG>(c.dstWidth, 0)} * expected.pixelBytes();
    for (std::int64_t r = 0; used > 0 && r < expected.rows(); ++r)
      std::memcpy(expected.At(0, r), before.data() + r * used, static_cast<std::size_t>(used));
    // The rule works in place on the earlier pixels, as a blend needs them.
    for (const ScaleSample& s : ReferenceSamples(c)) rule(src, s, expected.At(s.dstX, s.dstRow));
    ASSERT_EQ(dst.FirstDifference(expected.Pixels()), "");
  }
}

// The source rectangle is kept inside the source, so every call must succeed. Widths reach 300,
// well above those of the geometry cases.
void CompareLevels(int cases, std::uint32_t seed, const LevelCall& call) {
  std::mt19937 rng(seed);
  for (int n = 0; n < cases; ++n) {
    ScaleCase c;
    c.srcWidth = Pick(rng, 1, 300);
    c.srcHeight = Pick(rng, 1, 40) * (Pick(rng, 0, 1) ? -1 : 1);
    c.dstWidth = Pick(rng, 1, 300);
    c.dstHeight = Pick(rng, 1, 40) * (Pick(rng, 0, 1) ? -1 : 1);
    c.sw = Pick(rng, 1, c.srcWidth);
    c.sx = Pick(rng, 0, c.srcWidth - c.sw);
    c.sh = Pick(rng, 1, static_cast<int>(Abs(c.srcHeight)));
    c.sy = Pick(rng, 0, static_cast<int>(Abs(c.srcHeight)) - c.sh);
    c.dw = Pick(rng, 1, 300) * (Pick(rng, 0, 5) ? 1 : -1);
    c.dh = Pick(rng, 1, 60);
    c.x = Pick(rng, 0, 3) ? 0 : Pick(rng, -40, c.dstWidth);
    c.y = Pick(rng, 0, 3) ? 0 : Pick(rng, -20, static_cast<int>(Abs(c.dstHeight)));
    SCOPED_TRACE("case " + std::to_string(n) + ": " + Describe(c));
    CanaryImage src(c.srcWidth, c.srcHeight, 32);
    // Masked to 24 bits, as FillSprite needs to leave alpha alone.
    const std::uint32_t key1 = static_cast<std::uint32_t>(rng()) & 0xFFFFFF;
    if (n % 3 == 0) {
      // Opaque noise: rows without transparent samples.
      src.FillRandom(rng);
      for (std::int64_t r = 0; r < src.rows(); ++r)
        for (std::int64_t x = 0; x < src.width(); ++x) src.Set32(x, r, src.Get32(x, r) | 0xFF000000u);
    } else {
      FillSprite(src, rng, key1, 0xFF00FF);
    }
    CanaryImage first(c.dstWidth, c.dstHeight, 32);
    first.FillRandom(rng);
    const std::vector<std::uint8_t> before = first.Pixels();
    std::vector<std::uint8_t> reference;
    // The scalar level has to come first in the list, since its result is the reference for the
    // others. Each level starts from the same pixels.
    for (cpu::Level level : test::RunnableLevels()) {
      CanaryImage dst(c.dstWidth, c.dstHeight, 32);
      const std::int64_t used = std::int64_t{c.dstWidth} * 4;
      for (std::int64_t r = 0; r < dst.rows(); ++r)
        std::memcpy(dst.At(0, r), before.data() + r * used, static_cast<std::size_t>(used));
      // Holds for the rest of this iteration only, so the next level sets its own cap.
      test::LevelCap cap(level);
      const HRESULT hr = call(dst, src, c);
      ASSERT_EQ(hr, S_OK);
      ASSERT_TRUE(dst.CanariesIntact());
      if (level == cpu::Level::kScalar)
        reference = dst.Pixels();
      else
        ASSERT_EQ(dst.FirstDifference(reference), "") << "level " << static_cast<int>(level);
    }
  }
}

}  // namespace iu::test
