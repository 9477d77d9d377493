// The platform's font engine on the pinned fonts: the properties the text
// code relies on, whatever the platform.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "platform/font.h"
#include "real_fonts.h"

namespace iu::test {
namespace {

struct FontCloser {
  void operator()(platform::Font* f) const { platform::CloseFont(f); }
};
using FontPtr = std::unique_ptr<platform::Font, FontCloser>;
struct CanvasCloser {
  void operator()(platform::GlyphCanvas* c) const { platform::DestroyGlyphCanvas(c); }
};
using CanvasPtr = std::unique_ptr<platform::GlyphCanvas, CanvasCloser>;

TEST(FontEngine, MetricsAndExtents) {
  // Heights of the pinned files at 64 pixels per em (Windows ascent and
  // descent of each file), which tell that the named face was found.
  const struct {
    const char16_t* face;
    LONG ascent, descent;
  } faces[] = {{u"DejaVu Sans", 59, 15}, {u"Liberation Sans", 58, 14}, {u"Liberation Serif", 57, 14}};
  for (const auto& f : faces) {
    FontPtr font(platform::OpenFont(MakeFont(f.face, -64)));
    ASSERT_NE(font, nullptr);
    TEXTMETRICA tm{};
    ASSERT_TRUE(platform::GetFontMetrics(font.get(), &tm));
    EXPECT_EQ(tm.tmAscent, f.ascent);
    EXPECT_EQ(tm.tmDescent, f.descent);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    SIZE w{}, i{};
    ASSERT_TRUE(platform::GetCharExtent(font.get(), u'W', &w));
    ASSERT_TRUE(platform::GetCharExtent(font.get(), u'i', &i));
    EXPECT_GT(w.cx, i.cx);
    EXPECT_EQ(w.cy, tm.tmHeight);
    ABC abc{};
    ASSERT_TRUE(platform::GetCharAbcWidths(font.get(), u'W', &abc));
    EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, w.cx);
  }
}

// Glyphs are bi-level: ink 0 and nothing else changes, on any background.
TEST(FontEngine, DrawsBiLevelInkOnly) {
  FontPtr font(platform::OpenFont(MakeFont(u"DejaVu Sans", -64)));
  ASSERT_NE(font, nullptr);
  TEXTMETRICA tm{};
  ASSERT_TRUE(platform::GetFontMetrics(font.get(), &tm));
  CanvasPtr canvas(platform::CreateGlyphCanvas(font.get(), 70, tm.tmHeight));
  ASSERT_NE(canvas, nullptr);
  const int stride = platform::CanvasStride(canvas.get());
  EXPECT_GE(stride, 70);
  EXPECT_EQ(stride % 4, 0);
  for (std::uint8_t background : {255, 128}) {
    std::uint8_t* pixels = platform::CanvasPixels(canvas.get());
    std::memset(pixels, background, static_cast<std::size_t>(stride) * tm.tmHeight);
    ASSERT_TRUE(platform::DrawCharOnCanvas(canvas.get(), u'g', 3, tm.tmAscent));
    pixels = platform::CanvasPixels(canvas.get());
    std::set<int> values;
    int inkBelowBaseline = 0, ink = 0;
    for (int r = 0; r < tm.tmHeight; ++r)
      for (int c = 0; c < 70; ++c) {
        const int v = pixels[r * stride + c];
        values.insert(v);
        ink += v == 0;
        inkBelowBaseline += v == 0 && r > tm.tmAscent;
      }
    EXPECT_EQ(values, (std::set<int>{0, background}));
    EXPECT_GT(ink, 200);
    EXPECT_GT(inkBelowBaseline, 20);  // the descender of 'g'
  }
}

TEST(FontEngine, BadArgumentsFail) {
  FontPtr font(platform::OpenFont(MakeFont(u"DejaVu Sans", -20)));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(platform::CreateGlyphCanvas(font.get(), 0, 10), nullptr);
  EXPECT_EQ(platform::CreateGlyphCanvas(font.get(), 10, -1), nullptr);
  EXPECT_EQ(platform::CreateGlyphCanvas(nullptr, 10, 10), nullptr);
  EXPECT_FALSE(platform::GetFontMetrics(nullptr, nullptr));
}

}  // namespace
}  // namespace iu::test
