/*
 * Compares a primitive with a slow per-pixel model on seeded random cases. A case index yields a
 * request and the images for it; the destination is saved before the call, because the expected
 * picture is that snapshot with the model's pixels applied. Canaries are checked first, then the
 * return code, then the pixels, and a refused case must leave the picture untouched. The first
 * failed assertion ends the run, with the case number and its geometry in the trace.
 */
#include "geometry_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>

namespace iu::test {
namespace {

// Widens before negating, so INT_MIN gives 2147483648 where a 32-bit negation would overflow.
std::int64_t Abs(LONG v) {
  return v < 0 ? -static_cast<std::int64_t>(v) : v;
}

// Values that break naive 32-bit arithmetic.
LONG Hostile(std::mt19937& rng) {
  // Near the limits a sum such as x + width leaves the 32-bit range; 1 << 29 does so once
  // multiplied by 4 bytes per pixel.
  static const LONG kValues[] = {INT_MIN, INT_MIN + 1, INT_MAX,    INT_MAX - 1, INT_MAX - 5, -1,
                                 -2,      -7,          0x40000000, -0x40000000, 0x7FFFFFF0,  1 << 29};
  return kValues[std::uniform_int_distribution<int>(0, int(std::size(kValues)) - 1)(rng)];
}

// Both ends are included and lo must not exceed hi, so callers clamp a possibly negative size
// before using it as a bound.
int Pick(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// One draw in twenty gives an empty image and one is forced to a single pixel; the rest are 1 to
// 13, small enough for the per-pixel model.
LONG ImageSide(std::mt19937& rng) {
  const int r = Pick(rng, 0, 19);
  if (r == 0) return 0;
  if (r == 1) return 1;
  return Pick(rng, 1, 13);
}

// A coordinate near an image of extent `size`: mostly in or just around it.
LONG Coordinate(std::mt19937& rng, std::int64_t size) {
  // Of sixteen draws one is hostile, one is -1 to -4 and one is exactly `size`, the first position
  // past the end. The others run from 0 to `size` inclusive; an empty image still gets 0 or 1.
  const int r = Pick(rng, 0, 15);
  if (r == 0) return Hostile(rng);
  if (r == 1) return -Pick(rng, 1, 4);
  if (r == 2) return static_cast<LONG>(size);
  return Pick(rng, 0, static_cast<int>(std::max<std::int64_t>(size, 1)));
}

// Goes up to two past the image and down to one beyond its full negative size: for size 13, the
// ordinary values are 0 to 15 and the negative branch gives 0 to -14.
LONG Extent(std::mt19937& rng, std::int64_t size) {
  const int r = Pick(rng, 0, 15);
  if (r == 0) return Hostile(rng);
  if (r == 1) return -Pick(rng, 0, static_cast<int>(size) + 1);
  if (r == 2) return 0;
  return Pick(rng, 0, static_cast<int>(size) + 2);
}

}  // namespace

// Heights keep their sign here, so a failure message shows each picture's orientation.
std::string Describe(const PairCase& c) {
  std::ostringstream s;
  s << "dst " << c.dstWidth << "x" << c.dstHeight << "@" << c.dstBits << " src " << c.srcWidth << "x" << c.srcHeight
    << "@" << c.srcBits;
  if (c.withMask) s << " mask " << c.maskWidth << "x" << c.maskHeight;
  s << " x=" << c.x << " y=" << c.y << " w=" << c.width << " h=" << c.height << " sx=" << c.sx << " sy=" << c.sy;
  return s.str();
}

PairCase RandomPairCase(std::uint32_t index, int dstBits, int srcBits, bool withMask) {
  // The odd multiplier keeps distinct indices on distinct seeds, and unsigned wrap-around is well
  // defined. The draws below share this generator, so adding, removing or reordering one changes
  // the cases that existing indices stand for.
  std::mt19937 rng(index * 2654435761u + 12345u);
  PairCase c;
  c.dstBits = dstBits;
  c.srcBits = srcBits;
  c.dstWidth = ImageSide(rng);
  // The sign only selects the orientation; code that needs a row count takes Abs of the height.
  c.dstHeight = ImageSide(rng) * (Pick(rng, 0, 1) ? -1 : 1);
  c.srcWidth = ImageSide(rng);
  c.srcHeight = ImageSide(rng) * (Pick(rng, 0, 1) ? -1 : 1);
  if (Pick(rng, 0, 40) == 0) c.dstWidth = -Pick(rng, 1, 5);  // a hostile header
  const std::int64_t sw = std::max<LONG>(c.srcWidth, 0), sh = Abs(c.srcHeight);
  // Seven cases in ten fit by construction, so that the pixel comparison runs often; freely drawn
  // values often miss the source and would test only the refusal.
  if (Pick(rng, 0, 9) < 7) {
    // A rectangle that fits the source, placed anywhere near the destination.
    c.width = Pick(rng, 0, static_cast<int>(sw));
    // Drawn after the width, so sx + width cannot pass the edge: with sw 10 and width 4, sx is 0
    // to 6.
    c.sx = Pick(rng, 0, static_cast<int>(sw - c.width));
    const int h = Pick(rng, 0, static_cast<int>(sh));
    c.sy = Pick(rng, 0, static_cast<int>(sh - h));
    c.height = Pick(rng, 0, 1) ? -h : h;
    // A negative width still passes SourceFits, as sx + width only gets smaller. The model then
    // has no pairs, so the default expectation is S_OK with nothing written.
    if (Pick(rng, 0, 12) == 0) c.width = -Pick(rng, 1, 5);
  } else {
    c.width = Extent(rng, sw);
    c.height = Extent(rng, sh);
    c.sx = Coordinate(rng, sw);
    c.sy = Coordinate(rng, sh);
  }
  // The destination width may have been made negative above, hence the clamp before it serves as a
  // range.
  c.x = Coordinate(rng, std::max<LONG>(c.dstWidth, 0));
  c.y = Coordinate(rng, Abs(c.dstHeight));
  // Replaces x in a quarter of the cases, and y likewise, so clipping at the origin edges is
  // common.
  if (Pick(rng, 0, 3) == 0) c.x = -Pick(rng, 0, 6);
  if (Pick(rng, 0, 3) == 0) c.y = -Pick(rng, 0, 6);
  if (withMask) {
    c.withMask = true;
    // From two smaller to three larger than the source, so some masks are too small for a
    // rectangle that the source itself would allow. The clamp comes before the sign, which keeps
    // the mask in the source's orientation.
    c.maskWidth = std::max<LONG>(c.srcWidth + Pick(rng, -2, 3), 0);
    c.maskHeight = static_cast<LONG>(std::max<std::int64_t>(sh + Pick(rng, -2, 3), 0)) * (c.srcHeight < 0 ? -1 : 1);
  }
  return c;
}

// Touching the far edge is allowed, so an empty rectangle at sx = srcWidth fits while one at
// srcWidth + 1 does not. The height's sign plays no part.
bool SourceFits(const PairCase& c) {
  const std::int64_t h = Abs(c.height);
  if (c.sx < 0 || c.sy < 0) return false;
  // Summed in 64 bits: sx = INT_MAX - 5 with width 7 would wrap to a negative number in 32 bits
  // and seem to fit.
  if (std::int64_t{c.sx} + c.width > c.srcWidth || std::int64_t{c.sy} + h > Abs(c.srcHeight)) return false;
  if (c.withMask && (std::int64_t{c.sx} + c.width > c.maskWidth || std::int64_t{c.sy} + h > Abs(c.maskHeight)))
    return false;
  return true;
}

std::vector<PixelPair> ReferencePairs(const PairCase& c) {
  std::vector<PixelPair> pairs;
  if (!SourceFits(c)) return pairs;
  // Without a mask hm is 0 and every maskRow comes out negative, so maskRow may be used only when
  // the case has a mask.
  const std::int64_t hd = Abs(c.dstHeight), hs = Abs(c.srcHeight), hm = Abs(c.maskHeight);
  const bool same = (c.dstHeight < 0) == (c.srcHeight < 0);
  const std::int64_t h = Abs(c.height);
  // Walk the destination pixels the rectangle covers (bounded by the image,
  // whatever the extents are).
  const std::int64_t y0 = std::max<std::int64_t>(0, c.y), y1 = std::min<std::int64_t>(hd, std::int64_t{c.y} + h);
  const std::int64_t x0 = std::max<std::int64_t>(0, c.x);
  const std::int64_t x1 = std::min<std::int64_t>(c.dstWidth, std::int64_t{c.x} + c.width);
  for (std::int64_t dy = y0; dy < y1; ++dy) {
    const std::int64_t j = dy - c.y;
    for (std::int64_t dx = x0; dx < x1; ++dx) {
      // Offset inside the rectangle, not the image: with x = -2 and width 5, dx runs 0 to 2 while
      // i runs 2 to 4, so the clipped columns are skipped in the source too.
      const std::int64_t i = dx - c.x;
      // With hd 10 and dy 3 the destination row is 6 for equal orientations and 3 for different
      // ones; with hs 8, sy 1 and j 2 the source row is 5 - 1 = 4 hmm
      pairs.push_back(PixelPair{dx, same ? hd - 1 - dy : dy, c.sx + i, hs - 1 - (c.sy + j), hm - 1 - (c.sy + j)});
    }
  }
  return pairs;
}

PairImages MakeImages(const PairCase& c, std::mt19937& rng) {
  PairImages images;
  images.dst = std::make_unique<CanaryImage>(c.dstWidth, c.dstHeight, c.dstBits);
  images.src = std::make_unique<CanaryImage>(c.srcWidth, c.srcHeight, c.srcBits);
  images.dst->FillRandom(rng);
  images.src->FillRandom(rng);
  if (c.withMask) {
    images.mask = std::make_unique<CanaryImage>(c.maskWidth, c.maskHeight, c.srcBits);
    images.mask->FillRandom(rng);
  }
  return images;
}

void CheckPairGeometry(int cases, int dstBits, int srcBits, bool withMask, const PairCall& call, const PairRule& rule,
                       std::uint32_t firstCase, const PairAccepts& accepts) {
  for (std::uint32_t index = firstCase; index < firstCase + static_cast<std::uint32_t>(cases); ++index) {
    const PairCase c = RandomPairCase(index, dstBits, srcBits, withMask);
    SCOPED_TRACE("case " + std::to_string(index) + ": " + Describe(c));
    std::mt19937 rng(index);
    PairImages images = MakeImages(c, rng);
    const std::vector<std::uint8_t> before = images.dst->Pixels();
    const HRESULT hr = call(images, c);
    ASSERT_TRUE(images.dst->CanariesIntact()) << "wrote outside the destination";
    ASSERT_TRUE(images.src->CanariesIntact()) << "wrote outside the source";
    if (!(accepts ? accepts(c) : SourceFits(c))) {
      ASSERT_EQ(hr, E_INVALIDARG);
      ASSERT_EQ(images.dst->FirstDifference(before), "");
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    // Build the expected destination: unchanged except at the pairs.
    CanaryImage expected(c.dstWidth, c.dstHeight, c.dstBits, 0);
    expected.SetPixels(before);
    const std::vector<PixelPair> pairs = ReferencePairs(c);
    if (!rule) {
      // Without a rule only the set of written pixels is checked.
      std::vector<std::uint8_t> touched(before.size(), 0);
      const std::int64_t used = std::int64_t{c.dstWidth} * expected.pixelBytes();
      for (const PixelPair& p : pairs)
        std::memset(&touched[static_cast<std::size_t>(p.dstRow * used + p.dstX * expected.pixelBytes())], 1,
                    static_cast<std::size_t>(expected.pixelBytes()));
      const std::vector<std::uint8_t> after = images.dst->Pixels();
      for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_TRUE(touched[i] || after[i] == before[i]) << "byte " << i << " outside the rectangle changed";
      continue;
    }
    for (const PixelPair& p : pairs) {
      const std::uint8_t* m = images.mask ? images.mask->At(p.srcX, p.maskRow) : nullptr;
      std::uint8_t old[4];
      std::memcpy(old, expected.At(p.dstX, p.dstRow), static_cast<std::size_t>(expected.pixelBytes()));
      rule(old, images.src->At(p.srcX, p.srcRow), m, expected.At(p.dstX, p.dstRow));
    }
    ASSERT_EQ(images.dst->FirstDifference(expected.Pixels()), "");
  }
}

std::string Describe(const SingleCase& c) {
  std::ostringstream s;
  s << "image " << c.imageWidth << "x" << c.imageHeight << "@" << c.bits << " x=" << c.x << " y=" << c.y
    << " w=" << c.width << " h=" << c.height;
  return s.str();
}

SingleCase RandomSingleCase(std::uint32_t index, int bits) {
  std::mt19937 rng(index * 2246822519u + 777u);
  SingleCase c;
  c.bits = bits;
  c.imageWidth = ImageSide(rng);
  c.imageHeight = ImageSide(rng) * (Pick(rng, 0, 1) ? -1 : 1);
  if (Pick(rng, 0, 40) == 0) c.imageWidth = -Pick(rng, 1, 5);
  const std::int64_t w = std::max<LONG>(c.imageWidth, 0), h = Abs(c.imageHeight);
  c.x = Coordinate(rng, w);
  c.y = Coordinate(rng, h);
  if (Pick(rng, 0, 3) == 0) c.x = -Pick(rng, 0, 6);
  if (Pick(rng, 0, 3) == 0) c.y = -Pick(rng, 0, 6);
  c.width = Extent(rng, w);
  c.height = Extent(rng, h);
  return c;
}

std::vector<std::pair<std::int64_t, std::int64_t>> ReferenceCover(const SingleCase& c) {
  std::vector<std::pair<std::int64_t, std::int64_t>> cover;
  const std::int64_t hi = Abs(c.imageHeight), h = Abs(c.height);
  const std::int64_t y0 = std::max<std::int64_t>(0, c.y), y1 = std::min<std::int64_t>(hi, std::int64_t{c.y} + h);
  const std::int64_t x0 = std::max<std::int64_t>(0, c.x);
  const std::int64_t x1 = std::min<std::int64_t>(c.imageWidth, std::int64_t{c.x} + c.width);
  for (std::int64_t py = y0; py < y1; ++py)
    for (std::int64_t px = x0; px < x1; ++px) cover.emplace_back(px, hi - 1 - py);
  return cover;
}

void CheckSingleGeometry(int cases, int bits, const SingleCall& call, const SingleRule& rule, std::uint32_t firstCase,
                         const SingleAccepts& accepts) {
  for (std::uint32_t index = firstCase; index < firstCase + static_cast<std::uint32_t>(cases); ++index) {
    const SingleCase c = RandomSingleCase(index, bits);
    SCOPED_TRACE("case " + std::to_string(index) + ": " + Describe(c));
    std::mt19937 rng(index);
    CanaryImage image(c.imageWidth, c.imageHeight, c.bits);
    image.FillRandom(rng);
    CanaryImage original(c.imageWidth, c.imageHeight, c.bits, 0);
    const std::vector<std::uint8_t> before = image.Pixels();
    original.SetPixels(before);
    const HRESULT hr = call(image, c);
    ASSERT_TRUE(image.CanariesIntact()) << "wrote outside the image";
    if (accepts && !accepts(c)) {
      ASSERT_EQ(hr, E_INVALIDARG);
      ASSERT_EQ(image.FirstDifference(before), "");
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    CanaryImage expected(c.imageWidth, c.imageHeight, c.bits, 0);
    expected.SetPixels(before);
    const auto cover = ReferenceCover(c);
    if (!rule) {
      std::vector<std::uint8_t> touched(before.size(), 0);
      const std::int64_t used = std::int64_t{c.imageWidth} * image.pixelBytes();
      for (const auto& [x, row] : cover)
        std::memset(&touched[static_cast<std::size_t>(row * used + x * image.pixelBytes())], 1,
                    static_cast<std::size_t>(image.pixelBytes()));
      const std::vector<std::uint8_t> after = image.Pixels();
      for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_TRUE(touched[i] || after[i] == before[i]) << "byte " << i << " outside the rectangle changed";
      continue;
    }
    for (const auto& [x, row] : cover) rule(original, x, row, expected.At(x, row));
    ASSERT_EQ(image.FirstDifference(expected.Pixels()), "");
  }
}

}  // namespace iu::test
