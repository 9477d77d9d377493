// Layout against a fake font with round numbers (all values after halving):
// height 20, ascent 16, descent 4, average width 8; letters 10 wide, space 5,
// 'W' 100, lone CR and LF 3.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "component.h"
#include "fake_font.h"
#include "text/layout.h"
#include "text/text_image.h"

namespace iu::test {
namespace {

using text::GlyphPlacement;
using text::LayoutStorage;
using text::TextRequest;

// The doubled font: odd values check that every metric and extent is halved
// truncating.
FakeFontDesign& LayoutFont() {
  static FakeFontDesign& design = *[] {
    auto* s = new FakeFontDesign;
    s->metrics = FakeMetrics(33, 9, 17, 60);
    s->metrics.tmHeight = 41;
    s->fallback.advance = 21;
    s->fallback.cellHeight = 41;
    s->glyphs[' '].advance = 11;
    s->glyphs['W'].advance = 200;
    s->glyphs['\r'].advance = 7;
    s->glyphs['\n'].advance = 7;
    return s;
  }();
  return design;
}

TextRequest Request(LONG maxWidth, LONG maxHeight, LONG alignment = IU_TEXT_ALIGN_LEFT, bool italic = false,
                    LONG spacing = 100) {
  TextRequest r;
  r.font = FakeLogFont(LayoutFont(), -10, italic);
  r.lineSpacing = spacing;
  r.alignment = alignment;
  r.maxWidth = maxWidth;
  r.maxHeight = maxHeight;
  r.fonts = &FakeFonts();
  return r;
}

// "a0,16/0": code, x, y and line of each placement; '_' is a space.
std::string Describe(const LayoutStorage& s, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) {
    const GlyphPlacement& p = s.placements[k];
    if (!out.empty()) out += ' ';
    out += p.code == ' ' ? '_' : p.code == '\r' ? 'r' : p.code == '\n' ? 'n' : static_cast<char>(p.code);
    out += std::to_string(p.x) + ',' + std::to_string(p.y) + '/' + std::to_string(p.line);
  }
  return out;
}

struct LayoutCase {
  const char* name;
  const char* text;
  LONG maxWidth, maxHeight;
  LONG alignment;
  bool italic;
  LONG spacing;
  int fit;
  LONG width, height;
  const char* placements;  // the fitting ones
};

const LayoutCase kCases[] = {
    {"empty", "", 100, 100, IU_TEXT_ALIGN_LEFT, false, 100, 0, 0, 20, ""},
    {"one character wider than the box is kept", "W", 50, 100, IU_TEXT_ALIGN_LEFT, false, 100, 1, 100, 20, "W0,16/0"},
    {"wrap after the space", "ab cd", 40, 100, IU_TEXT_ALIGN_LEFT, false, 100, 5, 25, 40,
     "a0,16/0 b10,16/0 _20,16/0 c0,36/1 d10,36/1"},
    {"long word broken between characters", "abcdef", 35, 100, IU_TEXT_ALIGN_LEFT, false, 100, 6, 30, 40,
     "a0,16/0 b10,16/0 c20,16/0 d0,36/1 e10,36/1 f20,36/1"},
    {"character wider than the box dropped", "aWb", 50, 100, IU_TEXT_ALIGN_LEFT, false, 100, 2, 10, 40,
     "a0,16/0 b0,36/1"},
    // Going back to the space re-lays 'b' on the next line; the wide 'W' is
    // dropped when the layout reaches it (and its wrap adds a line).
    {"dropped after going back keeps the word", "a bW", 50, 100, IU_TEXT_ALIGN_LEFT, false, 100, 3, 15, 60,
     "a0,16/0 _10,16/0 b0,36/1"},
    {"trailing CR LF adds the empty line", "ab\r\n", 100, 100, IU_TEXT_ALIGN_LEFT, false, 100, 2, 20, 40,
     "a0,16/0 b10,16/0"},
    {"leading CR LF", "\r\nab", 100, 100, IU_TEXT_ALIGN_LEFT, false, 100, 2, 20, 40, "a0,36/0 b10,36/0"},
    {"blank line takes no index", "a\r\n\r\nb", 100, 100, IU_TEXT_ALIGN_LEFT, false, 100, 2, 10, 60, "a0,16/0 b0,56/1"},
    {"lone CR and LF are characters", "a\rb\n", 100, 100, IU_TEXT_ALIGN_LEFT, false, 100, 4, 26, 20,
     "a0,16/0 r10,16/0 b13,16/0 n23,16/0"},
    {"line spacing 150", "a\r\nb", 100, 100, IU_TEXT_ALIGN_LEFT, false, 150, 2, 10, 50, "a0,16/0 b0,46/1"},
    {"right alignment counts the trailing space", "ab cd", 40, 100, IU_TEXT_ALIGN_RIGHT, false, 100, 5, 25, 40,
     "a0,16/0 b10,16/0 _20,16/0 c5,36/1 d15,36/1"},
    {"alignment 3 is right", "ab cd", 40, 100, IU_TEXT_ALIGN_RIGHT | IU_TEXT_ALIGN_CENTER, false, 100, 5, 25, 40,
     "a0,16/0 b10,16/0 _20,16/0 c5,36/1 d15,36/1"},
    {"centred", "ab cd", 40, 100, IU_TEXT_ALIGN_CENTER, false, 100, 5, 25, 40,
     "a0,16/0 b10,16/0 _20,16/0 c2,36/1 d12,36/1"},
    {"other alignment bits ignored", "ab cd", 40, 100, 4, false, 100, 5, 25, 40,
     "a0,16/0 b10,16/0 _20,16/0 c0,36/1 d10,36/1"},
    {"italic pads the block", "ab", 100, 100, IU_TEXT_ALIGN_LEFT, true, 100, 2, 28, 20, "a0,16/0 b10,16/0"},
    {"italic narrows the line", "abc", 35, 100, IU_TEXT_ALIGN_LEFT, true, 100, 3, 28, 40, "a0,16/0 b10,16/0 c0,36/1"},
    // The second line's baseline (36) is below the box (30): the fit count
    // stops at its first character and the height is that baseline + descent.
    {"fit stops at the first line below the box", "ab cd ef", 40, 30, IU_TEXT_ALIGN_LEFT, false, 100, 3, 25, 40,
     "a0,16/0 b10,16/0 _20,16/0"},
    // A huge line step: the block ends one line's height (20) below the box,
    // whether or not an overflow cut the fit count.
    {"line step bounded after an overflow", "ab cd", 40, 30, 0, false, 10000000, 3, 25, 50,
     "a0,16/0 b10,16/0 _20,16/0"},
    {"line step bounded without an overflow", "\r\nab", 100, 30, 0, false, 10000000, 2, 20, 50,
     "a0,2000016/0 b10,2000016/0"},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PlacesAsExpected) {
  const LayoutCase& c = GetParam();
  TextRequest request = Request(c.maxWidth, c.maxHeight, c.alignment, c.italic, c.spacing);
  auto storage = std::make_unique<LayoutStorage>();
  const std::u16string text = Wide(c.text);
  const text::TextLayout layout = text::LayoutText(request, W(text), *storage);
  const int fit = layout.fit;
  EXPECT_EQ(fit, c.fit);
  EXPECT_EQ(layout.width, c.width);
  EXPECT_EQ(layout.height, c.height);
  EXPECT_EQ(Describe(*storage, fit), c.placements);
  for (int k = 0; k < fit; ++k) {
    const GlyphPlacement& p = storage->placements[k];
    EXPECT_EQ(p.width, p.code == ' ' ? 5 : p.code == '\r' || p.code == '\n' ? 3 : p.code == 'W' ? 100 : 10);
    EXPECT_EQ(p.height, 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(Layout, OpensTheFontAtTwiceTheHeightAndLeavesTheRequestAlone) {
  TextRequest request = Request(100, 100);
  request.font.lfHeight = -13;
  auto storage = std::make_unique<LayoutStorage>();
  ASSERT_EQ(text::LayoutText(request, W(u"ab"), *storage).fit, 2);
  EXPECT_EQ(LayoutFont().lastOpenedHeight, -26);
  EXPECT_EQ(request.font.lfHeight, -13);
  EXPECT_EQ(storage->placements[0].width, 10);
}

TEST(Layout, StopsAfter1024Characters) {
  TextRequest request = Request(1 << 30, 1 << 30);
  auto storage = std::make_unique<LayoutStorage>();
  const std::u16string text(1500, u'a');
  const text::TextLayout layout = text::LayoutText(request, W(text), *storage);
  EXPECT_EQ(layout.fit, 1024);
  EXPECT_EQ(layout.width, 10240);
  EXPECT_EQ(storage->placements[1023].x, 10230);
}

TEST(Layout, MeasuresEachDistinctCharacterOnce) {
  TextRequest request = Request(1 << 30, 1 << 30);
  auto storage = std::make_unique<LayoutStorage>();
  const int before = LayoutFont().extentQueries;
  EXPECT_EQ(text::LayoutText(request, W(u"abababab ba"), *storage).fit, 11);
  EXPECT_EQ(LayoutFont().extentQueries - before, 3);
}

TEST(Layout, FontThatCannotBeOpenedPlacesNothing) {
  FakeFontDesign broken;
  broken.failOpen = true;
  TextRequest request = Request(70, 80);
  request.font = FakeLogFont(broken);
  auto storage = std::make_unique<LayoutStorage>();
  const text::TextLayout layout = text::LayoutText(request, W(u"ab"), *storage);
  EXPECT_EQ(layout.fit, 0);
  EXPECT_EQ(layout.width, 0);
  EXPECT_EQ(layout.height, 0);
}

TEST(ShadowAllowance, ShrinksTheBoxAndGrowsTheBlock) {
  EXPECT_EQ(text::ShrinkForShadow(100), 95);
  EXPECT_EQ(text::ShrinkForShadow(36), 32);
  EXPECT_EQ(text::ShrinkForShadow(1), -2);
  EXPECT_EQ(text::GrowForShadow(72), 77);
  EXPECT_EQ(text::GrowForShadow(20), 23);
  EXPECT_EQ(text::GrowForShadow(INT32_MAX), INT32_MAX);

  const LOGFONTW font = FakeLogFont(LayoutFont());
  TextRequest r = text::MakeTextRequest(100, 100, 0, 1, font, 100, 0, FakeFonts());
  EXPECT_EQ(r.maxWidth, 95);
  EXPECT_EQ(r.maxHeight, 95);
  r = text::MakeTextRequest(0, -7, 0, 0, font, 100, 0, FakeFonts());
  EXPECT_EQ(r.maxWidth, 1);
  EXPECT_EQ(r.maxHeight, 1);
}

// MeasureText over the fake font (the interface method only adds the
// platform's fonts).
class MeasureTextTest : public ::testing::Test {
 protected:
  HRESULT Measure(const char* text, LONG maxWidth, LONG maxHeight, LONG shadow, SIZE* size, GlyphInfo* glyphs,
                  LONG maxGlyphs, LONG* count) {
    const std::u16string wide = Wide(text);
    return text::MeasureTextWith(FakeFonts(), maxWidth, maxHeight, W(wide), 0, shadow, &font, 100, 0, size, glyphs,
                                 maxGlyphs, count);
  }
  LOGFONTW font = FakeLogFont(LayoutFont());
};

TEST_F(MeasureTextTest, FillsGlyphRecordsAndSize) {
  SIZE size{-1, -1};
  GlyphInfo glyphs[8];
  std::memset(glyphs, 0xCC, sizeof(glyphs));
  LONG count = -1;
  ASSERT_EQ(Measure("ab cd", 40, 100, 0, &size, glyphs, 8, &count), S_OK);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(size.cx, 25);
  EXPECT_EQ(size.cy, 40);
  const GlyphInfo& g = glyphs[3];  // 'c', first of the second line
  EXPECT_EQ(g.code, DWORD{'c'});
  EXPECT_EQ(g.line, 1);
  EXPECT_EQ(g.unused, 0xCCCC);  // left as the caller had it
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 36);
  EXPECT_EQ(g.width, 10);
  EXPECT_EQ(g.height, 20);
  EXPECT_EQ(g.x2, 0);
  EXPECT_EQ(g.y2, 36);
  EXPECT_EQ(g.reserved, 0u);
  EXPECT_EQ(glyphs[5].code, 0xCCCCCCCCu);  // beyond the count: untouched
}

TEST_F(MeasureTextTest, ReportsAtMostMaxGlyphs) {
  SIZE size{};
  GlyphInfo glyphs[3];
  std::memset(glyphs, 0xCC, sizeof(glyphs));
  LONG count = -1;
  ASSERT_EQ(Measure("abcde", 100, 100, 0, &size, glyphs, 2, &count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(glyphs[1].code, DWORD{'b'});
  EXPECT_EQ(glyphs[2].code, 0xCCCCCCCCu);
  EXPECT_EQ(size.cx, 50);  // the block is still the whole text

  ASSERT_EQ(Measure("abcde", 100, 100, 0, &size, nullptr, 10, &count), S_OK);
  EXPECT_EQ(count, 5);  // the count comes without records too
  ASSERT_EQ(Measure("abcde", 100, 100, 0, &size, glyphs, -4, &count), S_OK);
  EXPECT_EQ(count, 0);  // a negative capacity reports nothing
  EXPECT_EQ(Measure("abcde", 100, 100, 0, &size, nullptr, 0, nullptr), S_OK);
}

TEST_F(MeasureTextTest, ShadowAllowanceOnBothSides) {
  SIZE size{};
  // Ten letters (100) fit a box of 101; with a shadow it shrinks to 96, the
  // tenth letter wraps, and the block 90 x 40 is reported as 95 x 44.
  ASSERT_EQ(Measure("abcdefghij", 101, 100, 0, &size, nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(size.cx, 100);
  EXPECT_EQ(size.cy, 20);
  ASSERT_EQ(Measure("abcdefghij", 101, 100, 1, &size, nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(size.cx, 95);
  EXPECT_EQ(size.cy, 44);
}

TEST_F(MeasureTextTest, EmptyTextAndBadArguments) {
  SIZE size{5, 5};
  LONG count = 9;
  EXPECT_EQ(Measure("", 100, 100, 1, &size, nullptr, 0, &count), S_OK);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Measure("ab", 100, 100, 0, nullptr, nullptr, 0, &count), E_INVALIDARG);
  EXPECT_EQ(text::MeasureTextWith(FakeFonts(), 100, 100, nullptr, 0, 0, &font, 100, 0, &size, nullptr, 0, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(text::MeasureTextWith(FakeFonts(), 100, 100, W(u"ab"), 0, 0, nullptr, 100, 0, &size, nullptr, 0, nullptr),
            E_INVALIDARG);
}

// A surrogate pair is one character of its code point's width: two records,
// the second of width 0 at the same place; a lone surrogate is a character
// of its own. The pair is never split by a wrap.
TEST(Layout, SurrogatePairIsOneCharacterInTwoRecords) {
  FakeFontDesign& font = LayoutFont();
  font.glyphs[0x1F680].advance = 61;  // 30 after halving
  TextRequest request = Request(45, 100);
  auto storage = std::make_unique<LayoutStorage>();
  // a (10) and the pair (30) fill 40 of the 45; b wraps.
  ASSERT_EQ(text::LayoutText(request, W(u"a\U0001F680b\xDC00"), *storage).fit, 5);
  const GlyphPlacement* p = storage->placements;
  EXPECT_EQ(p[1].code, 0xD83D);
  EXPECT_EQ(p[1].x, 10);
  EXPECT_EQ(p[1].width, 30);
  EXPECT_EQ(p[2].code, 0xDE80);
  EXPECT_EQ(p[2].x, 10);
  EXPECT_EQ(p[2].y, p[1].y);
  EXPECT_EQ(p[2].width, 0);
  EXPECT_EQ(p[2].height, 20);
  EXPECT_EQ(p[3].code, 'b');
  EXPECT_EQ(p[3].x, 0);  // wrapped after the pair, not inside it
  EXPECT_EQ(p[4].code, 0xDC00);
  EXPECT_EQ(p[4].width, 10);  // the default glyph's width

  // A pair that does not fit the line moves to the next one whole.
  request = Request(35, 100);
  ASSERT_EQ(text::LayoutText(request, W(u"a\U0001F680"), *storage).fit, 3);
  EXPECT_EQ(storage->placements[1].x, 0);
  EXPECT_EQ(storage->placements[1].line, 1);
  EXPECT_EQ(storage->placements[2].line, 1);

  // The storage never ends between the two records.
  request = Request(1 << 30, 1 << 30);
  std::u16string text(1023, u'a');
  text += u"\U0001F680";
  EXPECT_EQ(text::LayoutText(request, W(text), *storage).fit, 1023);
}

}  // namespace
}  // namespace iu::test
