// The over composite: the SIMD division against plain division on every
// numerator and divisor it can meet, the kernels against the scalar
// reference on every pair of alphas, the rule's examples, and the primitive
// through the random-geometry harness at every CPU level.
#include "effects/over.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "composite/pixel.h"
#include "effects/over_p.h"
#include "effects_model.h"
#include "geometry_harness.h"

namespace iu {
namespace {

using test::CanaryImage;

struct OverVariant {
  const char* name;
  OverRow32Fn row;
  void (*quotients)(const std::uint32_t*, const std::uint32_t*, std::uint32_t*, int);
};

std::vector<OverVariant> Variants() {
  std::vector<OverVariant> v{{"scalar", OverRow32_Scalar, nullptr}};
#if defined(IU_SIMD_SSE2)
  if (cpu::Supported() >= cpu::Level::kSSE2) v.push_back({"SSE2", OverRow32_SSE2, OverQuotients_SSE2});
#endif
#if defined(IU_SIMD_AVX2)
  if (cpu::Supported() >= cpu::Level::kAVX2) v.push_back({"AVX2", OverRow32_AVX2, OverQuotients_AVX2});
#endif
  return v;
}

// Numerators s.c * S + d.c * k stay below 2^16 (at most 255 * 256) and the
// divisors are 1 ... 255 (out, or 255 when out is 256) and 4.
TEST(OverDivision, EqualsPlainDivisionForEveryNumeratorAndDivisor) {
  std::vector<std::uint32_t> n(65536), d(65536), q(65536);
  for (std::uint32_t i = 0; i < 65536; ++i) n[i] = i;
  for (const OverVariant& v : Variants()) {
    if (!v.quotients) continue;
    SCOPED_TRACE(v.name);
    for (std::uint32_t divisor = 1; divisor <= 255; ++divisor) {
      std::fill(d.begin(), d.end(), divisor);
      v.quotients(n.data(), d.data(), q.data(), 65536);
      for (std::uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(q[i], i / divisor) << i << " / " << divisor;
    }
  }
}

TEST(OverKernels, MatchTheScalarRowOnEveryAlphaPair) {
  // Pixel j of the row has source alpha j & 255 and destination alpha j >> 8;
  // channels are random, or all 255 (the capped 256 case), or all 0.
  std::mt19937 rng(11);
  for (int fill = 0; fill < 3; ++fill) {
    std::vector<std::uint8_t> src(65536 * 4), dst(65536 * 4);
    for (int j = 0; j < 65536; ++j) {
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t value = fill == 0 ? static_cast<std::uint8_t>(rng()) : (fill == 1 ? 255 : 0);
        src[j * 4 + c] = value;
        dst[j * 4 + c] = fill == 0 ? static_cast<std::uint8_t>(rng()) : value;
      }
      src[j * 4 + 3] = static_cast<std::uint8_t>(j & 255);
      dst[j * 4 + 3] = static_cast<std::uint8_t>(j >> 8);
    }
    std::vector<std::uint8_t> want = dst;
    OverRow32_Scalar(src.data(), want.data(), 65536);
    for (const OverVariant& v : Variants()) {
      std::vector<std::uint8_t> got = dst;
      v.row(src.data(), got.data(), 65536);
      for (int j = 0; j < 65536; ++j)
        ASSERT_EQ(Load32(&got[j * 4]), Load32(&want[j * 4]))
            << v.name << " S " << (j & 255) << " D " << (j >> 8) << " fill " << fill;
    }
  }
}

TEST(OverKernels, MatchTheScalarRowOnEveryWidthAndOffset) {
  std::mt19937 rng(12);
  for (const OverVariant& v : Variants()) {
    for (int width = 1; width <= 67; ++width) {
      for (int offset = 0; offset <= 1; ++offset) {
        std::vector<std::uint8_t> src((width + 2) * 4), dst((width + 2) * 4);
        for (auto& b : src) b = static_cast<std::uint8_t>(rng());
        for (auto& b : dst) b = static_cast<std::uint8_t>(rng());
        std::vector<std::uint8_t> want = dst, got = dst;
        OverRow32_Scalar(src.data() + offset * 4, want.data() + offset * 4, width);
        v.row(src.data() + offset * 4, got.data() + offset * 4, width);
        ASSERT_EQ(got, want) << v.name << " width " << width << " offset " << offset;
      }
    }
  }
}

// Pixels as 0xAARRGGBB.
TEST(OverKernels, GiveTheRuleExamplesInEveryVariant) {
  struct Case {
    const char* what;
    std::uint32_t s, d, want;
  } cases[] = {
      // S = 255 over D = 7: k = 1, out = 256; s.c + 1 where d.c = 255 and s.c < 255.
      {"opaque over opaque-ish", 0xFFFF0A0Au, 0x07FFFF00u, 0xFFFF0B0Au},
      {"opaque over 254", 0xFF0AFEFFu, 0xFEFFFFFFu, 0xFF0BFFFFu},
      // D = 0: the source exactly.
      {"over transparent", 0x641E140Au, 0x00C8C8C8u, 0x641E140Au},
      // S = 128 over opaque: k = 128, out = 256, (s * 128 + d * 128) / 255 capped.
      {"half over opaque", 0x80C8FF00u, 0xFF64FF00u, 0xFF96FF00u},
      // S = D = 100: k = 61, out = 161; (200 * 100 + 50 * 61) / 161 = 143.
      {"translucent", 0x64C80000u, 0x64320000u, 0xA18F0000u},
      // Both transparent: a quarter of the sum, alpha 0.
      {"two transparent", 0x00FF6408u, 0x00FF6504u, 0x007F3203u},
  };
  for (const OverVariant& v : Variants()) {
    for (const Case& t : cases) {
      // Nine pixels so that SIMD kernels handle the case in a full vector.
      std::vector<std::uint8_t> src(9 * 4), dst(9 * 4);
      for (int i = 0; i < 9; ++i) Store32(&src[i * 4], t.s), Store32(&dst[i * 4], t.d);
      v.row(src.data(), dst.data(), 9);
      for (int i = 0; i < 9; ++i)
        ASSERT_EQ(Load32(&dst[i * 4]), t.want) << v.name << ": " << t.what << " pixel " << i << std::hex;
    }
  }
}

TEST(CompositeOverRect32, FollowsTheRectangleRuleAtEveryLevel) {
  for (cpu::Level level : test::AvailableLevels()) {
    SCOPED_TRACE(test::LevelName(level));
    test::LevelCap cap(level);
    test::CheckPairGeometry(
        3000, 32, 32, false,
        [](test::PairImages& im, const test::PairCase& c) {
          return CompositeOverRect32(im.dst->bits(), im.dst->header(), c.x, c.y, c.width, c.height, im.src->bits(),
                                     im.src->header(), c.sx, c.sy);
        },
        [](const std::uint8_t* before, const std::uint8_t* s, const std::uint8_t*, std::uint8_t* out) {
          std::memcpy(out, before, 4);
          test::OverModel(s, out);
        });
  }
}

TEST(CompositeOverRect32, RefusesOtherDepths) {
  CanaryImage a(2, 2, 32), b(2, 2, 24);
  EXPECT_EQ(CompositeOverRect32(a.bits(), a.header(), 0, 0, 1, 1, b.bits(), b.header(), 0, 0), E_INVALIDARG);
  EXPECT_EQ(CompositeOverRect32(b.bits(), b.header(), 0, 0, 1, 1, a.bits(), a.header(), 0, 0), E_INVALIDARG);
}

}  // namespace
}  // namespace iu
