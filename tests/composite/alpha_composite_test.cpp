// The rectangle copy and the alpha composite: the blend kernels on every
// value and alpha, every primitive against the rectangle rule and the
// per-pixel rule at every level, and the values where weights and rounding
// matter.
#include "composite/alpha_composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "composite/alpha_composite_p.h"
#include "composite_testing.h"

namespace iu {
namespace {

using test::CanaryImage;
using test::PairCase;
using test::PairImages;

struct BlendEntry {
  const char* name;
  RowKernel AlphaCompositeKernels::*entry;
  int dstBytes;
};

constexpr BlendEntry kBlendEntries[] = {{"blend32to32", &AlphaCompositeKernels::blend32to32, 4},
                                        {"blend32to24", &AlphaCompositeKernels::blend32to24, 3}};

// Every source value, destination value and alpha through each blend
// kernel: the row for one alpha holds every (source, destination) pair in
// each colour channel, paired differently per channel so that the
// neighbours within a 16-bit lane differ as well.
TEST(AlphaCompositeKernels, EveryValueAndAlphaGivesTheReferenceBytes) {
  constexpr int kPairs = 256 * 256;
  for (cpu::Level level : test::SimdLevels()) {
    for (const BlendEntry& k : kBlendEntries) {
      SCOPED_TRACE(std::string(k.name) + " " + test::LevelName(level));
      const RowKernel variant = AlphaCompositeKernelsFor(level).*k.entry;
      const RowKernel reference = AlphaCompositeKernelsFor(cpu::Level::kScalar).*k.entry;
      std::vector<std::uint8_t> src(kPairs * 4), dst(static_cast<std::size_t>(kPairs * k.dstBytes));
      for (int alpha = 0; alpha < 256; ++alpha) {
        for (int i = 0; i < kPairs; ++i) {
          const int s = i & 255, d = i >> 8;
          std::uint8_t* sp = &src[static_cast<std::size_t>(i) * 4];
          std::uint8_t* dp = &dst[static_cast<std::size_t>(i) * k.dstBytes];
          sp[0] = static_cast<std::uint8_t>(s), sp[1] = static_cast<std::uint8_t>(s ^ 0x55);
          sp[2] = static_cast<std::uint8_t>(s ^ 0xAA), sp[3] = static_cast<std::uint8_t>(alpha);
          dp[0] = static_cast<std::uint8_t>(d), dp[1] = static_cast<std::uint8_t>(d ^ 0xA5);
          dp[2] = static_cast<std::uint8_t>(255 - d);
          if (k.dstBytes == 4) dp[3] = static_cast<std::uint8_t>(s + d);
        }
        std::vector<std::uint8_t> expected = dst;
        reference(src.data(), expected.data(), kPairs);
        variant(src.data(), dst.data(), kPairs);
        ASSERT_EQ(dst, expected) << "alpha " << alpha;
      }
    }
  }
}

// Runs long enough for the prefetching loop, ending on a whole block and
// with a leftover, starting on a pixel that is not on a vector boundary as
// well, with runs of clear and opaque pixels: every level gives the scalar
// bytes.
TEST(AlphaCompositeKernels, LongRunsGiveTheReferenceBytes) {
  std::mt19937 rng(19);
  const std::size_t pixels = kLongRunPixels + 24;
  std::vector<std::uint8_t> src = test::RandomPixels(rng, pixels, 4, 0);
  test::AlphaRuns(rng, src);
  const std::vector<std::uint8_t> dst = test::RandomPixels(rng, pixels, 4, 0);
  for (const int count : {kLongRunPixels, kLongRunPixels + 23}) {
    for (const int offset : {0, 1}) {
      SCOPED_TRACE("count " + std::to_string(count) + " offset " + std::to_string(offset));
      std::vector<std::uint8_t> expected = dst;
      BlendRow32to32_Scalar(src.data() + offset * 4, expected.data() + offset * 4, count);
      for (cpu::Level level : test::SimdLevels()) {
        std::vector<std::uint8_t> out = dst;
        AlphaCompositeKernelsFor(level).blend32to32(src.data() + offset * 4, out.data() + offset * 4, count);
        const auto at = std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
        ASSERT_EQ(at, out.end() - out.begin()) << test::LevelName(level) << ": first difference at byte " << at;
      }
    }
  }
}

HRESULT Composite(PairImages& im, const PairCase& c) {
  return AlphaCompositeRect(im.dst->bits(), im.dst->header(), c.x, c.y, c.width, c.height, im.src->bits(),
                            im.src->header(), c.sx, c.sy);
}

void CompositeRule(int dstBits, int srcBits, const std::uint8_t* s, std::uint8_t* out) {
  if (srcBits == 32) {
    for (int c = 0; c < 3; ++c) out[c] = test::Blend(out[c], s[c], s[3]);
  } else {
    std::memcpy(out, s, 3);
  }
  if (dstBits == 32) out[3] = 255;
}

class AlphaCompositeGeometry : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(AlphaCompositeGeometry, FollowsTheRectangleAndPixelRules) {
  const auto [dstBits, srcBits] = GetParam();
  test::CheckPairGeometryAtEveryLevel(3000, dstBits, srcBits, false, Composite,
                                      [&](const std::uint8_t*, const std::uint8_t* s, const std::uint8_t*,
                                          std::uint8_t* out) { CompositeRule(dstBits, srcBits, s, out); });
}

INSTANTIATE_TEST_SUITE_P(AllDepths, AlphaCompositeGeometry,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Values(24, 32)));

TEST(CopyRect32Geometry, FollowsTheRectangleRuleAndCopiesAlpha) {
  test::CheckPairGeometryAtEveryLevel(
      3000, 32, 32, false,
      [](PairImages& im, const PairCase& c) {
        return CopyRect32(im.dst->bits(), im.dst->header(), c.x, c.y, c.width, c.height, im.src->bits(),
                          im.src->header(), c.sx, c.sy);
      },
      [](const std::uint8_t*, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* out) {
        std::memcpy(out, s, 4);
      });
}

// One pixel composited at each weight edge.
TEST(AlphaComposite, WeightsAndRoundingAtTheEdges) {
  struct Case {
    std::uint32_t dst, src, expected;  // 0xAARRGGBB
  };
  const Case cases[] = {
      {0x10FF8000, 0xFF0040C0, 0xFF0040C0},  // alpha 255 replaces exactly
      {0x10FF8000, 0x000040C0, 0xFFFF8000},  // alpha 0 keeps the colour, alpha still 255
      {0x00000000, 0x01FFFFFF, 0xFF010101},  // alpha 1 acts as weight 2
      {0x00000000, 0x02FFFFFF, 0xFF010101},  // ... as alpha 2 does
      {0x00000000, 0x7FFFFFFF, 0xFF7F7F7F},  // 127 and 128 both weigh 128
      {0x00000000, 0x80FFFFFF, 0xFF7F7F7F},
      {0x00FFFFFF, 0x80000000, 0xFF7F7F7F},  // (-255 * 128) >> 8 = -128: toward minus infinity
      {0x00000000, 0xFEFFFFFF, 0xFFFDFDFD},  // 254 weighs 254
  };
  for (cpu::Level level : test::RunnableLevels()) {
    test::LevelCap cap(level);
    for (const Case& c : cases) {
      // Wide enough for the vector loops; the pixel sits in every lane position.
      CanaryImage dst(16, 1, 32), src(16, 1, 32);
      dst.Fill(c.dst);
      src.Fill(c.src);
      ASSERT_EQ(AlphaCompositeRect(dst.bits(), dst.header(), 0, 0, 16, 1, src.bits(), src.header(), 0, 0), S_OK);
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(dst.Get32(x, 0), c.expected) << std::hex << c.dst << " " << c.src << " " << test::LevelName(level);
    }
  }
}

TEST(AlphaComposite, DepthPairsAndRefusedBitCounts) {
  CanaryImage d32(2, 1, 32), d24(2, 1, 24), s32(2, 1, 32), s24(2, 1, 24);
  d32.Fill(0x11223344);
  s24.Fill(0x00A0B0C0);
  ASSERT_EQ(AlphaCompositeRect(d32.bits(), d32.header(), 0, 0, 2, 1, s24.bits(), s24.header(), 0, 0), S_OK);
  EXPECT_EQ(d32.Get32(1, 0), 0xFFA0B0C0u);  // 24 -> 32: colour copied, opaque
  d24.Fill(0x00102030);
  s32.Fill(0x80FFFFFF);
  ASSERT_EQ(AlphaCompositeRect(d24.bits(), d24.header(), 0, 0, 2, 1, s32.bits(), s32.header(), 0, 0), S_OK);
  EXPECT_EQ(d24.Get32(0, 0), 0x00878F97u);  // 32 -> 24: colour blended at weight 128
  ASSERT_EQ(AlphaCompositeRect(d24.bits(), d24.header(), 0, 0, 2, 1, s24.bits(), s24.header(), 0, 0), S_OK);
  EXPECT_EQ(d24.Get32(1, 0), 0x00A0B0C0u);  // 24 -> 24: copied

  // 8 and 16 bits reach a 24-bit variant, which refuses them; the copy takes 32 only.
  CanaryImage d8(2, 1, 8), s16(2, 1, 16);
  const std::vector<std::uint8_t> before = d32.Pixels();
  EXPECT_EQ(AlphaCompositeRect(d8.bits(), d8.header(), 0, 0, 1, 1, s32.bits(), s32.header(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(AlphaCompositeRect(d32.bits(), d32.header(), 0, 0, 1, 1, s16.bits(), s16.header(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(CopyRect32(d32.bits(), d32.header(), 0, 0, 1, 1, s24.bits(), s24.header(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(CopyRect32(d24.bits(), d24.header(), 0, 0, 1, 1, s32.bits(), s32.header(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(AlphaCompositeRect(d32.bits(), nullptr, 0, 0, 1, 1, s32.bits(), s32.header(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(d32.FirstDifference(before), "");
}

// Whole primitives on images wide enough for every vector loop, in all four
// orientation pairs: each level gives the scalar build's bytes.
TEST(AlphaComposite, EveryLevelGivesTheSameImages) {
  for (int dstBits : {24, 32}) {
    for (int srcBits : {24, 32}) {
      for (LONG dstSign : {1, -1}) {
        for (LONG srcSign : {1, -1}) {
          std::vector<std::uint8_t> reference;
          for (cpu::Level level : test::RunnableLevels()) {
            test::LevelCap cap(level);
            std::mt19937 rng(dstBits * 7 + srcBits + dstSign * 3 + srcSign);
            CanaryImage dst(131, 37 * dstSign, dstBits), src(140, 41 * srcSign, srcBits);
            dst.FillRandom(rng);
            src.FillRandom(rng);
            ASSERT_EQ(AlphaCompositeRect(dst.bits(), dst.header(), 3, 2, 125, 36, src.bits(), src.header(), 5, 4),
                      S_OK);
            if (srcBits == 32 && dstBits == 32) {
              ASSERT_EQ(CopyRect32(dst.bits(), dst.header(), 1, 30, 70, 9, src.bits(), src.header(), 60, 0), S_OK);
            }
            ASSERT_TRUE(dst.CanariesIntact());
            if (reference.empty())
              reference = dst.Pixels();
            else
              ASSERT_EQ(dst.FirstDifference(reference), "") << test::LevelName(level);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace iu
