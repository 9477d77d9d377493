// Colour-keyed and masked composites and copies: the blend kernels on every
// value and alpha, every primitive against the rectangle rule and its per-pixel
// rule at every level, and the cases where the key or alpha 0 decides.
#include "composite/keyed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "composite/alpha_composite_p.h"
#include "composite/keyed_p.h"
#include "composite/masked.h"
#include "composite_testing.h"

namespace iu {
namespace {

using test::CanaryImage;
using test::PairCase;
using test::PairImages;

// COLORREF 0x00BBGGRR: blue 0x33, green 0x66, red 0x99; as a pixel word
// (bytes blue, green, red) 0x00996633.
constexpr COLORREF kKey = 0x00336699;
constexpr std::uint32_t kKeyWord = 0x00996633;

// Every source value, destination value and alpha through each blend
// kernel, as for the plain composite. Source value 0x33 makes the key colour
// (0x33, 0x66, 0x99), in the source and so in the masked kernels' mask,
// which is the source here.
TEST(KeyedKernels, EveryValueAndAlphaGivesTheReferenceBytes) {
  constexpr int kPairs = 256 * 256;
  for (cpu::Level level : test::SimdLevels()) {
    for (bool masked : {false, true}) {
      SCOPED_TRACE(std::string(masked ? "masked " : "keyed ") + test::LevelName(level));
      const auto run = [masked](cpu::Level l, const std::uint8_t* s, std::uint8_t* d, std::uint8_t a) {
        if (masked)
          KeyedKernelsFor(l).maskedBlend32to32(s, d, kPairs, s, kKeyWord, a);
        else
          KeyedKernelsFor(l).keyedBlend32to32(s, d, kPairs, kKeyWord, a);
      };
      std::vector<std::uint8_t> src(kPairs * 4), dst(kPairs * 4);
      for (int alpha = 0; alpha < 256; ++alpha) {
        for (int i = 0; i < kPairs; ++i) {
          const int s = i & 255, d = i >> 8;
          std::uint8_t* sp = &src[static_cast<std::size_t>(i) * 4];
          std::uint8_t* dp = &dst[static_cast<std::size_t>(i) * 4];
          sp[0] = static_cast<std::uint8_t>(s), sp[1] = static_cast<std::uint8_t>(s ^ 0x55);
          sp[2] = static_cast<std::uint8_t>(s ^ 0xAA), sp[3] = static_cast<std::uint8_t>(alpha);
          dp[0] = static_cast<std::uint8_t>(d), dp[1] = static_cast<std::uint8_t>(d ^ 0xA5);
          dp[2] = static_cast<std::uint8_t>(255 - d), dp[3] = static_cast<std::uint8_t>(s + d);
        }
        static_assert((0x33 | (0x33 ^ 0x55) << 8 | (0x33 ^ 0xAA) << 16) == kKeyWord);
        std::vector<std::uint8_t> expected = dst;
        const auto destinationAlpha = static_cast<std::uint8_t>(255 - alpha);
        run(cpu::Level::kScalar, src.data(), expected.data(), destinationAlpha);
        run(level, src.data(), dst.data(), destinationAlpha);
        ASSERT_EQ(dst, expected) << "alpha " << alpha;
      }
    }
  }
}

// Runs long enough for the keyed blend's prefetching loop (the masked one
// prefetches at every length), as for the plain composite: every level gives
// the scalar bytes, keyed and masked.
TEST(KeyedKernels, LongRunsGiveTheReferenceBytes) {
  std::mt19937 rng(23);
  const std::size_t pixels = kLongRunPixels + 24;
  std::vector<std::uint8_t> src = test::RandomPixels(rng, pixels, 4, kKeyWord);
  test::AlphaRuns(rng, src);
  const std::vector<std::uint8_t> mask = test::RandomPixels(rng, pixels, 4, kKeyWord);
  const std::vector<std::uint8_t> dst = test::RandomPixels(rng, pixels, 4, 0);
  for (const int count : {kLongRunPixels, kLongRunPixels + 23}) {
    for (const int offset : {0, 1}) {
      const std::size_t o = static_cast<std::size_t>(offset) * 4;
      for (bool masked : {false, true}) {
        SCOPED_TRACE(std::string(masked ? "masked" : "keyed") + " count " + std::to_string(count) + " offset " +
                     std::to_string(offset));
        const auto run = [&](cpu::Level l, std::uint8_t* d) {
          if (masked)
            KeyedKernelsFor(l).maskedBlend32to32(src.data() + o, d + o, count, mask.data() + o, kKeyWord, 200);
          else
            KeyedKernelsFor(l).keyedBlend32to32(src.data() + o, d + o, count, kKeyWord, 200);
        };
        std::vector<std::uint8_t> expected = dst;
        run(cpu::Level::kScalar, expected.data());
        for (cpu::Level level : test::SimdLevels()) {
          std::vector<std::uint8_t> out = dst;
          run(level, out.data());
          const auto at = std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
          ASSERT_EQ(at, out.end() - out.begin()) << test::LevelName(level) << ": first difference at byte " << at;
        }
      }
    }
  }
}

// The per-pixel rule of a keyed operation on a non-key pixel.
enum class Op { kComposite, kCopy32 };

void KeyedRule(Op op, int dstBits, int srcBits, std::uint8_t alpha, const std::uint8_t* s, std::uint8_t* out) {
  if (op == Op::kCopy32) {
    std::memcpy(out, s, 4);
  } else if (srcBits == 24) {
    std::memcpy(out, s, 3);
    if (dstBits == 32) out[3] = 255;
  } else if (dstBits == 24) {
    for (int c = 0; c < 3; ++c) out[c] = test::Blend(out[c], s[c], s[3]);
  } else if (s[3] != 0) {
    for (int c = 0; c < 3; ++c) out[c] = test::Blend(out[c], s[c], s[3]);
    out[3] = alpha;
  }
}

// Keyed primitives through the harness: key colours and edge alphas are
// sprinkled into the source (and mask) before each call.
void CheckKeyed(Op op, int dstBits, int srcBits, bool masked, LONG alpha) {
  std::uint32_t seed = 0;
  const auto call = [&](PairImages& im, const PairCase& c) -> HRESULT {
    test::SprinkleKeys(*im.src, kKeyWord, ++seed);
    if (masked) test::SprinkleKeys(*im.mask, kKeyWord, ++seed);
    void* d = im.dst->bits();
    const BITMAPINFOHEADER* dh = im.dst->header();
    const void* s = im.src->bits();
    const BITMAPINFOHEADER* sh = im.src->header();
    if (masked) {
      const void* m = im.mask->bits();
      const BITMAPINFOHEADER* mh = im.mask->header();
      if (op == Op::kCopy32)
        return MaskedCopyRect32(d, dh, c.x, c.y, c.width, c.height, s, sh, m, mh, c.sx, c.sy, kKey);
      if (alpha != 255)
        return MaskedCompositeRect32to32(d, dh, c.x, c.y, c.width, c.height, s, sh, m, mh, c.sx, c.sy, kKey, alpha);
      return MaskedCompositeRect(d, dh, c.x, c.y, c.width, c.height, s, sh, m, mh, c.sx, c.sy, kKey);
    }
    if (op == Op::kCopy32) return KeyedCopyRect32(d, dh, c.x, c.y, c.width, c.height, s, sh, c.sx, c.sy, kKey);
    if (alpha != 255)
      return KeyedCompositeRect32to32(d, dh, c.x, c.y, c.width, c.height, s, sh, c.sx, c.sy, kKey, alpha);
    return KeyedCompositeRect(d, dh, c.x, c.y, c.width, c.height, s, sh, c.sx, c.sy, kKey);
  };
  const auto rule = [&](const std::uint8_t*, const std::uint8_t* s, const std::uint8_t* m, std::uint8_t* out) {
    if (test::SameColour(masked ? m : s, kKeyWord)) return;
    KeyedRule(op, dstBits, srcBits, static_cast<std::uint8_t>(ClampByte(alpha)), s, out);
  };
  test::CheckPairGeometryAtEveryLevel(2000, dstBits, srcBits, masked, call, rule);
}

class KeyedGeometry : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(KeyedGeometry, CompositeFollowsTheRectangleAndPixelRules) {
  const auto [dstBits, srcBits, masked] = GetParam();
  CheckKeyed(Op::kComposite, dstBits, srcBits, masked, 255);
}

INSTANTIATE_TEST_SUITE_P(AllDepths, KeyedGeometry,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Values(24, 32), ::testing::Bool()));

TEST(KeyedGeometry, AlphaTakingVariantsAndCopies) {
  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "masked" : "keyed");
    CheckKeyed(Op::kComposite, 32, 32, masked, 77);
    CheckKeyed(Op::kComposite, 32, 32, masked, -5);  // clamped to 0
    CheckKeyed(Op::kCopy32, 32, 32, masked, 255);
  }
}

// Whole primitives on images wide enough for every vector loop, in all four
// orientation pairs: each level gives the scalar build's bytes.
TEST(KeyedGeometry, EveryLevelGivesTheSameImages) {
  for (LONG dstSign : {1, -1}) {
    for (LONG srcSign : {1, -1}) {
      std::vector<std::uint8_t> reference;
      for (cpu::Level level : test::RunnableLevels()) {
        test::LevelCap cap(level);
        std::mt19937 rng(static_cast<std::uint32_t>(dstSign * 5 + srcSign));
        CanaryImage dst(131, 37 * dstSign, 32), src(140, 41 * srcSign, 32), mask(150, 45 * srcSign, 32);
        dst.FillRandom(rng);
        src.FillRandom(rng);
        mask.FillRandom(rng);
        test::SprinkleKeys(src, kKeyWord, 1);
        test::SprinkleKeys(mask, kKeyWord, 2);
        void* d = dst.bits();
        const BITMAPINFOHEADER* dh = dst.header();
        ASSERT_EQ(KeyedCompositeRect(d, dh, 3, 2, 125, 36, src.bits(), src.header(), 5, 4, kKey), S_OK);
        ASSERT_EQ(KeyedCompositeRect32to32(d, dh, 0, 20, 99, 17, src.bits(), src.header(), 41, 1, kKey, 99), S_OK);
        ASSERT_EQ(KeyedCopyRect32(d, dh, 1, 30, 70, 9, src.bits(), src.header(), 60, 0, kKey), S_OK);
        ASSERT_EQ(
            MaskedCompositeRect(d, dh, 9, 0, 117, 30, src.bits(), src.header(), mask.bits(), mask.header(), 2, 7, kKey),
            S_OK);
        ASSERT_EQ(MaskedCompositeRect32to32(d, dh, 0, 5, 64, 21, src.bits(), src.header(), mask.bits(), mask.header(),
                                            75, 19, kKey, 3),
                  S_OK);
        ASSERT_EQ(
            MaskedCopyRect32(d, dh, 40, 11, 90, 26, src.bits(), src.header(), mask.bits(), mask.header(), 1, 15, kKey),
            S_OK);
        ASSERT_TRUE(dst.CanariesIntact());
        if (reference.empty())
          reference = dst.Pixels();
        else
          ASSERT_EQ(dst.FirstDifference(reference), "") << test::LevelName(level);
      }
    }
  }
}

// One-row images wide enough for the vector loops.
struct Row {
  CanaryImage image;
  explicit Row(std::uint32_t fill, int bits = 32) : image(19, 1, bits) { image.Fill(fill); }
  std::uint32_t At(int x) const { return image.Get32(x, 0); }
};

TEST(Keyed, KeyDecidesWhateverTheAlpha) {
  for (cpu::Level level : test::RunnableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    test::LevelCap cap(level);
    // A source of the key colour, in any alpha, leaves the destination as it was.
    for (std::uint32_t keyAlpha : {0x00u, 0x80u, 0xFFu}) {
      Row src(keyAlpha << 24 | kKeyWord), dst(0x12345678);
      ASSERT_EQ(KeyedCompositeRect(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, src.image.bits(),
                                   src.image.header(), 0, 0, kKey),
                S_OK);
      ASSERT_EQ(KeyedCopyRect32(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, src.image.bits(), src.image.header(),
                                0, 0, kKey),
                S_OK);
      for (int x = 0; x < 19; ++x) EXPECT_EQ(dst.At(x), 0x12345678u);
    }
    // Non-key alpha 0 changes nothing in a 32-bit destination, alpha included.
    Row clear(0x00FFFFFF), dst(0x12345678);
    ASSERT_EQ(KeyedCompositeRect(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, clear.image.bits(),
                                 clear.image.header(), 0, 0, kKey),
              S_OK);
    EXPECT_EQ(dst.At(18), 0x12345678u);
    // The copy takes the source alpha; the 24-bit-source composite writes 255.
    Row half(0x40A0B0C0), src24(0x00A0B0C0, 24);
    ASSERT_EQ(KeyedCopyRect32(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, half.image.bits(), half.image.header(),
                              0, 0, kKey),
              S_OK);
    EXPECT_EQ(dst.At(3), 0x40A0B0C0u);
    ASSERT_EQ(KeyedCompositeRect(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, src24.image.bits(),
                                 src24.image.header(), 0, 0, kKey),
              S_OK);
    EXPECT_EQ(dst.At(3), 0xFFA0B0C0u);
  }
}

TEST(Keyed, DestinationAlphaIsClampedNeverRefused) {
  struct Case {
    LONG alpha;
    std::uint32_t written;
  };
  for (const Case& c : {Case{-5, 0x00}, Case{0, 0x00}, Case{128, 0x80}, Case{255, 0xFF}, Case{300, 0xFF}}) {
    Row src(0xFF102030), dst(0x12345678);
    ASSERT_EQ(KeyedCompositeRect32to32(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, src.image.bits(),
                                       src.image.header(), 0, 0, kKey, c.alpha),
              S_OK);
    EXPECT_EQ(dst.At(7), c.written << 24 | 0x102030u) << c.alpha;
  }
}

TEST(Keyed, KeyBlueIsPixelByteZero) {
  Row src(0x800000FF), dst(0x12345678);  // bytes 255, 0, 0: blue
  src.image.Set32(5, 0, 0x80FF0000);     // red: not the key
  ASSERT_EQ(KeyedCopyRect32(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, src.image.bits(), src.image.header(), 0,
                            0, 0x00FF0000),
            S_OK);
  EXPECT_EQ(dst.At(0), 0x12345678u);
  EXPECT_EQ(dst.At(5), 0x80FF0000u);
}

TEST(Keyed, RefusesWhatTheVariantCannotTake) {
  CanaryImage d32(2, 1, 32), s32(2, 1, 32), s24(2, 1, 24), d24(2, 1, 24), s8(2, 1, 8);
  EXPECT_EQ(KeyedCopyRect32(d32.bits(), d32.header(), 0, 0, 1, 1, s24.bits(), s24.header(), 0, 0, kKey), E_INVALIDARG);
  EXPECT_EQ(KeyedCompositeRect32to32(d24.bits(), d24.header(), 0, 0, 1, 1, s32.bits(), s32.header(), 0, 0, kKey, 9),
            E_INVALIDARG);
  EXPECT_EQ(KeyedCompositeRect(d32.bits(), d32.header(), 0, 0, 1, 1, s8.bits(), s8.header(), 0, 0, kKey), E_INVALIDARG);
  EXPECT_EQ(KeyedCompositeRect(d32.bits(), d32.header(), 0, 0, 1, 1, nullptr, s32.header(), 0, 0, kKey), E_INVALIDARG);
}

TEST(Masked, MaskDecidesAndSourceKeyColourIsDrawn) {
  for (cpu::Level level : test::RunnableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    test::LevelCap cap(level);
    // The source is the key colour; only where the mask is not the key is it drawn.
    Row src(0xFF000000 | kKeyWord), mask(0x00000000 | kKeyWord), dst(0x12345678);
    mask.image.Set32(9, 0, 0xFF000001);
    ASSERT_EQ(MaskedCompositeRect(dst.image.bits(), dst.image.header(), 0, 0, 19, 1, src.image.bits(),
                                  src.image.header(), mask.image.bits(), mask.image.header(), 0, 0, kKey),
              S_OK);
    for (int x = 0; x < 19; ++x) EXPECT_EQ(dst.At(x), x == 9 ? (0xFF000000u | kKeyWord) : 0x12345678u) << x;
  }
}

TEST(Masked, MaskRowsCountFromTheMasksOwnHeight) {
  // Source 3 x 2, mask 3 x 5 (both bottom-up): with sy = 0 the source's top
  // row pairs with the mask's top row, memory row 4.
  CanaryImage src(3, 2, 32), mask(3, 5, 32), dst(3, 2, 32);
  src.Fill(0xFF0000FF);
  mask.Fill(kKeyWord);
  for (int x = 0; x < 3; ++x) mask.Set32(x, 4, 0x00000001);  // top row: draw
  dst.Fill(0x12345678);
  ASSERT_EQ(MaskedCopyRect32(dst.bits(), dst.header(), 0, 0, 3, 1, src.bits(), src.header(), mask.bits(), mask.header(),
                             0, 0, kKey),
            S_OK);
  EXPECT_EQ(dst.Get32(0, 1), 0xFF0000FFu);  // destination top row drawn
  EXPECT_EQ(dst.Get32(0, 0), 0x12345678u);
}

TEST(Masked, RefusesMasksThatDoNotFit) {
  CanaryImage d32(4, 4, 32), s32(4, 4, 32), s24(4, 4, 24), m32(4, 4, 32), m24(4, 4, 24), small(3, 4, 32);
  const auto masked = [&](CanaryImage& s, CanaryImage* m) {
    return MaskedCompositeRect(d32.bits(), d32.header(), 0, 0, 4, 4, s.bits(), s.header(), m ? m->bits() : nullptr,
                               m ? m->header() : nullptr, 0, 0, kKey);
  };
  EXPECT_EQ(masked(s24, &m32), E_INVALIDARG);  // mask depth differs from the source's
  EXPECT_EQ(masked(s32, &m24), E_INVALIDARG);
  EXPECT_EQ(masked(s32, &small), E_INVALIDARG);  // narrower than sx + width
  EXPECT_EQ(masked(s32, nullptr), E_INVALIDARG);
  EXPECT_EQ(masked(s24, &m24), S_OK);
  EXPECT_EQ(MaskedCopyRect32(d32.bits(), d32.header(), 0, 0, 1, 1, s24.bits(), s24.header(), m24.bits(), m24.header(),
                             0, 0, kKey),
            E_INVALIDARG);
}

}  // namespace
}  // namespace iu
