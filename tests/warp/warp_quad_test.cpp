// The six warp methods as a host calls them: the placements of the worked
// examples, argument checks, clamping of far points, the creating methods,
// and thousands of random quadrilaterals against the literal model with
// fenced buffers.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "canary_image.h"
#include "component.h"
#include "cpu_levels.h"
#include "reference_warp.h"

namespace iu {
namespace {

using test::CanaryImage;

// Drives the warp methods through `utility` on fenced images and compares whole pixel buffers. The
// small tests state their expected pixels directly, or take them from a second warp that must give
// the same bytes. The random tests build a `QuadCase` from an index, and `CheckQuad` has the model
// draw it on a copy of the destination's starting pixels before the real call. That order makes
// pixels the warp should leave alone part of the comparison. Points count y from the origin edge
// while pixels are read by memory row, so y corresponds to memory row height - 1 - y.
class Warp : public test::ComponentTest {};

// Numbered source pixels have alpha 0xFF, so a pixel copied from such a source cannot be mistaken
// for this mark.
constexpr std::uint32_t kMark = 0x5A5A5A5Au;

// 4 x 3 source, every pixel different.
void FillNumbered(CanaryImage& src) {
  // The numbers stay distinct for widths up to 16. In a 4 x 3 source they run from 1 at (0, 0) to
  // 2 * 16 + 3 + 1 = 36 at (3, 2).
  for (std::int64_t r = 0; r < src.rows(); ++r)
    for (LONG x = 0; x < src.width(); ++x) src.Set32(x, r, 0xFF000000u | static_cast<std::uint32_t>(r * 16 + x + 1));
}

TEST_F(Warp, PlacesTheSourceOnItsCornersInEveryOrientation) {
  // The points are as far apart as the source's corner pixels, 3 columns and 2 rows, so the scale
  // is exactly 1 and each drawn pixel must be an unblended copy.
  const POINT points[4] = {{0, 0}, {3, 0}, {0, 2}, {3, 2}};
  // One expectation serves all four sign combinations: a negative height changes the header, but
  // the pixels are still compared by memory row.
  for (LONG dstSign : {1, -1})
    for (LONG srcSign : {1, -1}) {
      CanaryImage dst(10, 10 * dstSign, 32), src(4, 3 * srcSign, 32);
      dst.Fill(kMark);
      FillNumbered(src);
      ASSERT_EQ(utility->WarpImage(dst.record(), points, 4, src.record(), 0, 0, 4, 3, IU_FILTER_POINT, 0), S_OK);
      // Rows 1 and 2 from each image's origin edge, columns 0 to 2.
      for (LONG y = 0; y < 10; ++y)
        for (LONG x = 0; x < 10; ++x) {
          // Coverage is half open in memory order: column 3 and memory row 9 (y = 0) lie on the
          // excluded edges. At y = 1 the destination's memory row 8 takes source row 1, and at y =
          // 2 row 7 takes source row 0.
          const bool inside = x <= 2 && (y == 1 || y == 2);
          EXPECT_EQ(dst.Get32(x, 9 - y), inside ? src.Get32(x, 2 - y) : kMark)
              << "x " << x << " y " << y << " orientations " << dstSign << srcSign;
        }
      EXPECT_TRUE(dst.CanariesIntact());
    }
}

// Exchanging left with right, or top with bottom, reverses the winding of both triangles; doing
// both restores it. The reversed placements still succeed, they just draw nothing.
TEST_F(Warp, MirroredPlacementDrawsNothingAndHalfTurnTurns) {
  CanaryImage dst(10, 10, 32), src(4, 3, 32);
  FillNumbered(src);
  dst.Fill(kMark);
  const std::vector<std::uint8_t> before = dst.Pixels();
  const POINT mirrored[4] = {{3, 0}, {0, 0}, {3, 2}, {0, 2}};
  const POINT flipped[4] = {{0, 2}, {3, 2}, {0, 0}, {3, 0}};
  EXPECT_EQ(utility->WarpImage(dst.record(), mirrored, 4, src.record(), 0, 0, 4, 3, IU_FILTER_BILINEAR, 0), S_OK);
  EXPECT_EQ(utility->WarpImage(dst.record(), flipped, 4, src.record(), 0, 0, 4, 3, IU_FILTER_POINT, 0), S_OK);
  // One comparison covers both mirrored calls. It also establishes that the image still holds only
  // the mark, which the half turn below relies on for the pixels around it.
  EXPECT_EQ(dst.FirstDifference(before), "");

  const POINT turned[4] = {{3, 2}, {0, 2}, {3, 0}, {0, 0}};
  ASSERT_EQ(utility->WarpImage(dst.record(), turned, 4, src.record(), 0, 0, 4, 3, IU_FILTER_POINT, 0), S_OK);
  for (LONG row = 0; row < 10; ++row)
    for (LONG x = 0; x < 10; ++x) {
      std::uint32_t expected = kMark;
      // P1 at (0, 2) is memory position (0, 7) and carries source pixel (3, 2), which is 3 - 0 and
      // 9 - 7. Column 3 and memory row 9 are excluded as before, so source column 0 and source row
      // 0 do not appear.
      if (x <= 2 && (row == 7 || row == 8)) expected = src.Get32(3 - x, 9 - row);
      EXPECT_EQ(dst.Get32(x, row), expected) << "x " << x << " memory row " << row;
    }
}

// A valid request, changed by each case of the table below.
struct Request {
  CanaryImage* dst;
  CanaryImage* src;
  const POINT* points;
  // The defaults select the whole 4 x 3 source, so a case changes only the fields it is about.
  LONG count = 4, sx = 0, sy = 0, sw = 4, sh = 3, mode = IU_FILTER_BILINEAR;
  // Flags stand in for null images because the test still reads `dst` and `src` after the call.
  // `nullDst` affects only the record form of the methods, `nullBits` and `nullHeader` only the
  // raw form.
  bool nullDst = false, nullSrc = false, nullBits = false, nullHeader = false;
};

TEST_F(Warp, RefusesBadArgumentsWithoutWriting) {
  CanaryImage dst(8, 8, 32), src(4, 3, 32), src24(4, 3, 24), dst24(8, 8, 24);
  // For the images of size 0 the cases also set the matching extent to 0, so the rectangle itself
  // fits (0 + 0 <= 0) and the size alone has to cause the refusal.
  CanaryImage emptySrc(0, 3, 32), flatSrc(4, 0, 32), emptyDst(0, 8, 32), flatDst(8, 0, 32), negSrc(-4, 3, 32);
  const POINT points[4] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}};
  const struct {
    const char* name;
    // The cases isolate one check each. With sx = -1 and sw = 1 the end, 0, is within the width,
    // so only the start is bad. 2 + INT_MAX does not fit in 32 bits, and a wrapped, negative sum
    // would pass a plain comparison with the width.
    std::function<void(Request&)> change;
  } cases[] = {
      {"three points", [](Request& r) { r.count = 3; }},
      {"null points", [](Request& r) { r.points = nullptr; }},
      {"mode 2", [](Request& r) { r.mode = 2; }},
      {"mode -1", [](Request& r) { r.mode = -1; }},
      {"null source", [](Request& r) { r.nullSrc = true; }},
      {"null destination", [](Request& r) { r.nullDst = true; }},
      {"null destination pixels", [](Request& r) { r.nullBits = true; }},
      {"null destination header", [](Request& r) { r.nullHeader = true; }},
      {"24-bit source", [&](Request& r) { r.src = &src24; }},
      {"24-bit destination", [&](Request& r) { r.dst = &dst24; }},
      {"negative sx", [](Request& r) { r.sx = -1, r.sw = 1; }},
      {"negative sy", [](Request& r) { r.sy = -1, r.sh = 1; }},
      {"too wide", [](Request& r) { r.sx = 1; }},
      {"too tall", [](Request& r) { r.sy = 1; }},
      {"sx + sw overflows", [](Request& r) { r.sx = 2, r.sw = INT_MAX; }},
      {"sy + sh overflows", [](Request& r) { r.sy = 2, r.sh = INT_MAX; }},
      {"source width 0", [&](Request& r) { r.src = &emptySrc, r.sw = 0; }},
      {"source width negative", [&](Request& r) { r.src = &negSrc, r.sw = -4; }},
      {"source height 0", [&](Request& r) { r.src = &flatSrc, r.sh = 0; }},
      {"destination width 0", [&](Request& r) { r.dst = &emptyDst; }},
      {"destination height 0", [&](Request& r) { r.dst = &flatDst; }},
  };
  std::mt19937 rng(9);
  // Random contents make a stray write visible; on a uniform image a write of the same value would
  // go unnoticed.
  for (CanaryImage* image : {&dst, &src, &src24, &dst24, &negSrc}) image->FillRandom(rng);
  // Each method form that can express the change must refuse it; the
  // unchanged request draws.
  auto run = [&](const Request& r, bool keyed, bool raw) {
    DibImage* s = r.nullSrc ? nullptr : r.src->record();
    if (raw) {
      void* bits = r.nullBits ? nullptr : r.dst->bits();
      const BITMAPINFOHEADER* header = r.nullHeader ? nullptr : r.dst->header();
      return keyed ? utility->WarpImageKeyedRaw(bits, header, r.points, r.count, s, r.sx, r.sy, r.sw, r.sh, r.mode, 0,
                                                0, 0)
                   : utility->WarpImageRaw(bits, header, r.points, r.count, s, r.sx, r.sy, r.sw, r.sh, r.mode, 0);
    }
    DibImage* d = r.nullDst ? nullptr : r.dst->record();
    return keyed ? utility->WarpImageKeyed(d, r.points, r.count, s, r.sx, r.sy, r.sw, r.sh, r.mode, 0, 0, 0)
                 : utility->WarpImage(d, r.points, r.count, s, r.sx, r.sy, r.sw, r.sh, r.mode, 0);
  };
  for (const auto& c : cases) {
    for (bool keyed : {false, true}) {
      for (bool raw : {false, true}) {
        // `change` modifies the request, so each method form starts from a new one.
        Request r{&dst, &src, points};
        c.change(r);
        // A null that this form cannot express would leave the request valid, and it would draw.
        // "null destination" therefore runs only the two record forms, "null destination pixels"
        // only the two raw ones.
        if (raw ? r.nullDst : (r.nullBits || r.nullHeader)) continue;
        // Taken after `change`, which may have switched `r.dst` to another image.
        const std::vector<std::uint8_t> before = r.dst->Pixels();
        EXPECT_EQ(run(r, keyed, raw), E_INVALIDARG) << c.name << (keyed ? " keyed" : "") << (raw ? " raw" : "");
        EXPECT_EQ(r.dst->FirstDifference(before), "") << c.name;
        EXPECT_TRUE(r.dst->CanariesIntact() && r.src->CanariesIntact()) << c.name;
      }
    }
  }
  // The control: the unchanged request succeeds and alters pixels, so the refusals above come from
  // the change made and not from the base arguments.
  const std::vector<std::uint8_t> before = dst.Pixels();
  EXPECT_EQ(run(Request{&dst, &src, points}, false, false), S_OK);
  EXPECT_NE(dst.FirstDifference(before), "");
}

TEST_F(Warp, AcceptsExtentsAtTheLimitsAndWithSigns) {
  CanaryImage dst(8, 8, 32), src(4, 3, 32);
  const POINT points[4] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}};
  // sx + sw equal to the width, negative extents (their sizes are used),
  // and an empty extent at the far edge.
  const LONG cases[][4] = {{0, 0, 4, 3}, {3, 2, 1, 1}, {0, 0, -4, -3}, {3, 2, -9, -9}, {4, 3, 0, 0}};
  // In {3, 2, -9, -9} the size 9 is larger than the source although the signed sum 3 - 9 = -6 is
  // not. Only acceptance and intact fences are checked here, not the pixels.
  for (const auto& c : cases)
    EXPECT_EQ(utility->WarpImageRaw(dst.bits(), dst.header(), points, 4, src.record(), c[0], c[1], c[2], c[3],
                                    IU_FILTER_BILINEAR, 0),
              S_OK);
  EXPECT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
}

// The image a warp writes into a fresh copy of `dst`.
std::vector<std::uint8_t> WarpInto(IImageUtility* utility, LONG width, LONG height, const POINT* points,
                                   CanaryImage& src, LONG mode, bool keyed, COLORREF key = 0) {
  // The image is not filled here, so comparing two results depends on a new `CanaryImage` starting
  // with the same pixels each time wherever the warp leaves some undrawn.
  CanaryImage dst(width, height, 32);
  // The header's signed sizes are passed on as the extents, so a source with negative height gets
  // a negative sh.
  const BITMAPINFOHEADER& h = *src.header();
  const HRESULT hr =
      keyed ? utility->WarpImageKeyed(dst.record(), points, 4, src.record(), 0, 0, h.biWidth, h.biHeight, mode, 0, key,
                                      key)
            : utility->WarpImage(dst.record(), points, 4, src.record(), 0, 0, h.biWidth, h.biHeight, mode, 0);
  // A gtest ASSERT can only be used in a function returning void, so failures here are recorded
  // and the pixels are returned regardless.
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(dst.CanariesIntact());
  return dst.Pixels();
}

TEST_F(Warp, MovesFarPointsOntoTheBorder) {
  CanaryImage src(5, 4, 32);
  std::mt19937 rng(3);
  src.FillRandom(rng);
  // The corners of the 7 x 5 destination's valid range, 0 to 6 and 0 to 4. In the third set below,
  // (-1, INT_MIN + 1) moves to (0, 0) and (7, INT_MAX) to (6, 4), so both a one-pixel excess and
  // an extreme one are covered.
  const POINT border[4] = {{0, 0}, {6, 0}, {0, 4}, {6, 4}};
  const std::vector<std::uint8_t> expected = WarpInto(utility, 7, 5, border, src, 1, false);
  const POINT distant[][4] = {{{-100, -100}, {1000, -100}, {-100, 1000}, {1000, 1000}},
                              {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}},
                              {{-1, INT_MIN + 1}, {INT_MAX - 1, -7}, {INT_MIN, 5}, {7, INT_MAX}}};
  for (const auto& points : distant) EXPECT_EQ(WarpInto(utility, 7, 5, points, src, 1, false), expected);
}

TEST_F(Warp, KeyedMethodsUseTheirKeysInMode1Only) {
  CanaryImage src(2, 1, 32);
  src.Set32(0, 0, 0xFFFF00FFu);  // magenta
  src.Set32(1, 0, 0xFFFFFFFFu);
  const POINT points[4] = {{0, 0}, {4, 0}, {0, 1}, {4, 1}};
  // With nearest sampling a magenta pixel is copied like any other, so passing it as a key must
  // not change a byte.
  EXPECT_EQ(WarpInto(utility, 5, 2, points, src, 0, true, 0x00FF00FF), WarpInto(utility, 5, 2, points, src, 0, false));
  const std::vector<std::uint8_t> keyed = WarpInto(utility, 5, 2, points, src, 1, true, 0x00FF00FF);
  // Row 1 from the top (memory row 0) holds the span: magenta is dropped,
  // white fades in from alpha 0.
  const std::uint32_t first = keyed[0] | keyed[1] << 8 | keyed[2] << 16 | std::uint32_t{keyed[3]} << 24;
  // Bytes 8 to 11 are the pixel in column 2. The top byte is widened first because shifting a
  // promoted int by 24 could reach its sign bit.
  const std::uint32_t third = keyed[8] | keyed[9] << 8 | keyed[10] << 16 | std::uint32_t{keyed[11]} << 24;
  EXPECT_EQ(first, 0x00FFFFFFu);
  // The source position advances by 1/4 per column, so column 2 samples at 0.5. White has weight
  // 128 there and the dropped magenta adds no alpha: 255 * 128 >> 8 = 127, or 0x7F, with the
  // colour staying white.
  EXPECT_EQ(third, 0x7FFFFFFFu);
  EXPECT_NE(keyed, WarpInto(utility, 5, 2, points, src, 1, false));
}

TEST_F(Warp, CreatingMethodsWarpTheWholeSourceIntoANewImage) {
  std::mt19937 rng(5);
  const POINT points[4] = {{1, 0}, {8, 2}, {0, 6}, {7, 9}};
  for (LONG srcSign : {1, -1})
    for (LONG dstHeight : {10, -10})
      for (bool keyed : {false, true}) {
        CanaryImage src(6, 5 * srcSign, 32);
        src.FillRandom(rng);
        DibImage* made =
            keyed ? utility->WarpToNewImageKeyed(src.record(), 9, dstHeight, points, 4, IU_FILTER_BILINEAR, 0, 0, 0)
                  : utility->WarpToNewImage(src.record(), 9, dstHeight, points, 4, IU_FILTER_BILINEAR, 0);
        ASSERT_NE(made, nullptr);
        // The sign must survive as well as the size, since it gives the new image's row order.
        EXPECT_EQ(made->info.bmiHeader.biHeight, dstHeight);
        CanaryImage expected(9, dstHeight, 32);
        ASSERT_EQ(keyed ? utility->WarpImageKeyed(expected.record(), points, 4, src.record(), 0, 0, 6, 5 * srcSign,
                                                  IU_FILTER_BILINEAR, 0, 0, 0)
                        : utility->WarpImage(expected.record(), points, 4, src.record(), 0, 0, 6, 5 * srcSign,
                                             IU_FILTER_BILINEAR, 0),
                  S_OK);
        // Pixels outside the quadrilateral are compared too, so the new image must start out with
        // the same contents as a new `CanaryImage`.
        EXPECT_EQ(test::RecordPixels(made), expected.Pixels());
        // The caller owns the returned image and releases it here, after its last use.
        EXPECT_EQ(utility->DestroyImage(made), S_OK);
      }
}

TEST_F(Warp, CreatingMethodsReturnNothingOnFailure) {
  CanaryImage src(4, 3, 32), src24(4, 3, 24), empty(0, 3, 32);
  const POINT points[4] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}};
  const struct {
    const char* name;
    DibImage* src;
    const POINT* points;
    LONG count, width, height, mode;
  } cases[] = {
      {"three points", src.record(), points, 3, 8, 8, 1},    {"null points", src.record(), nullptr, 4, 8, 8, 1},
      {"null source", nullptr, points, 4, 8, 8, 1},          {"mode 2", src.record(), points, 4, 8, 8, 2},
      {"24-bit source", src24.record(), points, 4, 8, 8, 0}, {"empty source", empty.record(), points, 4, 8, 8, 1},
      {"width 0", src.record(), points, 4, 0, 8, 1},         {"height 0", src.record(), points, 4, 8, 0, 0},
  };
  // A leaked image would show under the leak checker.
  for (const auto& c : cases) {
    // A failure has no error code in these methods; the null pointer is the only signal.
    EXPECT_EQ(utility->WarpToNewImage(c.src, c.width, c.height, c.points, c.count, c.mode, 0), nullptr) << c.name;
    EXPECT_EQ(utility->WarpToNewImageKeyed(c.src, c.width, c.height, c.points, c.count, c.mode, 0, 0, 0), nullptr)
        << c.name;
  }
}

// Random quadrilaterals of every kind on small images of both orientations.
struct QuadCase {
  LONG dstWidth, dstHeight, srcWidth, srcHeight;
  POINT points[4];
  LONG sx, sy, sw, sh, mode;
  bool keyed;
};

QuadCase RandomQuad(std::uint32_t index) {
  // The index is the only seed, so a failing case can be rebuilt from the number in the trace
  // without running those before it.
  std::mt19937 rng(index);
  // Drawing in 64 bits and narrowing afterwards is lossless here, as every range used lies within
  // INT_MIN to INT_MAX.
  auto integer = [&](std::int64_t lo, std::int64_t hi) {
    return static_cast<LONG>(std::uniform_int_distribution<std::int64_t>(lo, hi)(rng));
  };
  QuadCase c;
  c.dstWidth = integer(1, 24), c.dstHeight = integer(1, 24) * (integer(0, 1) ? 1 : -1);
  c.srcWidth = integer(1, 16), c.srcHeight = integer(1, 16) * (integer(0, 1) ? 1 : -1);
  const LONG wd = c.dstWidth, hd = std::abs(c.dstHeight);
  // Values 3 and 4 both reach the default, so far points come up in about two cases of five.
  switch (integer(0, 4)) {
    case 0: {  // a turned, scaled rectangle (convex), possibly reaching outside
      const double angle = integer(0, 359) * 3.14159265358979 / 180, scale = integer(1, 40) / 10.0;
      const double cx = integer(-4, wd + 4), cy = integer(-4, hd + 4);
      // Sides range from 0.1 to 64 pixels. Rounding the corners can collapse the smallest: a 1 x 1
      // rectangle at scale 0.1 becomes a single point, so this branch yields some degenerate
      // shapes too.
      const double w = integer(1, 16) * scale, h = integer(1, 16) * scale;
      const double corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
      for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        c.points[i] = {static_cast<LONG>(std::lround(cx + x * std::cos(angle) - y * std::sin(angle))),
                       static_cast<LONG>(std::lround(cy + x * std::sin(angle) + y * std::cos(angle)))};
      }
      break;
    }
    case 1:  // any four points: concave and self-crossing shapes
      for (auto& p : c.points) p = {integer(-3, wd + 3), integer(-3, hd + 3)};
      break;
    case 2:  // degenerate: repeated points, lines
      c.points[0] = {integer(0, wd), integer(0, hd)};
      // Each point either repeats P0 or shares its y, so all four lie on one row and the area is
      // 0. The swap below changes the order but not that.
      for (int i = 1; i < 4; ++i) c.points[i] = integer(0, 1) ? c.points[0] : POINT{integer(0, wd), c.points[0].y};
      if (integer(0, 1)) std::swap(c.points[1], c.points[2]);
      break;
    default:  // far outside, near the limits of 32 bits
      // Each coordinate chooses its range separately, so one quadrilateral can mix nearby values
      // with extreme ones.
      for (auto& p : c.points)
        p = {integer(0, 1) ? integer(INT_MIN, INT_MAX) : integer(-40, 40),
             integer(0, 1) ? integer(INT_MIN, INT_MAX) : integer(-40, 40)};
      break;
  }
  const LONG ws = c.srcWidth, hs = std::abs(c.srcHeight);
  c.sx = integer(0, ws - 1), c.sy = integer(0, hs - 1);
  // The extent ends at the source's edge at most, because `CheckQuad` expects S_OK for each case.
  // With a width of 16 and sx = 10, sw is 0 to 6; 0 gives an empty extent. The sign changes below
  // keep the size.
  c.sw = integer(0, ws - c.sx), c.sh = integer(0, hs - c.sy);
  if (integer(0, 3) == 0) c.sw = -c.sw;
  if (integer(0, 3) == 0) c.sh = -c.sh;
  c.mode = integer(IU_FILTER_POINT, IU_FILTER_BILINEAR);
  c.keyed = integer(0, 1);
  return c;
}

// Warps case `c` (images filled from `seed`) through the raw methods and
// checks it against the model: S_OK, nothing written outside the destination
// or into the source, every pixel as the model has it, and every sample
// position the model computes within 1/256 of the source.
void CheckQuad(IImageUtility* utility, const QuadCase& c, std::uint32_t seed) {
  const COLORREF key1 = 0x00FF00FF, key2 = 0x00000000;
  std::mt19937 rng(seed);
  CanaryImage dst(c.dstWidth, c.dstHeight, 32), src(c.srcWidth, c.srcHeight, 32);
  dst.FillRandom(rng);
  src.FillRandom(rng);
  std::bernoulli_distribution special(0.3);
  // About 30 % of the pixels become special, in a checkerboard of two kinds: alpha cleared with
  // the colour kept, or magenta with alpha 1. The latter is not transparent by its alpha, so only
  // the match with `key1` can drop it.
  for (std::int64_t r = 0; r < src.rows(); ++r)
    for (LONG x = 0; x < src.width(); ++x)
      if (special(rng)) src.Set32(x, r, (x + r) % 2 ? src.Get32(x, r) & 0x00FFFFFFu : 0x01FF00FFu);
  const std::vector<std::uint8_t> srcBefore = src.Pixels();
  std::vector<std::uint8_t> expected = dst.Pixels();
  // Mode 0 selects the nearest filter even for a keyed case, since the keys have no effect there.
  const test::RefFilter filter = c.mode == IU_FILTER_POINT ? test::RefFilter::kNearest
                                 : c.keyed                 ? test::RefFilter::kBilinearKeyed
                                                           : test::RefFilter::kBilinear;
  // The model reads the saved copy, which must outlive `ref`, as that holds only a pointer. It
  // works on memory rows, so it takes the height without its sign.
  const test::RefSource ref{srcBefore.data(), c.srcWidth, std::abs(c.srcHeight), key1, key2};
  const std::string problem = test::ReferenceWarpQuad(expected.data(), c.dstWidth, std::abs(c.dstHeight), c.points, ref,
                                                      c.sx, c.sy, c.sw, c.sh, filter);
  ASSERT_EQ(problem, "");
  const HRESULT hr = c.keyed ? utility->WarpImageKeyedRaw(dst.bits(), dst.header(), c.points, 4, src.record(), c.sx,
                                                          c.sy, c.sw, c.sh, c.mode, 0, key1, key2)
                             : utility->WarpImageRaw(dst.bits(), dst.header(), c.points, 4, src.record(), c.sx, c.sy,
                                                     c.sw, c.sh, c.mode, 0);
  ASSERT_EQ(hr, S_OK);
  ASSERT_TRUE(dst.CanariesIntact() && src.CanariesIntact());
  ASSERT_EQ(src.FirstDifference(srcBefore), "");
  ASSERT_EQ(dst.FirstDifference(expected), "");
}

void RunRandomQuads(IImageUtility* utility, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t index = first; index < first + count; ++index) {
    SCOPED_TRACE(::testing::Message() << "case " << index);
    CheckQuad(utility, RandomQuad(index), index);
    // A failed ASSERT leaves only `CheckQuad`, so without this test the loop would go on through
    // the remaining cases.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(Warp, RandomQuadrilateralsMatchTheModelAtEveryLevel) {
  // Each level runs the same 5000 indices against the same model, so passing also means the levels
  // agree with each other.
  test::AtEveryLevel([&](cpu::Level) { RunRandomQuads(utility, 0, 5000); });
}

// Long thin triangles across large images: the edges and positions are
// carried over thousands of rows, with steps of many source pixels per
// destination pixel.
TEST_F(Warp, LongSliversSampleInsideTheSource) {
  std::mt19937 rng(11);
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(::testing::Message() << "sliver " << i);
    QuadCase c;
    c.dstWidth = 1024, c.dstHeight = integer(0, 1) ? 1024 : -1024;
    c.srcWidth = 1500, c.srcHeight = integer(0, 1) ? 1400 : -1400;
    // Two far corners, the other two a pixel or two off the line between,
    // on the sides that keep both triangles drawn.
    const POINT a{integer(0, 20), integer(0, 20)}, b{integer(1000, 1023), integer(1000, 1023)};
    // The middle point lies on the 45-degree line through `a`: for a = (10, 4) and mx = 500, my is
    // 494. The offset of up to 300 moves it along that line, which varies the lengths of the two
    // halves.
    const LONG mx = (a.x + b.x) / 2 + integer(-300, 300), my = mx - a.x + a.y;
    const LONG d1 = integer(1, 2), d2 = integer(1, 2);
    c.points[0] = a, c.points[3] = b;
    // P1 moves right and towards y = 0, P2 the opposite way, so they fall on different sides of
    // the line. They end up 2 to 4 columns apart yet carry opposite corners of the 1500 x 1400
    // source, which makes the steps per pixel so large.
    c.points[1] = {mx + d1, my - d1};
    c.points[2] = {mx - d2, my + d2};
    c.sx = 0, c.sy = 0, c.sw = 1500, c.sh = 1400;
    c.mode = integer(IU_FILTER_POINT, IU_FILTER_BILINEAR), c.keyed = integer(0, 1);
    CheckQuad(utility, c, i);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace iu
