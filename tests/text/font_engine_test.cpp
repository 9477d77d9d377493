// The platform's font engine on the pinned fonts: the properties the text
// code relies on, whatever the platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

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

// One character as a font measures and draws it: extent, ABC widths and the
// ink on a canvas, pen at (40, 60).
struct CharCapture {
  SIZE extent{};
  ABC abc{};
  std::vector<std::uint8_t> pixels;
};
CharCapture Capture(platform::Font* font, char32_t code) {
  CharCapture c;
  EXPECT_TRUE(platform::GetCharExtent(font, code, &c.extent));
  EXPECT_TRUE(platform::GetCharAbcWidths(font, code, &c.abc));
  CanvasPtr canvas(platform::CreateGlyphCanvas(font, 160, 100));
  EXPECT_NE(canvas, nullptr);
  if (!canvas) return c;
  const int stride = platform::CanvasStride(canvas.get());
  std::memset(platform::CanvasPixels(canvas.get()), 255, static_cast<std::size_t>(stride) * 100);
  EXPECT_TRUE(platform::DrawCharOnCanvas(canvas.get(), code, 40, 60));
  const std::uint8_t* p = platform::CanvasPixels(canvas.get());
  c.pixels.assign(p, p + static_cast<std::ptrdiff_t>(stride) * 100);
  return c;
}
bool Same(const CharCapture& a, const CharCapture& b) {
  return a.extent.cx == b.extent.cx && a.abc.abcA == b.abc.abcA && a.abc.abcB == b.abc.abcB &&
         a.abc.abcC == b.abc.abcC && a.pixels == b.pixels;
}

// A character the requested face lacks is measured and drawn as the face
// that has it draws it at the same height, on the same baseline; characters
// the face has, and the face's metrics, stay its own. Controls and lone
// surrogates keep the face's default glyph.
TEST(FontEngine, FallsBackToAnInstalledFaceThatHasTheCharacter) {
  const LOGFONTW request = MakeFont(u"DejaVu Sans", -48);
  FontPtr font(platform::OpenFont(request));
  ASSERT_NE(font, nullptr);
  const struct {
    char32_t code;
    const char16_t* face;  // the face that draws it
  } rows[] = {
      {U'A', u"DejaVu Sans"},           {0x00E9, u"DejaVu Sans"},  {0x4E2D, u"Droid Sans Fallback"},
      {0x6587, u"Droid Sans Fallback"}, {0x1F600, u"DejaVu Sans"}, {0x1F680, u"Symbola"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<unsigned>(row.code));
    LOGFONTW own = request;
    std::memset(own.lfFaceName, 0, sizeof own.lfFaceName);
    for (int i = 0; row.face[i]; ++i) own.lfFaceName[i] = static_cast<WCHAR>(row.face[i]);
    FontPtr owner(platform::OpenFont(own));
    ASSERT_NE(owner, nullptr);
    const CharCapture got = Capture(font.get(), row.code);
    const CharCapture want = Capture(owner.get(), row.code);
    EXPECT_TRUE(Same(got, want)) << std::hex << static_cast<unsigned>(row.code) << std::dec << " " << got.extent.cx
                                 << " " << want.extent.cx << " " << got.abc.abcA << " " << want.abc.abcA;
    EXPECT_GT(std::count(got.pixels.begin(), got.pixels.end(), 0), 50);
  }
  TEXTMETRICA tm{}, plain{};
  ASSERT_TRUE(platform::GetFontMetrics(font.get(), &tm));
  FontPtr fresh(platform::OpenFont(request));
  ASSERT_TRUE(platform::GetFontMetrics(fresh.get(), &plain));
  EXPECT_EQ(std::memcmp(&tm, &plain, sizeof tm), 0);
  SIZE cjk{};
  ASSERT_TRUE(platform::GetCharExtent(font.get(), 0x4E2D, &cjk));
  EXPECT_EQ(cjk.cy, tm.tmHeight);

  // No installed face has the noncharacter: it is the default glyph, as are
  // a lone surrogate and a control.
  const CharCapture box = Capture(font.get(), 0xFFFF);
  EXPECT_TRUE(Same(Capture(font.get(), 0xD800), box));
  EXPECT_TRUE(Same(Capture(font.get(), 0x0009), box));
  EXPECT_FALSE(Same(Capture(font.get(), 0x4E2D), box));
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
