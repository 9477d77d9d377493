// The rectangle rule: MapPair and MapSingle against the independent model of
// the test support, over thousands of random cases, and the rule's worked
// examples.
#include "dib/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "geometry_harness.h"

namespace iu {
namespace {

using test::CanaryImage;
using test::PairCase;
using test::PairImages;

// Copies every mapped pixel pair (the low bytes the two depths share), so the
// mapping alone decides what is written.
HRESULT MappedCopy(PairImages& im, const PairCase& c) {
  PairRequest r;
  r.dstBits = im.dst->bits();
  r.dstHeader = im.dst->header();
  r.dstBitCount = c.dstBits;
  r.x = c.x, r.y = c.y, r.width = c.width, r.height = c.height;
  r.srcBits = im.src->bits();
  r.srcHeader = im.src->header();
  r.srcBitCount = c.srcBits;
  r.sx = c.sx, r.sy = c.sy;
  if (c.withMask) {
    r.hasMask = true;
    r.maskBits = im.mask->bits();
    r.maskHeader = im.mask->header();
  }
  PairMapping m;
  const HRESULT hr = MapPair(r, &m);
  if (hr != S_OK || m.Empty()) return hr;
  const int n = std::min(m.dstPixelBytes, m.srcPixelBytes);
  for (std::int32_t k = 0; k < m.rows; ++k) {
    for (std::int32_t i = 0; i < m.cols; ++i) {
      std::uint8_t* d = m.DstRow(k) + i * m.dstPixelBytes;
      std::memcpy(d, m.SrcRow(k) + i * m.srcPixelBytes, n);
      // The mask's first byte lands in the destination's last byte, so a
      // wrong mask row shows.
      if (c.withMask) d[m.dstPixelBytes - 1] = m.MaskRow(k)[i * m.srcPixelBytes];
    }
  }
  return S_OK;
}

void CopyRule(const PairCase& c, const std::uint8_t* src, const std::uint8_t* mask, std::uint8_t* out) {
  const int db = c.dstBits / 8, n = std::min(c.dstBits, c.srcBits) / 8;
  std::memcpy(out, src, n);
  if (mask) out[db - 1] = mask[0];
}

class PairGeometry : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(PairGeometry, MatchesTheModelOnRandomCases) {
  const auto [dstBits, srcBits, withMask] = GetParam();
  PairCase shape;
  shape.dstBits = dstBits, shape.srcBits = srcBits;
  test::CheckPairGeometry(4000, dstBits, srcBits, withMask, MappedCopy,
                          [&](const std::uint8_t*, const std::uint8_t* s, const std::uint8_t* m, std::uint8_t* out) {
                            CopyRule(shape, s, m, out);
                          });
}

INSTANTIATE_TEST_SUITE_P(AllDepths, PairGeometry,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Values(24, 32), ::testing::Bool()));

PairRequest Request(CanaryImage& dst, CanaryImage& src, LONG x, LONG y, LONG w, LONG h, LONG sx, LONG sy) {
  PairRequest r;
  r.dstBits = dst.bits(), r.dstHeader = dst.header(), r.dstBitCount = dst.header()->biBitCount;
  r.srcBits = src.bits(), r.srcHeader = src.header(), r.srcBitCount = src.header()->biBitCount;
  r.x = x, r.y = y, r.width = w, r.height = h, r.sx = sx, r.sy = sy;
  return r;
}

TEST(PairGeometry, WorkedExampleBottomUpSourceTopDownDestination) {
  CanaryImage src(100, 50, 32), dst(80, -60, 32);
  PairMapping m;
  ASSERT_EQ(MapPair(Request(dst, src, 70, 55, 20, 10, 0, 0), &m), S_OK);
  EXPECT_EQ(m.cols, 10);
  EXPECT_EQ(m.rows, 5);
  // Source memory rows 45..49 go to destination memory rows 59 down to 55.
  EXPECT_EQ(m.SrcRow(0), src.At(0, 45));
  EXPECT_EQ(m.SrcRow(4), src.At(0, 49));
  EXPECT_EQ(m.DstRow(0), dst.At(70, 59));
  EXPECT_EQ(m.DstRow(4), dst.At(70, 55));
}

TEST(PairGeometry, SourceBoundsAreInclusiveAndExact) {
  CanaryImage src(10, 6, 32), dst(20, 20, 32);
  PairMapping m;
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 10, 6, 0, 0), &m), S_OK);
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 10, -6, 0, 0), &m), S_OK);  // |height|
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 11, 6, 0, 0), &m), E_INVALIDARG);
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 10, 7, 0, 0), &m), E_INVALIDARG);
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 9, 5, 1, 2), &m), E_INVALIDARG);
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 1, 1, -1, 0), &m), E_INVALIDARG);
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 1, 1, 0, -1), &m), E_INVALIDARG);
  // The source check holds even when the destination would clip everything.
  EXPECT_EQ(MapPair(Request(dst, src, 500, 500, 11, 1, 0, 0), &m), E_INVALIDARG);
}

TEST(PairGeometry, RefusesNullPointersAndOtherBitCounts) {
  CanaryImage src(4, 4, 32), dst(4, 4, 32);
  PairMapping m;
  PairRequest r = Request(dst, src, 0, 0, 4, 4, 0, 0);
  r.dstBitCount = 24;
  EXPECT_EQ(MapPair(r, &m), E_INVALIDARG);
  r = Request(dst, src, 0, 0, 4, 4, 0, 0);
  r.srcHeader = nullptr;
  EXPECT_EQ(MapPair(r, &m), E_INVALIDARG);
  r = Request(dst, src, 0, 0, 4, 4, 0, 0);
  r.hasMask = true;  // mask pointers missing
  EXPECT_EQ(MapPair(r, &m), E_INVALIDARG);
}

TEST(PairGeometry, ExtremeArgumentsNeverWrap) {
  CanaryImage src(8, 8, 32), dst(8, 8, 32);
  PairMapping m;
  // x + width and sx + width overflow 32 bits: the source check refuses.
  EXPECT_EQ(MapPair(Request(dst, src, INT_MAX, 0, INT_MAX, 1, 0, 0), &m), E_INVALIDARG);
  // sx + width = -1 fits: a negative width leaves nothing, computed without wrapping.
  ASSERT_EQ(MapPair(Request(dst, src, 0, 0, INT_MIN, 1, INT_MAX, 0), &m), S_OK);
  EXPECT_TRUE(m.Empty());
  // A negative width leaves nothing to do, whatever x is.
  ASSERT_EQ(MapPair(Request(dst, src, INT_MIN, 0, -5, 1, 7, 0), &m), S_OK);
  EXPECT_TRUE(m.Empty());
  // Far right or far beyond the far edge: nothing, S_OK.
  ASSERT_EQ(MapPair(Request(dst, src, INT_MAX, INT_MAX, 8, 8, 0, 0), &m), S_OK);
  EXPECT_TRUE(m.Empty());
  // A height of INT_MIN is 2^31 rows: larger than any source.
  EXPECT_EQ(MapPair(Request(dst, src, 0, 0, 1, INT_MIN, 0, 0), &m), E_INVALIDARG);
}

TEST(PairGeometry, NegativeOriginClipsAndAdvancesTheSource) {
  CanaryImage src(6, 6, 32), dst(6, 6, 32);
  PairMapping m;
  ASSERT_EQ(MapPair(Request(dst, src, -2, -1, 6, 6, 0, 0), &m), S_OK);
  EXPECT_EQ(m.cols, 4);
  EXPECT_EQ(m.rows, 5);
  // Destination column 0 shows source column 2; the top destination row
  // (memory row 5) shows source picture row 1 (memory row 4).
  EXPECT_EQ(m.DstRow(m.rows - 1), dst.At(0, 5));
  EXPECT_EQ(m.SrcRow(m.rows - 1), src.At(2, 4));
}

class SingleGeometry : public ::testing::TestWithParam<int> {};

TEST_P(SingleGeometry, MatchesTheModelOnRandomCases) {
  const int bits = GetParam();
  test::CheckSingleGeometry(
      4000, bits,
      [&](CanaryImage& image, const test::SingleCase& c) {
        SingleRequest r;
        r.bits = image.bits(), r.header = image.header(), r.bitCount = bits;
        r.x = c.x, r.y = c.y, r.width = c.width, r.height = c.height;
        SingleMapping m;
        const HRESULT hr = MapSingle(r, &m);
        if (hr != S_OK) return hr;
        for (std::int32_t k = 0; k < m.rows; ++k)
          for (std::int32_t i = 0; i < m.cols; ++i) m.Row(k)[i * m.pixelBytes] ^= 0xFF;
        return S_OK;
      },
      [](const CanaryImage& before, std::int64_t x, std::int64_t row, std::uint8_t* out) {
        std::memcpy(out, before.At(x, row), before.pixelBytes());
        out[0] ^= 0xFF;
      });
}

INSTANTIATE_TEST_SUITE_P(BothDepths, SingleGeometry, ::testing::Values(24, 32));

TEST(SingleGeometry, RowsCanCountFromMemoryStart) {
  CanaryImage image(4, 3, 32);
  SingleRequest r;
  r.bits = image.bits(), r.header = image.header(), r.x = 0, r.y = 1, r.width = 4, r.height = 2;
  r.origin = RowOrigin::kMemoryStart;
  SingleMapping m;
  ASSERT_EQ(MapSingle(r, &m), S_OK);
  EXPECT_EQ(m.firstRow, 1);
  EXPECT_EQ(m.rows, 2);
  r.origin = RowOrigin::kOriginEdge;
  ASSERT_EQ(MapSingle(r, &m), S_OK);
  EXPECT_EQ(m.firstRow, 0);
  // A signed height leaves nothing for a negative extent.
  r.height = -2;
  r.heightSigned = true;
  ASSERT_EQ(MapSingle(r, &m), S_OK);
  EXPECT_TRUE(m.Empty());
}

TEST(RowBytes, RoundsEveryDepthUpToWholeWords) {
  struct Case {
    std::int64_t width;
    int bits;
    std::int64_t bytes;
  };
  for (const Case& c : {Case{1, 24, 4}, Case{2, 24, 8}, Case{3, 24, 12}, Case{4, 24, 12}, Case{3, 32, 12},
                        Case{0x7FFFFFFF, 32, 0x1FFFFFFFCll}, Case{0x7FFFFFFF, 24, 0x180000000ll}, Case{1, 8, 4},
                        Case{5, 8, 8}, Case{33, 1, 8}, Case{9, 4, 8}, Case{3, 16, 8}, Case{0, 24, 0},
                        // Widths below zero keep the value of the 24- and 32-bit forms the
                        // host-facing stride of a wrapped image wraps from.
                        Case{-1, 32, -4}, Case{-1, 24, 0}, Case{-2, 24, -4}, Case{-5, 24, -12}})
    EXPECT_EQ(RowBytes(c.width, c.bits), c.bytes) << c.width << "@" << c.bits;
}

}  // namespace
}  // namespace iu
