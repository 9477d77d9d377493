// MeasureText and CreateTextImage end to end: through the interface with the
// platform's fonts, and through the same code with the fake font where exact
// pixel positions are wanted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "component.h"
#include "fake_font.h"
#include "real_fonts.h"
#include "text/text_image.h"

namespace iu::test {
namespace {

const char kParagraph[] =
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs!\r\n"
    "Sphinx of black quartz, judge my vow; 0123456789 (a+b)*c = {x|y} ~ @#$%&";

std::uint64_t Fnv(std::uint64_t hash, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}
constexpr std::uint64_t kFnvStart = 14695981039346656037ull;

std::uint64_t ImageHash(const DibImage* image) {
  const BITMAPINFOHEADER& h = image->info.bmiHeader;
  std::uint64_t hash = Fnv(kFnvStart, &h.biWidth, 4);
  hash = Fnv(hash, &h.biHeight, 4);
  const std::vector<std::uint8_t> pixels = RecordPixels(image);
  return Fnv(hash, pixels.data(), pixels.size());
}

struct TextCall {
  const char16_t* face;
  LONG height, weight;
  bool italic;
  const char* text;
  LONG maxWidth, maxHeight;
  COLORREF textColor, shadowColor;
  LONG shadow, lineSpacing, alignment, shadowStrength;
};

// One layout as MeasureText reports it, hashed: size, count and every record.
std::uint64_t MeasureHash(IImageUtility* utility, const TextCall& c, SIZE* sizeOut = nullptr) {
  const LOGFONTW font = MakeFont(c.face, c.height, c.weight, c.italic);
  const std::u16string text = Wide(c.text);
  SIZE size{};
  std::vector<GlyphInfo> glyphs(1024);
  LONG count = 0;
  EXPECT_EQ(utility->MeasureText(c.maxWidth, c.maxHeight, W(text), 0, c.textColor, c.shadowColor, c.shadow, &font,
                                 c.lineSpacing, c.alignment, &size, glyphs.data(), 1024, &count),
            S_OK);
  if (sizeOut) *sizeOut = size;
  std::uint64_t hash = Fnv(kFnvStart, &size, sizeof(size));
  hash = Fnv(hash, &count, sizeof(count));
  return Fnv(hash, glyphs.data(), sizeof(GlyphInfo) * count);
}

DibImage* Create(IImageUtility* utility, const TextCall& c) {
  const LOGFONTW font = MakeFont(c.face, c.height, c.weight, c.italic);
  const std::u16string text = Wide(c.text);
  return utility->CreateTextImage(c.maxWidth, c.maxHeight, W(text), 0, c.textColor, c.shadowColor, c.shadow, &font,
                                  c.lineSpacing, c.alignment, c.shadowStrength);
}

// The golden calls: the same hashes on every product, as the reference
// (Windows GDI) draws them.
struct GoldenCase {
  TextCall call;
  std::uint64_t image, layout;
};
const GoldenCase kGolden[] = {
    {{u"DejaVu Sans", -16, 400, false, kParagraph, 300, 400, 0x00203040, 0, IU_TEXT_SHADOW_NONE, 100,
      IU_TEXT_ALIGN_LEFT, 0},
     2157489331208871014ull,
     13667910327255742560ull},
    {{u"DejaVu Sans", -16, 400, false, kParagraph, 300, 400, 0x00FFFFFF, 0x00000000, IU_TEXT_SHADOW_SOFT, 120,
      IU_TEXT_ALIGN_CENTER, 255},
     9437809571502557306ull,
     10928718702583755136ull},
    {{u"DejaVu Sans", -24, 700, false, kParagraph, 420, 400, 0x000000C0, 0x00808080, IU_TEXT_SHADOW_SOFT, 100,
      IU_TEXT_ALIGN_RIGHT, 128},
     13733090551314354553ull,
     7429083114967911398ull},
    {{u"Liberation Sans", -12, 400, true, kParagraph, 200, 60, 0x00102030, 0, IU_TEXT_SHADOW_NONE, 100,
      IU_TEXT_ALIGN_LEFT, 0},
     3189088633694890130ull,
     8929417856272723612ull},
    {{u"Liberation Serif", -40, 400, false, "Wavy Ag\r\nfi", 500, 300, 0x00336699, 0x00110000, IU_TEXT_SHADOW_SOFT, 90,
      IU_TEXT_ALIGN_CENTER, 200},
     15660584505022112141ull,
     7875060440763574932ull},
    {{u"Liberation Sans", -7, 700, false, kParagraph, 150, 500, 0x00000000, 0x00FFFFFF, IU_TEXT_SHADOW_SOFT, 100,
      IU_TEXT_ALIGN_RIGHT | IU_TEXT_ALIGN_CENTER, 255},
     15503426531076276273ull,
     13031819773525672884ull},
};

class TextImageTest : public ComponentTest {
 protected:
  void SetUp() override { ComponentTest::SetUp(); }
};

TEST_F(TextImageTest, GoldenImagesAndLayouts) {
  for (std::size_t i = 0; i < std::size(kGolden); ++i) {
    const GoldenCase& g = kGolden[i];
    SCOPED_TRACE(testing::Message() << "golden case " << i);
    EXPECT_EQ(MeasureHash(utility, g.call), g.layout);
    DibImage* image = Create(utility, g.call);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ImageHash(image), g.image);
    EXPECT_EQ(utility->DestroyImage(image), S_OK);
  }
}

// The image is a bottom-up 32-bit image of the measured size; unshadowed text
// on the transparent image has the exact text colour wherever alpha is set.
TEST_F(TextImageTest, ImageMatchesTheMeasurement) {
  for (LONG shadow : {IU_TEXT_SHADOW_NONE, IU_TEXT_SHADOW_SOFT}) {
    const TextCall call{u"DejaVu Sans", -20,        400,    false, kParagraph,           260, 300,
                        0x00204060,     0x00010203, shadow, 100,   IU_TEXT_ALIGN_CENTER, 255};
    SIZE size{};
    MeasureHash(utility, call, &size);
    DibImage* image = Create(utility, call);
    ASSERT_NE(image, nullptr);
    const BITMAPINFOHEADER& h = image->info.bmiHeader;
    EXPECT_EQ(h.biWidth, size.cx);
    EXPECT_EQ(h.biHeight, size.cy);
    EXPECT_EQ(h.biBitCount, 32);
    std::set<std::uint32_t> colours;
    int opaque = 0;
    for (std::int64_t row = 0; row < h.biHeight; ++row)
      for (std::int64_t x = 0; x < h.biWidth; ++x) {
        const std::uint32_t p = RecordPixel(image, x, row);
        if (p == 0) continue;
        colours.insert(p & 0xFFFFFF);
        opaque += (p >> 24) == 255;
      }
    EXPECT_GT(opaque, 500);
    if (!shadow)
      EXPECT_EQ(colours, (std::set<std::uint32_t>{0x604020}));  // as bytes: blue 0x60, green 0x40, red 0x20
    else
      EXPECT_TRUE(colours.count(0x030201) && colours.count(0x604020));
    EXPECT_EQ(utility->DestroyImage(image), S_OK);
  }
}

TEST_F(TextImageTest, MeasureReportsAtMostMaxGlyphs) {
  const LOGFONTW font = MakeFont(u"DejaVu Sans", -16);
  SIZE size{};
  GlyphInfo glyphs[4];
  LONG count = 0;
  ASSERT_EQ(utility->MeasureText(500, 100, W(u"Hello world"), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100,
                                 IU_TEXT_ALIGN_LEFT, &size, glyphs, 3, &count),
            S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(glyphs[2].code, DWORD{'l'});
  EXPECT_GT(glyphs[2].x, glyphs[1].x);
  EXPECT_GT(size.cx, 50);
}

TEST_F(TextImageTest, NothingToDraw) {
  const LOGFONTW font = MakeFont(u"DejaVu Sans", -16);
  EXPECT_EQ(
      utility->CreateTextImage(100, 100, W(u""), 0, 0, 0, IU_TEXT_SHADOW_SOFT, &font, 100, IU_TEXT_ALIGN_LEFT, 255),
      nullptr);
  EXPECT_EQ(utility->CreateTextImage(100, 100, W(u"\r\n\r\n"), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100,
                                     IU_TEXT_ALIGN_LEFT, 255),
            nullptr);
  // A single character wider than the box is still drawn, at its own width.
  DibImage* image =
      utility->CreateTextImage(1, 1, W(u"W"), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100, IU_TEXT_ALIGN_LEFT, 255);
  ASSERT_NE(image, nullptr);
  SIZE size{};
  GlyphInfo glyph{};
  ASSERT_EQ(utility->MeasureText(1, 1, W(u"W"), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100, IU_TEXT_ALIGN_LEFT, &size,
                                 &glyph, 1, nullptr),
            S_OK);
  EXPECT_EQ(image->info.bmiHeader.biWidth, glyph.width);
  EXPECT_EQ(utility->DestroyImage(image), S_OK);
}

// A line step near the int32 maximum cannot make the block taller than the
// box and one line.
TEST_F(TextImageTest, LineSpacingCannotInflateTheBlock) {
  const LOGFONTW font = MakeFont(u"DejaVu Sans", -16);
  SIZE size{};
  GlyphInfo glyphs[16];
  LONG count = 0;
  ASSERT_EQ(utility->MeasureText(22, 140, W(u"Hello, world"), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, INT32_MAX,
                                 IU_TEXT_ALIGN_LEFT, &size, glyphs, 16, &count),
            S_OK);
  EXPECT_GT(count, 0);
  EXPECT_GT(size.cy, 0);
  EXPECT_LE(size.cy, 140 + 40);
  DibImage* image = utility->CreateTextImage(22, 140, W(u"Hello, world"), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font,
                                             INT32_MAX, IU_TEXT_ALIGN_LEFT, 255);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->info.bmiHeader.biWidth, size.cx);
  EXPECT_EQ(image->info.bmiHeader.biHeight, size.cy);
  EXPECT_EQ(utility->DestroyImage(image), S_OK);
}

// Text in other scripts with the default face: characters it lacks come
// from the installed faces that have them, a surrogate pair is one glyph in
// two records, and a combining mark's ink lands over the letter before it.
class ScriptsTest : public ComponentTest {
 protected:
  std::vector<GlyphInfo> Measure(const char16_t* face, const std::u16string& text, SIZE* size = nullptr) {
    const LOGFONTW font = MakeFont(face, -24);
    std::vector<GlyphInfo> glyphs(64);
    LONG count = 0;
    SIZE s{};
    EXPECT_EQ(utility->MeasureText(1000, 200, W(text), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100, IU_TEXT_ALIGN_LEFT, &s,
                                   glyphs.data(), 64, &count),
              S_OK);
    glyphs.resize(static_cast<std::size_t>(count));
    if (size) *size = s;
    return glyphs;
  }
  // The picture's rows (top first) of alpha, as text images draw white text.
  std::vector<std::vector<std::uint8_t>> Alpha(const char16_t* face, const std::u16string& text) {
    const LOGFONTW font = MakeFont(face, -24);
    DibImage* image = utility->CreateTextImage(1000, 200, W(text), 0, 0x00FFFFFF, 0, IU_TEXT_SHADOW_NONE, &font, 100,
                                               IU_TEXT_ALIGN_LEFT, 255);
    EXPECT_NE(image, nullptr);
    std::vector<std::vector<std::uint8_t>> rows;
    if (!image) return rows;
    const BITMAPINFOHEADER& h = image->info.bmiHeader;
    for (std::int64_t r = h.biHeight - 1; r >= 0; --r) {
      rows.emplace_back();
      for (std::int64_t x = 0; x < h.biWidth; ++x) rows.back().push_back(RecordPixel(image, x, r) >> 24);
    }
    EXPECT_EQ(utility->DestroyImage(image), S_OK);
    return rows;
  }
};

TEST_F(ScriptsTest, MixedLatinAndCjkTakesTheCjkFromAFaceThatHasIt) {
  const std::vector<GlyphInfo> mixed = Measure(u"DejaVu Sans", u"Hi \u4E2D\u6587");
  const std::vector<GlyphInfo> latin = Measure(u"DejaVu Sans", u"Hi ");
  const std::vector<GlyphInfo> cjk = Measure(u"Droid Sans Fallback", u"\u4E2D\u6587");
  ASSERT_EQ(mixed.size(), 5u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mixed[k].width, latin[k].width);
  EXPECT_EQ(mixed[3].width, cjk[0].width);
  EXPECT_EQ(mixed[4].width, cjk[1].width);
  EXPECT_EQ(mixed[3].height, latin[0].height);  // the line is the requested face's
  // Neither character is the default glyph: they differ from each other and
  // from a character no face has.
  const auto box = Alpha(u"DejaVu Sans", u"\xFFFF");
  const auto zhong = Alpha(u"DejaVu Sans", u"\u4E2D");
  const auto wen = Alpha(u"DejaVu Sans", u"\u6587");
  EXPECT_NE(zhong, box);
  EXPECT_NE(wen, box);
  EXPECT_NE(zhong, wen);
}

TEST_F(ScriptsTest, SurrogatePairIsOneGlyphInTwoRecords) {
  const std::u16string rocket = u"\U0001F680";
  const std::vector<GlyphInfo> glyphs = Measure(u"DejaVu Sans", u"a" + rocket + u"b");
  const std::vector<GlyphInfo> own = Measure(u"Symbola", rocket);
  ASSERT_EQ(glyphs.size(), 4u);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(glyphs[1].code, 0xD83Du);
  EXPECT_EQ(glyphs[1].width, own[0].width);
  EXPECT_GT(glyphs[1].width, 10);
  EXPECT_EQ(glyphs[2].code, 0xDE80u);
  EXPECT_EQ(glyphs[2].width, 0);
  EXPECT_EQ(glyphs[3].x, glyphs[1].x + glyphs[1].width);
  // Drawn as one glyph, not as the two default glyphs of its halves.
  EXPECT_NE(Alpha(u"DejaVu Sans", rocket), Alpha(u"DejaVu Sans", u"\xDE80\xD83D"));
}

TEST_F(ScriptsTest, CombiningMarkDrawsItsInkOverTheLetter) {
  SIZE plainSize{}, markedSize{};
  const std::vector<GlyphInfo> plain = Measure(u"DejaVu Sans", u"xe", &plainSize);
  const std::vector<GlyphInfo> marked = Measure(u"DejaVu Sans", u"xe\u0301", &markedSize);
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(marked[2].width, 0);
  EXPECT_EQ(markedSize.cx, plainSize.cx);
  EXPECT_EQ(markedSize.cy, plainSize.cy);
  const auto e = Alpha(u"DejaVu Sans", u"xe");
  const auto accented = Alpha(u"DejaVu Sans", u"xe\u0301");
  ASSERT_EQ(e.size(), accented.size());
  // The accent's ink: above the top of the x-height letters, over the e
  // (right of the x), and nowhere in the plain text.
  std::size_t top = e.size();
  for (std::size_t r = 0; r < e.size() && top == e.size(); ++r)
    for (std::uint8_t a : e[r]) top = a ? std::min(top, r) : top;
  const std::int64_t eLeft = marked[1].x, eRight = marked[1].x + marked[1].width;
  int above = 0, elsewhere = 0;
  for (std::size_t r = 0; r < top; ++r)
    for (std::size_t c = 0; c < accented[r].size(); ++c)
      if (accented[r][c])
        (static_cast<std::int64_t>(c) >= eLeft && static_cast<std::int64_t>(c) < eRight ? above : elsewhere)++;
  EXPECT_GT(above, 8);
  EXPECT_EQ(elsewhere, 0);
}

// Right-to-left and joined scripts are laid out as separate characters in
// text order, without shaping; they still measure and draw.
TEST_F(ScriptsTest, HebrewAndArabicMeasureAndDraw) {
  for (const char16_t* text : {u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
                               u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"}) {
    const std::u16string s = text;
    SIZE size{};
    EXPECT_EQ(Measure(u"DejaVu Sans", s, &size).size(), s.size());
    EXPECT_GT(size.cx, 0);
    const auto alpha = Alpha(u"DejaVu Sans", s);
    ASSERT_FALSE(alpha.empty());
    EXPECT_EQ(alpha.size(), static_cast<std::size_t>(size.cy));
  }
}

// Argument checks need no font engine.
class TextArgumentsTest : public ComponentTest {};

TEST_F(TextArgumentsTest, NullPointers) {
  const LOGFONTW font = MakeFont(u"DejaVu Sans", -16);
  SIZE size{};
  EXPECT_EQ(utility->MeasureText(100, 100, W(u"ab"), 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100, IU_TEXT_ALIGN_LEFT,
                                 nullptr, nullptr, 0, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(utility->MeasureText(100, 100, nullptr, 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100, IU_TEXT_ALIGN_LEFT, &size,
                                 nullptr, 0, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(utility->MeasureText(100, 100, W(u"ab"), 0, 0, 0, IU_TEXT_SHADOW_NONE, nullptr, 100, IU_TEXT_ALIGN_LEFT,
                                 &size, nullptr, 0, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(
      utility->CreateTextImage(100, 100, nullptr, 0, 0, 0, IU_TEXT_SHADOW_NONE, &font, 100, IU_TEXT_ALIGN_LEFT, 255),
      nullptr);
  EXPECT_EQ(
      utility->CreateTextImage(100, 100, W(u"ab"), 0, 0, 0, IU_TEXT_SHADOW_NONE, nullptr, 100, IU_TEXT_ALIGN_LEFT, 255),
      nullptr);
}

// CreateTextImage's own steps over the fake font (solid blocks), through the
// interface for CreateImage and DestroyImage.
class FakeTextImageTest : public ComponentTest {
 protected:
  FakeTextImageTest() {
    design.metrics = FakeMetrics(32, 8, 16, 40);
    design.fallback.advance = 20;
    design.fallback.abc = ABC{0, 20, 0};
    design.fallback.ink = {{0, -32, 20, 40}};  // the whole cell
    font = FakeLogFont(design);
  }
  DibImage* Create(const char16_t* text, LONG shadow, LONG spacing = 100) {
    return text::CreateTextImageWith(FakeFonts(), *utility, 200, 200, W(text), 0x00302010, 0x00605040, shadow, &font,
                                     spacing, 0, 255);
  }
  FakeFontDesign design;
  LOGFONTW font;
};

TEST_F(FakeTextImageTest, DrawsEachCharacterWhereLaidOut) {
  DibImage* image = Create(u"ab", 0);
  ASSERT_NE(image, nullptr);
  // Two cells of 10 x 20 (half size) side by side: 20 x 20, bottom-up.
  EXPECT_EQ(image->info.bmiHeader.biWidth, 20);
  EXPECT_EQ(image->info.bmiHeader.biHeight, 20);
  for (std::int64_t row = 0; row < 20; ++row)
    for (std::int64_t x = 0; x < 20; ++x) ASSERT_EQ(RecordPixel(image, x, row), 0xFF102030u) << x << "," << row;
  EXPECT_EQ(utility->DestroyImage(image), S_OK);
}

TEST_F(FakeTextImageTest, ShadowLiesRightAndBelow) {
  DibImage* image = Create(u"a", 1);
  ASSERT_NE(image, nullptr);
  // 10 x 20 grown by the allowance: 13 x 23.
  EXPECT_EQ(image->info.bmiHeader.biWidth, 13);
  EXPECT_EQ(image->info.bmiHeader.biHeight, 23);
  // Pixels read back as 0xAARRGGBB.
  EXPECT_EQ(RecordPixel(image, 11, 1) & 0xFFFFFF, 0x405060u);  // right of and below the glyph
  EXPECT_EQ(RecordPixel(image, 0, 22), 0xFF102030u);           // the glyph's top-left over its shadow
  EXPECT_EQ(RecordPixel(image, 9, 3), 0xFF102030u);            // its bottom-right
  EXPECT_EQ(RecordPixel(image, 12, 22), 0u);                   // the shadow does not reach the top right
  EXPECT_EQ(utility->DestroyImage(image), S_OK);
}

TEST_F(FakeTextImageTest, FailuresLeaveNothingBehind) {
  design.failCanvas = true;
  EXPECT_EQ(Create(u"ab", 1), nullptr);
  design.failCanvas = false;
  // Negative line spacing lifts the block above its top: nothing to draw into.
  EXPECT_EQ(Create(u"a\r\nb", 0, -500), nullptr);
  EXPECT_EQ(Create(u"", 0), nullptr);
}

}  // namespace
}  // namespace iu::test
