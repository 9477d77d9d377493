// Expected pixels of the compositing rules, written out independently of the
// component's helpers, and a runner that checks a primitive through the
// random-geometry harness at every level this machine runs.
#ifndef IU_TESTS_COMPOSITE_COMPOSITE_TESTING_H
#define IU_TESTS_COMPOSITE_COMPOSITE_TESTING_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "cpu_levels.h"
#include "geometry_harness.h"
#include "kernel_inputs.h"

namespace iu::test {

// d + ((s - d) * a >> 8), a = (alpha + 1) with the low bit cleared; >> on a
// negative int is an arithmetic shift.
inline std::uint8_t Blend(int d, int s, int alpha) {
  const int a = (alpha + 1) & ~1;
  return static_cast<std::uint8_t>(d + (((s - d) * a) >> 8));
}

inline bool SameColour(const std::uint8_t* p, std::uint32_t keyWord) {
  return p[0] == (keyWord & 0xFF) && p[1] == ((keyWord >> 8) & 0xFF) && p[2] == ((keyWord >> 16) & 0xFF);
}

// Makes about a third of the pixels of `image` the key colour and a third of
// the alphas edge values, so that keyed rules meet every branch.
inline void SprinkleKeys(CanaryImage& image, std::uint32_t keyWord, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 8);
  for (std::int64_t row = 0; row < image.rows(); ++row) {
    for (std::int64_t x = 0; x < image.width(); ++x) {
      std::uint8_t* p = image.At(x, row);
      if (pick(rng) < 3)
        for (int b = 0; b < 3; ++b) p[b] = static_cast<std::uint8_t>(keyWord >> (8 * b));
      if (image.pixelBytes() == 4 && pick(rng) < 3) p[3] = kEdgeAlphas[pick(rng) % 8];
    }
  }
}

// CheckPairGeometry at every runnable level.
inline void CheckPairGeometryAtEveryLevel(int cases, int dstBits, int srcBits, bool withMask, const PairCall& call,
                                          const PairRule& rule) {
  AtEveryLevel([&](cpu::Level) { CheckPairGeometry(cases, dstBits, srcBits, withMask, call, rule); });
}

}  // namespace iu::test

#endif  // IU_TESTS_COMPOSITE_COMPOSITE_TESTING_H
