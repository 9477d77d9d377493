// The over composite: the SIMD division against plain division on every
// numerator and divisor it can meet, the kernels against the scalar
// reference on every pair of alphas, the rule's examples, and the primitive
// through the random-geometry harness at every CPU level.
#include "effects/over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "dib/pixel.h"
#include "effects/over_p.h"
#include "effects_model.h"
#include "geometry_harness.h"

namespace iu {
namespace {

using test::CanaryImage;

using QuotientsFn = void (*)(const std::uint32_t*, const std::uint32_t*, std::uint32_t*, int);

// The division each SIMD level's kernel uses (none for the scalar level).
QuotientsFn QuotientsFor(cpu::Level level) {
  switch (level) {
#if defined(IU_SIMD_SSE2)
    case cpu::Level::kSSE2:
      return OverQuotients_SSE2;
#endif
#if defined(IU_SIMD_AVX2)
    case cpu::Level::kAVX2:
      return OverQuotients_AVX2;
#endif
    default:
      return nullptr;
  }
}

struct OverVariant {
  const char* name;
  OverRow32Fn row;
  QuotientsFn quotients;
};

std::vector<OverVariant> Variants() {
  std::vector<OverVariant> v;
  for (cpu::Level level : test::RunnableLevels())
    v.push_back({test::LevelName(level), OverKernelsFor(level).over32, QuotientsFor(level)});
  return v;
}

// Numerators s.c * S + d.c * k stay below 2^16 (at most 255 * 256) and the
// divisors are 1 ... 255 (out, or 255 when out is 256) and 4. A vector of
// divisors that are all 255 takes the kernels' division by 255; mixed
// divisors (each numerator meets every divisor as they rotate) take the
// per-lane division.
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
    for (std::uint32_t rotation = 0; rotation < 255; ++rotation) {
      for (std::uint32_t i = 0; i < 65536; ++i) d[i] = 1 + (i + rotation) % 255;
      v.quotients(n.data(), d.data(), q.data(), 65536);
      for (std::uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(q[i], i / d[i]) << i << " / " << d[i];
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

// Alphas and colours that make the kernels' shortcuts and the rule's edges
// occur: kAny picks among 0, 1, 127, 128, 254, 255 and random, kNonzero is
// random in 1 ... 255; colour bytes are 0, 1, 254, 255 or random.
constexpr int kAny = -1, kNonzero = -2;

std::uint8_t PickAlpha(std::mt19937& rng, int choice) {
  static const std::uint8_t kEdges[] = {0, 1, 127, 128, 254, 255};
  if (choice >= 0) return static_cast<std::uint8_t>(choice);
  if (choice == kNonzero) return static_cast<std::uint8_t>(1 + rng() % 255);
  const unsigned pick = rng() % 7;
  return pick < 6 ? kEdges[pick] : static_cast<std::uint8_t>(rng());
}

void FillPixel(std::mt19937& rng, std::uint8_t* p, int alpha) {
  static const std::uint8_t kColours[] = {0, 1, 254, 255};
  for (int c = 0; c < 3; ++c) {
    const unsigned pick = rng() % 6;
    p[c] = pick < 4 ? kColours[pick] : static_cast<std::uint8_t>(rng());
  }
  p[3] = PickAlpha(rng, alpha);
}

// The row is pixels `first` onward of the buffers (a start that is not at a
// block's boundary of memory when `first` is not a multiple of 16).
void ExpectRowMatchesScalar(const std::vector<std::uint8_t>& src, const std::vector<std::uint8_t>& dst,
                            const std::string& what, int first = 0) {
  const int count = static_cast<int>(src.size() / 4);
  std::vector<std::uint8_t> want = dst;
  OverRow32_Scalar(src.data() + first * 4, want.data() + first * 4, count - first);
  for (const OverVariant& v : Variants()) {
    std::vector<std::uint8_t> got = dst;
    v.row(src.data() + first * 4, got.data() + first * 4, count - first);
    for (int j = 0; j < count; ++j)
      ASSERT_EQ(Load32(&got[j * 4]), Load32(&want[j * 4]))
          << v.name << ": " << what << ", pixel " << j << std::hex << " s " << Load32(&src[j * 4]) << " d "
          << Load32(&dst[j * 4]);
  }
}

// Rows whose every source alpha, or every destination alpha, is 0 or 255;
// then the same with the uniformity broken by one step of alpha at each
// position of the first two 16-pixel blocks (so also at each position of the
// first four 8-pixel blocks). Last, translucent rows with one pixel made
// transparent on both sides at each of those positions.
TEST(OverKernels, MatchTheScalarRowWhereAlphaIsUniform) {
  struct Case {
    const char* what;
    int s, d;            // alpha choices for every pixel
    int sBreak, dBreak;  // the breaking pixel's alphas, or kAny to keep its own
  } cases[] = {
      {"transparent source", 0, kAny, 1, kAny},
      {"transparent source over nonzero alpha", 0, kNonzero, 1, kAny},
      {"transparent source, destination turning transparent", 0, kNonzero, 0, 0},
      {"opaque source", 255, kAny, 254, kAny},
      {"opaque source over nonzero alpha, destination turning transparent", 255, kNonzero, kAny, 0},
      {"transparent destination", kAny, 0, kAny, 1},
      {"transparent destination under nonzero alpha", kNonzero, 0, kAny, 1},
      {"transparent destination, source turning transparent", kNonzero, 0, 0, 0},
      {"opaque destination", kAny, 255, kAny, 254},
      {"opaque destination, source turning transparent", kNonzero, 255, 0, 254},
      {"both transparent", 0, 0, 1, 1},
      {"both opaque", 255, 255, 254, 254},
      // Not uniform: translucent blocks that take the rule in full, one pixel
      // of them transparent on both sides (the quarter sum) or none.
      {"translucent, one pixel transparent on both sides", kNonzero, kNonzero, 0, 0},
  };
  std::mt19937 rng(13);
  constexpr int kCount = 3 * 16 + 5;
  for (const Case& t : cases) {
    for (int broken = -1; broken < 32; ++broken) {
      for (int trial = 0; trial < 4; ++trial) {
        std::vector<std::uint8_t> src(kCount * 4), dst(kCount * 4);
        for (int j = 0; j < kCount; ++j) FillPixel(rng, &src[j * 4], t.s), FillPixel(rng, &dst[j * 4], t.d);
        if (broken >= 0) {
          if (t.sBreak != kAny) src[broken * 4 + 3] = static_cast<std::uint8_t>(t.sBreak);
          if (t.dBreak != kAny) dst[broken * 4 + 3] = static_cast<std::uint8_t>(t.dBreak);
        }
        ExpectRowMatchesScalar(src, dst, std::string(t.what) + ", broken at " + std::to_string(broken));
      }
    }
  }
}

// Long rows made of runs, of random lengths, of pixels of one kind each
// (uniform alpha on either side, or any alphas), so that blocks of every kind
// follow one another and runs of blocks without uniform alpha, long and
// short, end at every position.
TEST(OverKernels, MatchTheScalarRowAcrossRunsOfPixelKinds) {
  const int kinds[][2] = {{0, kAny}, {255, kAny}, {kAny, 0}, {kAny, 255}, {kAny, kAny}, {kNonzero, kNonzero}};
  for (int seed = 0; seed < 60; ++seed) {
    std::mt19937 rng(100 + seed);
    const int count = 1000 + seed;
    std::vector<std::uint8_t> src(count * 4), dst(count * 4);
    for (int j = 0; j < count;) {
      const int* kind = kinds[rng() % 6];
      const int run = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 300 : 40));
      for (int end = std::min(count, j + run); j < end; ++j)
        FillPixel(rng, &src[j * 4], kind[0]), FillPixel(rng, &dst[j * 4], kind[1]);
    }
    ExpectRowMatchesScalar(src, dst, "seed " + std::to_string(seed));
  }
}

// Transparent sources over a clear ground, whose result is the destination's
// own bytes wherever each source colour s.c lies in 3 d.c ... 3 d.c + 3 (the
// kernels then leave the destination unwritten), with one pixel changed at
// each position of the first two 16-pixel blocks: a source colour that moves
// the quarter sum, a destination alpha above 0 (the destination stays), or a
// source alpha above 0 (the block leaves the shortcut). Rows start at every
// pixel offset of a block and have odd lengths.
TEST(OverKernels, MatchTheScalarRowOverAClearGround) {
  enum Change { kNone, kSourceColour, kDestinationAlpha, kSourceAlpha };
  std::mt19937 rng(17);
  for (int change = kNone; change <= kSourceAlpha; ++change) {
    for (int broken = 0; broken < 32; ++broken) {
      for (int offset = 0; offset < 16; offset += 3) {
        const int count = offset + 2 * 16 + 7;
        std::vector<std::uint8_t> src(count * 4), dst(count * 4);
        for (int j = 0; j < count; ++j) {
          for (int c = 0; c < 3; ++c) {
            const int d = rng() % 2 ? 0 : static_cast<int>(rng() % 85);
            dst[j * 4 + c] = static_cast<std::uint8_t>(d);
            src[j * 4 + c] = static_cast<std::uint8_t>(3 * d + static_cast<int>(rng() % 4));
          }
        }
        std::uint8_t* p = &src[(offset + broken) * 4];
        if (change == kSourceColour) p[1] = static_cast<std::uint8_t>(3 * dst[(offset + broken) * 4 + 1] + 4);
        if (change == kDestinationAlpha) dst[(offset + broken) * 4 + 3] = static_cast<std::uint8_t>(1 + rng() % 255);
        if (change == kSourceAlpha) p[3] = static_cast<std::uint8_t>(1 + rng() % 255);
        ExpectRowMatchesScalar(
            src, dst,
            "change " + std::to_string(change) + " at " + std::to_string(broken) + ", offset " + std::to_string(offset),
            offset);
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
      // Seventeen pixels so that every kernel handles the case in a full
      // block (of sixteen for AVX2) and in its leftover.
      std::vector<std::uint8_t> src(17 * 4), dst(17 * 4);
      for (int i = 0; i < 17; ++i) Store32(&src[i * 4], t.s), Store32(&dst[i * 4], t.d);
      v.row(src.data(), dst.data(), 17);
      for (int i = 0; i < 17; ++i)
        ASSERT_EQ(Load32(&dst[i * 4]), t.want) << v.name << ": " << t.what << " pixel " << i << std::hex;
    }
  }
}

TEST(CompositeOverRect32, FollowsTheRectangleRuleAtEveryLevel) {
  for (cpu::Level level : test::RunnableLevels()) {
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
