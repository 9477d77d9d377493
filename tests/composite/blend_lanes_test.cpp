// The 16-bit lane forms the SIMD blend kernels compute, checked against the
// blend step on every input.
#include <gtest/gtest.h>

#include "composite/blend_p.h"
#include "dib/pixel.h"

namespace iu {
namespace {

// The identities the SIMD kernels rely on, on every (d, s, a).
TEST(BlendLanes, UnsignedAndWrappingFormsEqualTheBlend) {
  for (int d = 0; d < 256; ++d) {
    for (int s = 0; s < 256; ++s) {
      for (int a = 0; a <= 256; ++a) {
        const std::uint8_t expected = BlendChannel(d, s, a);
        if (BlendChannelUnsigned16(d, s, a) != expected || BlendHighChannelOfLane(d, s, a) != expected)
          FAIL() << d << " " << s << " " << a;
      }
    }
  }
}

TEST(BlendLanes, LowChannelIsIndependentOfItsNeighbour) {
  // The neighbour's bytes enter the whole-lane product; extreme and ordinary
  // neighbours cover both signs of its difference and the wrap.
  const int neighbours[][2] = {{0, 0}, {0, 255}, {255, 0}, {255, 255}, {17, 200}, {200, 17}};
  for (const auto& n : neighbours)
    for (int d = 0; d < 256; ++d)
      for (int s = 0; s < 256; ++s)
        for (int a = 0; a <= 256; ++a)
          if (BlendLowChannelOfLane(d, s, n[0], n[1], a) != BlendChannel(d, s, a))
            FAIL() << d << " " << s << " " << a << " neighbour " << n[0] << "/" << n[1];
}

}  // namespace
}  // namespace iu
