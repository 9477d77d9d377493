// The pixel arithmetic on every input: the weight from alpha, the blend step
// and the key colour as a pixel word.
#include "dib/pixel.h"

#include <gtest/gtest.h>

namespace iu {
namespace {

TEST(AlphaWeight, ClearsTheLowBitOfAlphaPlusOne) {
  for (int alpha = 0; alpha < 256; ++alpha) {
    const int a = AlphaWeight(alpha);
    EXPECT_EQ(a % 2, 0) << alpha;
    EXPECT_TRUE(a == alpha || a == alpha + 1) << alpha;
  }
  struct Case {
    int alpha, weight;
  };
  for (const Case& c :
       {Case{0, 0}, Case{1, 2}, Case{2, 2}, Case{127, 128}, Case{128, 128}, Case{254, 254}, Case{255, 256}})
    EXPECT_EQ(AlphaWeight(c.alpha), c.weight) << c.alpha;
}

TEST(BlendChannel, RoundsTowardMinusInfinityAndStaysBetweenItsInputs) {
  EXPECT_EQ(BlendChannel(255, 0, 128), 127);
  EXPECT_EQ(BlendChannel(0, 255, 128), 127);
  for (int d = 0; d < 256; ++d) {
    for (int s = 0; s < 256; ++s) {
      ASSERT_EQ(BlendChannel(d, s, 0), d);
      ASSERT_EQ(BlendChannel(d, s, 256), s);
      for (int a = 0; a <= 256; ++a) {
        const int r = BlendChannel(d, s, a);
        // The definition in exact integers, floor division by 256.
        const int delta = (s - d) * a;
        const int floorDiv = delta >= 0 ? delta / 256 : -((-delta + 255) / 256);
        if (r != d + floorDiv) FAIL() << d << " " << s << " " << a;
      }
    }
  }
}

TEST(KeyToPixel, PutsBlueInTheLowByte) {
  EXPECT_EQ(KeyToPixel(0x00FF0000u), 0x000000FFu);  // blue in COLORREF terms
  EXPECT_EQ(KeyToPixel(0x000000FFu), 0x00FF0000u);  // red
  EXPECT_EQ(KeyToPixel(0xAB123456u), 0x00563412u);  // the top byte is ignored
}

}  // namespace
}  // namespace iu
