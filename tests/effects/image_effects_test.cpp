// The image effects through the interface, against naive models of each
// effect written in picture terms (x from the left, y from the top), for
// both source orientations; their sizes, examples and failure paths.
#include "effects/image_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "component.h"
#include "dib/pixel.h"
#include "effects_model.h"

namespace iu {
namespace {

using test::RecordPixel;
using test::SetRecordPixel;

// A picture as 0xAARRGGBB words, row by row from the top.
struct Picture {
  std::int64_t width = 0, height = 0;
  std::vector<std::uint32_t> px;
  Picture() = default;
  Picture(std::int64_t w, std::int64_t h) : width(w), height(h), px(static_cast<std::size_t>(w * h), 0) {}
  std::uint32_t& at(std::int64_t x, std::int64_t y) { return px[static_cast<std::size_t>(y * width + x)]; }
  std::uint32_t at(std::int64_t x, std::int64_t y) const { return px[static_cast<std::size_t>(y * width + x)]; }
  bool operator==(const Picture&) const = default;
};

std::int64_t MemoryRow(const DibImage* image, std::int64_t y) {
  const LONG h = image->info.bmiHeader.biHeight;
  return h < 0 ? y : h - 1 - y;
}

Picture PictureOf(const DibImage* image) {
  const BITMAPINFOHEADER& h = image->info.bmiHeader;
  Picture p(h.biWidth, h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight);
  for (std::int64_t y = 0; y < p.height; ++y)
    for (std::int64_t x = 0; x < p.width; ++x) p.at(x, y) = RecordPixel(image, x, MemoryRow(image, y));
  return p;
}

void StorePicture(DibImage* image, const Picture& p) {
  for (std::int64_t y = 0; y < p.height; ++y)
    for (std::int64_t x = 0; x < p.width; ++x) SetRecordPixel(image, x, MemoryRow(image, y), p.at(x, y));
}

// Random pixels, about a third of them of the key colour (alpha random).
Picture RandomShape(std::int64_t w, std::int64_t h, std::uint32_t keyPixel, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Picture p(w, h);
  for (auto& v : p.px) {
    v = static_cast<std::uint32_t>(rng());
    if (rng() % 3 == 0) v = (v & 0xFF000000u) | keyPixel;
    if (rng() % 5 == 0) v &= 0x00FFFFFFu;  // some transparent pixels
  }
  return p;
}

bool IsKey(std::uint32_t v, std::uint32_t keyPixel) {
  return (v & kColorMask) == keyPixel;
}

// The window mean of a picture, clipped to it.
std::uint32_t MeanModel(const Picture& p, std::int64_t x, std::int64_t y, std::int64_t r) {
  std::uint64_t sum[4] = {0, 0, 0, 0}, n = 0;
  for (std::int64_t j = std::max<std::int64_t>(y - r, 0); j <= std::min(y + r, p.height - 1); ++j)
    for (std::int64_t i = std::max<std::int64_t>(x - r, 0); i <= std::min(x + r, p.width - 1); ++i, ++n)
      for (int c = 0; c < 4; ++c) sum[c] += (p.at(i, j) >> (8 * c)) & 0xFF;
  std::uint32_t v = 0;
  for (int c = 0; c < 4; ++c) v |= static_cast<std::uint32_t>(sum[c] / n) << (8 * c);
  return v;
}

Picture DropShadowModel(const Picture& src, LONG dx, LONG dy, std::uint32_t keyPixel, std::uint32_t shadow) {
  const std::int64_t hx = (std::int64_t{dx} + 1) / 2, hy = (std::int64_t{dy} + 1) / 2;
  const std::int64_t r = std::max(dx - hx, dy - hy);
  const std::int64_t rw = src.width + std::abs(std::int64_t{dx}), rh = src.height + std::abs(std::int64_t{dy});
  Picture work(rw + r, rh + r), out(rw, rh);
  for (std::int64_t y = 0; y < src.height; ++y)
    for (std::int64_t x = 0; x < src.width; ++x)
      if (!IsKey(src.at(x, y), keyPixel))
        work.at(x + std::max<std::int64_t>(hx, 0), y + std::max<std::int64_t>(hy, 0)) = shadow;
  for (std::int64_t y = 0; y < rh; ++y)
    for (std::int64_t x = 0; x < rw; ++x) out.at(x, y) = MeanModel(work, x, y, r);
  for (std::int64_t y = 0; y < src.height; ++y)
    for (std::int64_t x = 0; x < src.width; ++x)
      if (!IsKey(src.at(x, y), keyPixel))
        out.at(x + std::max<std::int64_t>(-hx, 0), y + std::max<std::int64_t>(-hy, 0)) = src.at(x, y);
  return out;
}

class ImageEffects : public test::ComponentTest {
 protected:
  DibImage* Source(const Picture& p, bool topDown, int bits = 32) {
    DibImage* image =
        utility->CreateImage(static_cast<LONG>(p.width), static_cast<LONG>(topDown ? -p.height : p.height), bits);
    if (image) StorePicture(image, p);
    return image;
  }
};

TEST_F(ImageEffects, DropShadowMatchesTheModelForEveryOffsetAndOrientation) {
  const COLORREF key = 0x00336699, shadowColor = 0x000000FF;  // red shadow
  const std::uint32_t keyPixel = KeyToPixel(key), shadow = ColorToPixel(shadowColor, 255);
  const Picture src = RandomShape(7, 5, keyPixel, 3);
  // The last two leave columns or rows that no window of the shape reaches.
  const std::pair<LONG, LONG> offsets[] = {{8, 8},  {9, 8},  {1, 1},  {0, 0}, {-4, 6},   {6, -4},
                                           {3, -3}, {-1, 0}, {0, -1}, {2, 5}, {-30, 20}, {20, -30}};
  for (bool topDown : {false, true}) {
    DibImage* s = Source(src, topDown);
    ASSERT_NE(s, nullptr);
    for (const auto& [dx, dy] : offsets) {
      SCOPED_TRACE("dx " + std::to_string(dx) + " dy " + std::to_string(dy) + (topDown ? " top-down" : ""));
      DibImage* out = utility->ApplyImageEffect(s, IU_EFFECT_DROP_SHADOW, dx, dy, static_cast<LONG>(key),
                                                static_cast<LONG>(shadowColor), 300);
      ASSERT_NE(out, nullptr);
      EXPECT_GT(out->info.bmiHeader.biHeight, 0);  // bottom-up, as every canvas
      EXPECT_EQ(out->info.bmiHeader.biBitCount, 32);
      EXPECT_TRUE(PictureOf(out) == DropShadowModel(src, dx, dy, keyPixel, shadow));
      utility->DestroyImage(out);
    }
    utility->DestroyImage(s);
  }
}

TEST_F(ImageEffects, DropShadowCanvasSizes) {
  Picture src(100, 50);
  DibImage* s = Source(src, false);
  struct Case {
    LONG dx, dy, width, height;
  } cases[] = {{8, 8, 108, 58}, {9, 8, 109, 58}, {-3, 5, 103, 55}, {0, 0, 100, 50}};
  for (const Case& c : cases) {
    DibImage* out = utility->ApplyImageEffect(s, IU_EFFECT_DROP_SHADOW, c.dx, c.dy, 0, 0, 255);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->info.bmiHeader.biWidth, c.width);
    EXPECT_EQ(out->info.bmiHeader.biHeight, c.height);
    utility->DestroyImage(out);
  }
  // Both extents negative: the blur cannot be made.
  for (LONG d : {-1, -8}) EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_DROP_SHADOW, d, d, 0, 0, 255), nullptr);
  // Canvases too large to make, the work image alone too large, sizes past
  // 2^31: nothing is returned and nothing left behind.
  DibImage* tiny = Source(Picture(1, 1), false);
  EXPECT_EQ(utility->ApplyImageEffect(tiny, IU_EFFECT_DROP_SHADOW, 0, 2000000, 0, 0, 255), nullptr);
  EXPECT_EQ(utility->ApplyImageEffect(tiny, IU_EFFECT_DROP_SHADOW, INT_MAX, INT_MAX, 0, 0, 255), nullptr);
  EXPECT_EQ(utility->ApplyImageEffect(tiny, IU_EFFECT_DROP_SHADOW, INT_MIN, 1, 0, 0, 255), nullptr);
  utility->DestroyImage(tiny);
  utility->DestroyImage(s);
}

// An effect costs what its result does: a tiny source with a long shadow or
// a wide blur makes its result and images of the source's size, never a work
// image grown by the blur radius; and an effect whose canvases could not all
// be made is refused before any is.
TEST_F(ImageEffects, CanvasesFollowTheResultAndAreCheckedBeforeAnyIsMade) {
  const COLORREF key = 0x00336699;
  Picture src(2, 2);
  src.at(0, 0) = 0xFF102030u, src.at(1, 0) = 0x80405060u, src.at(0, 1) = 0x00708090u;
  src.at(1, 1) = 0x40000000u | KeyToPixel(key);
  DibImage* s = Source(src, false);
  const std::uint64_t sourceBytes = 16;
  TakeCanvasBytesForTesting();

  // dx = 23170: a 23172 x 2 result whose shadow is blurred by r = 11585 over
  // a work image of 34757 x 11587 pixels (1.6 GB). Every window holds more
  // than 11586^2 pixels and at most four of the shape, so the shadow is
  // transparent black and the result is the source's shape at (0, 0).
  DibImage* wide = utility->ApplyImageEffect(s, IU_EFFECT_DROP_SHADOW, 23170, 0, static_cast<LONG>(key), 0xFF, 255);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(TakeCanvasBytesForTesting(), 23172u * 2 * 4 + sourceBytes);
  Picture want(23172, 2);
  for (std::int64_t y = 0; y < 2; ++y)
    for (std::int64_t x = 0; x < 2; ++x)
      if (!IsKey(src.at(x, y), KeyToPixel(key))) want.at(x, y) = src.at(x, y);
  EXPECT_TRUE(PictureOf(wide) == want);
  utility->DestroyImage(wide);

  // dx = dy = 20000: the 20002 x 20002 result (1.6 GB) could be made, its
  // 30002 x 30002 work image could not: refused before anything is made.
  EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_DROP_SHADOW, 20000, 20000, 0, 0, 255), nullptr);
  EXPECT_EQ(TakeCanvasBytesForTesting(), 0u);

  // A silhouette blurred by 11000 within a margin image of 22002 x 22002
  // pixels (1.9 GB): the result and the shape, each of the source's size
  // (the blur is laid over the result as it is made, never held). The blur
  // is transparent black, laid over each pixel.
  DibImage* soft = utility->ApplyImageEffect(s, IU_EFFECT_BLURRED_SILHOUETTE, 11000, static_cast<LONG>(key), 0, 0, 0);
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(TakeCanvasBytesForTesting(), 2 * sourceBytes);
  Picture over = src;
  for (std::uint32_t& v : over.px) {
    std::uint8_t clear[4] = {0, 0, 0, 0}, d[4];
    Store32(d, v);
    test::OverModel(clear, d);
    v = Load32(d);
  }
  EXPECT_TRUE(PictureOf(soft) == over);
  utility->DestroyImage(soft);
  // A margin image of 23172 x 23172 pixels is past 2^31 - 1 bytes.
  EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_BLURRED_SILHOUETTE, 11585, static_cast<LONG>(key), 0, 0, 0),
            nullptr);
  // A bevel wider than the image is refused before the copy is made.
  EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_BEVEL, 3, 40, IU_BEVEL_RAISED, 0, 0), nullptr);
  EXPECT_EQ(TakeCanvasBytesForTesting(), 0u);
  utility->DestroyImage(s);
}

// Bands of the bevel in picture terms, for pixel (x, y from the top): the
// deltas it receives in the order the bands are laid.
std::vector<int> BevelDeltas(std::int64_t W, std::int64_t H, std::int64_t n, std::int64_t x, std::int64_t y, int d1,
                             int d2) {
  const std::int64_t b = H - 1 - y;  // from the bottom
  std::vector<int> deltas;
  if (b < n && x >= b && x <= W - 1 - b) deltas.push_back(d1);                            // bottom
  if (W - 1 - x < n && b >= W - 1 - x && b <= H - 1 - (W - 1 - x)) deltas.push_back(d1);  // right
  if (H - 1 - b < n && x >= H - 1 - b && x <= W - 1 - (H - 1 - b)) deltas.push_back(d2);  // top
  if (x < n && b >= x && b <= H - 1 - x) deltas.push_back(d2);                            // left
  return deltas;
}

TEST_F(ImageEffects, BevelOfGrey128LightsTheTopLeftInBothOrientations) {
  const LONG W = 10, H = 8, n = 3;
  Picture grey(W, H);
  for (auto& v : grey.px) v = 0x80808080u;
  struct Case {
    LONG style;
    int bottomRight, topLeft;  // band deltas
  } cases[] = {{IU_BEVEL_RAISED, -40, 40}, {IU_BEVEL_SUNKEN, 40, -40}, {IU_BEVEL_FLAT, 40, 40}, {7, 40, 40}};
  for (bool topDown : {false, true}) {
    DibImage* s = Source(grey, topDown);
    for (const Case& c : cases) {
      SCOPED_TRACE("style " + std::to_string(c.style) + (topDown ? " top-down" : ""));
      DibImage* out = utility->ApplyImageEffect(s, IU_EFFECT_BEVEL, n, 40, c.style, 0, 0);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->info.bmiHeader.biHeight, topDown ? -H : H);
      const Picture p = PictureOf(out);
      for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < W; ++x) {
          int v = 128;
          for (int d : BevelDeltas(W, H, n, x, y, c.bottomRight, c.topLeft)) v += d;
          ASSERT_EQ(p.at(x, y), 0x80000000u | (v << 16) | (v << 8) | v) << x << "," << y;
        }
      if (c.style == IU_BEVEL_RAISED) {
        // The example's values: bands 88 (bottom, right) and 168 (top, left),
        // corner diagonals 48 (bottom right), 208 (top left) and 128.
        EXPECT_EQ(p.at(5, H - 1) & 0xFF, 88u);
        EXPECT_EQ(p.at(W - 1, 4) & 0xFF, 88u);
        EXPECT_EQ(p.at(5, 0) & 0xFF, 168u);
        EXPECT_EQ(p.at(0, 4) & 0xFF, 168u);
        EXPECT_EQ(p.at(W - 1, H - 1) & 0xFF, 48u);
        EXPECT_EQ(p.at(0, 0) & 0xFF, 208u);
        EXPECT_EQ(p.at(W - 1, 0) & 0xFF, 128u);
        EXPECT_EQ(p.at(0, H - 1) & 0xFF, 128u);
      }
      if (c.style == IU_BEVEL_FLAT) {
        EXPECT_EQ(p.at(W - 1, H - 1) & 0xFF, 208u);
        EXPECT_EQ(p.at(5, H - 1) & 0xFF, 168u);
      }
      utility->DestroyImage(out);
    }
    utility->DestroyImage(s);
  }
}

TEST_F(ImageEffects, BevelClampsEachDeltaAndKeepsAlpha) {
  const Picture src = RandomShape(6, 5, 0, 9);
  DibImage* s = Source(src, false);
  struct Case {
    LONG width, amount;
    bool copy;  // the result is an unchanged copy
  } cases[] = {{0, 40, true}, {-2, 40, true}, {2, INT_MIN, false}, {5, INT_MAX, false}, {2, 0, true}};
  for (const Case& c : cases) {
    DibImage* out = utility->ApplyImageEffect(s, IU_EFFECT_BEVEL, c.width, c.amount, IU_BEVEL_RAISED, 0, 0);
    ASSERT_NE(out, nullptr) << c.width;
    const Picture p = PictureOf(out);
    for (std::int64_t y = 0; y < src.height; ++y)
      for (std::int64_t x = 0; x < src.width; ++x) {
        const std::uint32_t before = src.at(x, y), after = p.at(x, y);
        ASSERT_EQ(after >> 24, before >> 24);
        if (c.copy) {
          ASSERT_EQ(after, before);
          continue;
        }
        // With |amount| past 255 every delta saturates: a pixel is 0 or 255
        // per channel as its last band says, untouched outside the frame.
        const std::vector<int> d =
            BevelDeltas(6, 5, c.width, x, y, c.amount < 0 ? 255 : -255, c.amount < 0 ? -255 : 255);
        const std::uint32_t want = d.empty() ? before : ((before & 0xFF000000u) | (d.back() > 0 ? 0xFFFFFFu : 0));
        ASSERT_EQ(after, want) << x << "," << y;
      }
    utility->DestroyImage(out);
  }
  // Wider than the image or taller than it: refused.
  EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_BEVEL, 7, 40, IU_BEVEL_RAISED, 0, 0), nullptr);
  DibImage* tall = Source(RandomShape(9, 4, 0, 1), true);
  EXPECT_EQ(utility->ApplyImageEffect(tall, IU_EFFECT_BEVEL, 5, 40, IU_BEVEL_RAISED, 0, 0), nullptr);
  EXPECT_EQ(BevelFrame(tall->bits, &tall->info.bmiHeader, 4, 1, 0), S_OK);  // |biHeight| rows
  utility->DestroyImage(tall);
  utility->DestroyImage(s);
}

Picture SilhouetteModel(const Picture& src, std::int64_t r, std::uint32_t keyPixel) {
  Picture margin(src.width + 2 * r, src.height + 2 * r), out = src;
  for (std::int64_t y = 0; y < src.height; ++y)
    for (std::int64_t x = 0; x < src.width; ++x)
      if (!IsKey(src.at(x, y), keyPixel)) margin.at(x + r, y + r) = 0xFF000000u;
  for (std::int64_t y = 0; y < src.height; ++y)
    for (std::int64_t x = 0; x < src.width; ++x) {
      std::uint8_t s[4], d[4];
      Store32(s, MeanModel(margin, x + r, y + r, r));
      Store32(d, out.at(x, y));
      test::OverModel(s, d);
      out.at(x, y) = Load32(d);
    }
  return out;
}

TEST_F(ImageEffects, BlurredSilhouetteMatchesTheModelInBothOrientations) {
  const COLORREF key = 0x00FF00FF;
  const std::uint32_t keyPixel = KeyToPixel(key);
  Picture src = RandomShape(9, 6, keyPixel, 5);
  src.at(0, 0) = 0x40FF10FFu;  // a channel of 255 under a non-key pixel with alpha
  for (bool topDown : {false, true}) {
    DibImage* s = Source(src, topDown);
    for (LONG radius : {0, 1, 2, 5, 12}) {
      SCOPED_TRACE("radius " + std::to_string(radius) + (topDown ? " top-down" : ""));
      DibImage* out =
          utility->ApplyImageEffect(s, IU_EFFECT_BLURRED_SILHOUETTE, radius, static_cast<LONG>(key), 0, 0, 0);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->info.bmiHeader.biHeight, topDown ? -6 : 6);
      const Picture p = PictureOf(out);
      EXPECT_TRUE(p == SilhouetteModel(src, radius, keyPixel));
      if (radius == 0) {
        // Unblurred: non-key pixels black and opaque (255 becomes 1 over a
        // pixel with alpha), key pixels kept, or quartered where alpha is 0.
        EXPECT_EQ(p.at(0, 0), 0xFF010001u);
        for (std::size_t i = 0; i < src.px.size(); ++i) {
          const std::uint32_t v = src.px[i];
          if (!IsKey(v, keyPixel)) {
            ASSERT_EQ(p.px[i] & 0xFF000000u, 0xFF000000u);
          } else if (v >> 24) {
            ASSERT_EQ(p.px[i], v);
          } else {
            ASSERT_EQ(p.px[i], ((v >> 2) & 0x3F003Fu) | (((v >> 8) & 0xFF) / 4) << 8);
          }
        }
      }
      utility->DestroyImage(out);
    }
    utility->DestroyImage(s);
  }
}

// Canvases written whole are made uncleared, the others cleared: each effect
// here runs on memory just freed by images full of non-zero bytes, of the
// sizes its canvases take (the platform hands such blocks out again), and
// must still give the model's pixels.
TEST_F(ImageEffects, EffectsOnReusedMemoryMatchTheModel) {
  const COLORREF key = 0x00FF00FF, shadowColor = 0x0000FF00;
  const std::uint32_t keyPixel = KeyToPixel(key), shadow = ColorToPixel(shadowColor, 200);
  // The shadow's offsets leave result rows that no window reaches, which
  // only the clearing makes transparent.
  const LONG W = 40, H = 33, dx = 20, dy = -30;
  const Picture src = RandomShape(W, H, keyPixel, 11);
  const auto dirty = [&](LONG w, LONG h) {
    DibImage* images[3];
    for (DibImage*& image : images) {
      image = utility->CreateImage(w, h, 32);
      ASSERT_NE(image, nullptr);
      std::memset(image->bits, 0xA7, image->info.bmiHeader.biSizeImage);
    }
    for (DibImage* image : images) utility->DestroyImage(image);
  };
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    DibImage* s = Source(src, topDown);
    ASSERT_NE(s, nullptr);
    dirty(W, H);
    DibImage* silhouette =
        utility->ApplyImageEffect(s, IU_EFFECT_BLURRED_SILHOUETTE, 2, static_cast<LONG>(key), 0, 0, 0);
    ASSERT_NE(silhouette, nullptr);
    EXPECT_TRUE(PictureOf(silhouette) == SilhouetteModel(src, 2, keyPixel));
    utility->DestroyImage(silhouette);
    dirty(W + dx, H - dy);
    dirty(W, H);
    DibImage* dropped = utility->ApplyImageEffect(s, IU_EFFECT_DROP_SHADOW, dx, dy, static_cast<LONG>(key),
                                                  static_cast<LONG>(shadowColor), 200);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(PictureOf(dropped) == DropShadowModel(src, dx, dy, keyPixel, shadow));
    utility->DestroyImage(dropped);
    utility->DestroyImage(s);
  }
}

TEST_F(ImageEffects, RefuseWhatCannotBeMadeAndLeaveNothingBehind) {
  DibImage* s = Source(RandomShape(4, 3, 0, 2), false);
  DibImage* s24 = Source(Picture(4, 3), false, 24);
  ASSERT_NE(s24, nullptr);
  EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_BLURRED_SILHOUETTE, -1, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_BLURRED_SILHOUETTE, INT_MAX, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(utility->ApplyImageEffect(s, IU_EFFECT_BLURRED_SILHOUETTE, 40000, 0, 0, 0, 0),
            nullptr);  // margin too large
  for (LONG effect : {0, 4, -1}) EXPECT_EQ(utility->ApplyImageEffect(s, effect, 1, 1, 0, 0, 0), nullptr);
  for (LONG effect : {IU_EFFECT_DROP_SHADOW, IU_EFFECT_BEVEL, IU_EFFECT_BLURRED_SILHOUETTE}) {
    EXPECT_EQ(utility->ApplyImageEffect(nullptr, effect, 1, 1, 0, 0, 255), nullptr);
    EXPECT_EQ(utility->ApplyImageEffect(s24, effect, 1, 1, 0, 0, 255), nullptr);
  }
  utility->DestroyImage(s24);
  utility->DestroyImage(s);
}

}  // namespace
}  // namespace iu
