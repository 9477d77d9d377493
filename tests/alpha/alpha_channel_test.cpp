// Setting, inverting and softening alpha: the primitives against the
// single-image rule at every level, and the softening counts at the image's
// edges.
#include "alpha/alpha_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "alpha/alpha_channel_p.h"
#include "cpu_levels.h"
#include "geometry_harness.h"

namespace iu {
namespace {

using test::CanaryImage;
using test::SingleCase;

void CheckAtEveryLevel(const test::SingleCall& call, const test::SingleRule& rule) {
  test::AtEveryLevel([&](cpu::Level) { test::CheckSingleGeometry(3000, 32, call, rule); });
}

TEST(SetAlphaGeometry, WritesOnlyAlphaInTheRectangle) {
  for (LONG alpha : {-5, 0, 77, 255, 300}) {
    SCOPED_TRACE(alpha);
    CheckAtEveryLevel(
        [&](CanaryImage& image, const SingleCase& c) {
          return SetAlphaRect32(image.bits(), image.header(), c.x, c.y, c.width, c.height, alpha);
        },
        [&](const CanaryImage& before, std::int64_t x, std::int64_t row, std::uint8_t* out) {
          std::memcpy(out, before.At(x, row), 4);
          out[3] = static_cast<std::uint8_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
        });
  }
}

TEST(InvertAlphaGeometry, InvertsOnlyAlphaInTheRectangle) {
  CheckAtEveryLevel(
      [](CanaryImage& image, const SingleCase& c) {
        return InvertAlphaRect32(image.bits(), image.header(), c.x, c.y, c.width, c.height);
      },
      [](const CanaryImage& before, std::int64_t x, std::int64_t row, std::uint8_t* out) {
        std::memcpy(out, before.At(x, row), 4);
        out[3] = static_cast<std::uint8_t>(255 - out[3]);
      });
}

// Runs of a megabyte and more take the prefetching loop: a gapless image
// of odd width above the threshold, one exactly at it and one just below,
// in both orientations, at every level.
TEST(AlphaChannel, LongRunsChangeOnlyAlphaAtEveryLevel) {
  for (auto [width, height] : {std::pair{1023, 257}, std::pair{1024, -256}, std::pair{1023, -256}}) {
    CanaryImage image(width, height, 32);
    std::mt19937 rng(7);
    image.FillRandom(rng);
    const std::vector<std::uint8_t> before = image.Pixels();
    test::AtEveryLevel([&](cpu::Level) {
      image.SetPixels(before);
      ASSERT_EQ(SetAlphaRect32(image.bits(), image.header(), 0, 0, width, 1000, 77), S_OK);
      ASSERT_EQ(InvertAlphaRect32(image.bits(), image.header(), 0, 0, width, 1000), S_OK);
      ASSERT_TRUE(image.CanariesIntact());
      const std::vector<std::uint8_t> after = image.Pixels();
      for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], i % 4 == 3 ? 255 - 77 : before[i]) << width << " byte " << i;
    });
  }
}

// The softening rule on the picture as it was, from the neighbours' colours.
std::uint8_t SoftenedAlpha(const CanaryImage& image, std::int64_t x, std::int64_t row, std::uint32_t keyWord) {
  const auto isKey = [&](std::int64_t px, std::int64_t pr) {
    if (px >= image.width() || pr >= image.rows()) return false;  // outside: not the key
    return (image.Get32(px, pr) & 0x00FFFFFF) == keyWord;
  };
  const std::uint8_t alpha = image.At(x, row)[3];
  if (isKey(x, row)) return alpha;
  const int n = 1 + !isKey(x + 1, row) + !isKey(x, row + 1) + !isKey(x + 1, row + 1);
  return static_cast<std::uint8_t>(alpha * n / 4);
}

TEST(SoftenKeyEdgesGeometry, ReadsNeighboursInsideTheImageOnly) {
  // Random pictures seldom hold a key: take the colour of one pixel, so each
  // image has at least one.
  std::uint32_t keyWord = 0;
  test::CheckSingleGeometry(
      4000, 32,
      [&](CanaryImage& image, const SingleCase& c) {
        keyWord =
            image.rows() > 0 && image.width() > 0 ? image.Get32(image.width() / 2, image.rows() / 2) & 0xFFFFFF : 0;
        const COLORREF key = (keyWord >> 16) | (keyWord & 0xFF00) | ((keyWord & 0xFF) << 16);
        return SoftenKeyEdgesRect32(image.bits(), image.header(), c.x, c.y, c.width, c.height, key);
      },
      [&](const CanaryImage& before, std::int64_t x, std::int64_t row, std::uint8_t* out) {
        std::memcpy(out, before.At(x, row), 4);
        out[3] = SoftenedAlpha(before, x, row, keyWord);
      });
}

// Pictures dense in key colours: every neighbour count occurs.
TEST(SoftenKeyEdges, MatchesTheRuleOnKeyRichPictures) {
  constexpr std::uint32_t kKeyWord = 0x00010203;  // COLORREF 0x00030201
  std::mt19937 rng(21);
  for (int n = 0; n < 300; ++n) {
    std::uniform_int_distribution<int> side(1, 24), coin(0, 2);
    const LONG width = side(rng), height = side(rng) * (coin(rng) ? 1 : -1);
    CanaryImage image(width, height, 32);
    image.FillRandom(rng);
    for (std::int64_t r = 0; r < image.rows(); ++r)
      for (LONG x = 0; x < width; ++x)
        if (coin(rng) == 0) image.Set32(x, r, (image.Get32(x, r) & 0xFF000000) | kKeyWord);
    CanaryImage before(width, height, 32, 0);
    std::memcpy(before.bits(), image.bits(), image.pixelByteCount());
    std::uniform_int_distribution<int> coord(-3, 26);
    const LONG x = coord(rng), y = coord(rng), w = coord(rng), h = coord(rng);
    ASSERT_EQ(SoftenKeyEdgesRect32(image.bits(), image.header(), x, y, w, h, 0x00030201), S_OK);
    ASSERT_TRUE(image.CanariesIntact());
    const test::SingleCase c{width, height, 32, x, y, w, h};
    std::vector<bool> covered(static_cast<std::size_t>(width * image.rows()), false);
    for (const auto& [px, row] : test::ReferenceCover(c)) covered[static_cast<std::size_t>(row * width + px)] = true;
    for (std::int64_t r = 0; r < image.rows(); ++r) {
      for (LONG px = 0; px < width; ++px) {
        const std::uint8_t expected = covered[static_cast<std::size_t>(r * width + px)]
                                          ? SoftenedAlpha(before, px, r, kKeyWord)
                                          : before.At(px, r)[3];
        ASSERT_EQ(image.At(px, r)[3], expected) << "case " << n << " pixel " << px << "," << r;
        ASSERT_EQ(std::memcmp(image.At(px, r), before.At(px, r), 3), 0) << "colour written";
      }
    }
  }
}

// A 3 x 3 bottom-up image; memory row 0 is y = 2 from the top edge.
struct Soften3x3 {
  static constexpr std::uint32_t kKey = 0x00010203;
  CanaryImage image{3, 3, 32};
  Soften3x3() { image.Fill(0xFF808080); }
  std::uint8_t Run(LONG x, LONG y, LONG w, LONG h, std::int64_t px, std::int64_t row) {
    EXPECT_EQ(SoftenKeyEdgesRect32(image.bits(), image.header(), x, y, w, h, 0x00030201), S_OK);
    return image.At(px, row)[3];
  }
};

TEST(SoftenKeyEdges, CountsKeyNeighboursRightAboveAndDiagonal) {
  struct Case {
    bool right, up, upRight;
    std::uint8_t alpha;
  };
  for (const Case& c : {Case{false, false, false, 255}, Case{true, false, false, 191}, Case{false, true, false, 191},
                        Case{false, false, true, 191}, Case{true, true, false, 127}, Case{true, true, true, 63}}) {
    Soften3x3 s;
    if (c.right) s.image.Set32(1, 0, Soften3x3::kKey);
    if (c.up) s.image.Set32(0, 1, Soften3x3::kKey);
    if (c.upRight) s.image.Set32(1, 1, Soften3x3::kKey);
    EXPECT_EQ(s.Run(0, 2, 1, 1, 0, 0), c.alpha) << c.right << c.up << c.upRight;
  }
}

TEST(SoftenKeyEdges, EdgesOfTheImage) {
  {  // Last column: R and UR do not exist; a key U gives n = 3.
    Soften3x3 s;
    s.image.Set32(2, 1, Soften3x3::kKey);
    EXPECT_EQ(s.Run(2, 2, 1, 1, 2, 0), 191);
  }
  {  // The last memory row's last pixel has no neighbour at all: n = 4.
    Soften3x3 s;
    s.image.Set32(1, 2, Soften3x3::kKey);
    EXPECT_EQ(s.Run(0, 0, 3, 1, 2, 2), 255);
    EXPECT_EQ(s.image.At(0, 2)[3], 191);  // its R neighbour is the key
  }
  {  // y > 0 running past the far edge: the top rectangle row (memory row 1)
     // still takes U and UR from memory row 2 outside the rectangle.
    Soften3x3 s;
    for (int x = 0; x < 3; ++x) s.image.Set32(x, 2, 0xFF000000 | Soften3x3::kKey);
    EXPECT_EQ(s.Run(0, 1, 1, 5, 0, 1), 127);
    EXPECT_EQ(s.image.At(0, 2)[3], 255);  // outside the rectangle
  }
  {  // Key pixels keep their alpha whatever their neighbours.
    Soften3x3 s;
    s.image.Set32(0, 0, 0x40000000 | Soften3x3::kKey);
    EXPECT_EQ(s.Run(0, 0, 3, 3, 0, 0), 0x40);
  }
}

TEST(AlphaChannel, ClampsInvertsAndRefuses) {
  CanaryImage image(5, -2, 32), image24(5, 2, 24);
  image.Fill(0x12345678);
  for (const auto& [alpha, written] : {std::pair<LONG, int>{-5, 0}, {300, 255}, {128, 128}}) {
    ASSERT_EQ(SetAlphaRect32(image.bits(), image.header(), 0, 0, 5, 2, alpha), S_OK);
    EXPECT_EQ(image.Get32(4, 1), static_cast<std::uint32_t>(written) << 24 | 0x345678u);
  }
  const std::vector<std::uint8_t> before = image.Pixels();
  ASSERT_EQ(InvertAlphaRect32(image.bits(), image.header(), 0, 0, 5, 2), S_OK);
  EXPECT_EQ(image.Get32(0, 0), 0x7F345678u);
  ASSERT_EQ(InvertAlphaRect32(image.bits(), image.header(), 0, 0, 5, 2), S_OK);
  EXPECT_EQ(image.FirstDifference(before), "");

  const std::vector<std::uint8_t> before24 = image24.Pixels();
  EXPECT_EQ(SetAlphaRect32(image24.bits(), image24.header(), 0, 0, 5, 2, 0), E_INVALIDARG);
  EXPECT_EQ(InvertAlphaRect32(image24.bits(), image24.header(), 0, 0, 5, 2), E_INVALIDARG);
  EXPECT_EQ(SoftenKeyEdgesRect32(image24.bits(), image24.header(), 0, 0, 5, 2, 0), E_INVALIDARG);
  EXPECT_EQ(image24.FirstDifference(before24), "");
  EXPECT_EQ(SetAlphaRect32(nullptr, image.header(), 0, 0, 5, 2, 0), E_INVALIDARG);
  EXPECT_EQ(InvertAlphaRect32(image.bits(), nullptr, 0, 0, 5, 2), E_INVALIDARG);
}

}  // namespace
}  // namespace iu
