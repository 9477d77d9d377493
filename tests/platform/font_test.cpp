// The font backend against GDI: text metrics, extents, ABC widths and ink of
// printable ASCII for the reference cases, compared with what GDI measured
// for the same font files (tests/data/fonts/gdi_reference.txt); then the
// backend's own promises: drawing touches only ink pixels and clips to the
// canvas, hostile arguments fail cleanly, and concurrent use gives the
// single-threaded results.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "font_fixture.h"
#include "font_reference.h"
#include "platform/font.h"

#if defined(_WIN32)
#include "gdi_font_capture.h"
#endif

namespace iu::test {
namespace {

std::vector<FontRecord> LoadReference() {
  const char* root = std::getenv("IU_TEST_DATA");
  const std::string path = std::string(root ? root : "tests/data") + "/fonts/gdi_reference.txt";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<FontRecord> records;
  std::string error;
  EXPECT_TRUE(in.good() || in.eof()) << "cannot read " << path;
  EXPECT_TRUE(ParseRecords(text.str(), &records, &error)) << path << ": " << error;
  EXPECT_EQ(records.size(), ReferenceCases().size()) << "the data file does not hold every case; rerun font_dump";
  return records;
}

// The reference was measured with GDI's bare font, which draws its default
// glyph for a character the face lacks; the backend takes such a character
// from another installed font instead. Those characters (the ones GDI drew
// exactly as the noncharacter U+FFFF) are left out of the backend's
// comparison; the fallback tests check them.
void IgnoreFallbackCharacters(const FontRecord& expected, FontRecord* actual) {
  int missing = -1;
  for (int k = 0; k < kCodeCount; ++k)
    if (CodeAt(k) == 0xFFFF) missing = k;
  const GlyphRecord& box = expected.glyphs[missing];
  for (int k = 0; k < kCodeCount; ++k) {
    const GlyphRecord& g = expected.glyphs[k];
    const WCHAR code = CodeAt(k);
    const bool mayFallBack = code >= 0xA0 && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFF;
    if (mayFallBack && g.extent.cx == box.extent.cx && g.abc.abcA == box.abc.abcA && g.abc.abcB == box.abc.abcB &&
        g.inkHash == box.inkHash)
      actual->glyphs[k] = g;
  }
}

// Compares captures with the reference, case by case, and reports the totals.
void ExpectMatchesReference(FontRecord (*capture)(const FontCase&, bool), bool fallback) {
  std::string error;
  ASSERT_TRUE(InstallFixtureFonts(&error)) << error;
  const std::vector<FontRecord> reference = LoadReference();
  const char* dump = std::getenv("IU_FONT_CAPTURE");  // optional: write the captures for a pixel comparison
  std::ofstream out, ink;
  if (dump) {
    out.open(std::string(dump) + ".txt", std::ios::binary);
    ink.open(std::string(dump) + "_ink.txt", std::ios::binary);
  }
  int metricFields = 0, glyphFields = 0, inkGlyphs = 0, notesShown = 0;
  for (const FontRecord& expected : reference) {
    FontRecord actual = capture(expected.fontCase, true);
    if (fallback && actual.opened) IgnoreFallbackCharacters(expected, &actual);
    if (dump) out << FormatRecord(actual), ink << FormatInk(actual);
    const RecordDifference d = CompareRecords(expected, actual);
    metricFields += d.metricFields;
    glyphFields += d.glyphFields;
    inkGlyphs += d.inkGlyphs;
    for (const std::string& note : d.notes)
      if (notesShown++ < 40) ADD_FAILURE() << note;
  }
  std::printf("%zu cases: %d differing metric fields, %d differing extent/ABC fields, %d glyphs with other ink\n",
              reference.size(), metricFields, glyphFields, inkGlyphs);
  EXPECT_EQ(metricFields, 0);
  EXPECT_EQ(glyphFields, 0);
  EXPECT_EQ(inkGlyphs, 0);
}

// Sizes at and beyond GDI's limits (measured with GDI): em sizes above 65535
// and heights beyond it fall back to 1 pixel; a positive height too small for
// the font's ascent plus descent gives an em size of 0.
struct ExtremeCase {
  FontCase font;
  LONG height, ascent, descent, internalLeading, externalLeading, aveCharWidth, maxCharWidth;
  LONG extentA;  // of 'A'
  ABC abcA;
};
const ExtremeCase kExtremeCases[] = {
    {{"Liberation Sans", 400, false, -65535}, 73215, 59327, 13888, 7680, 2144, 37983, 120958, 43711, {128, 43456, 127}},
    {{"Liberation Sans", 400, false, 70000}, 70000, 56722, 13278, 7343, 2050, 36315, 115646, 41792, {122, 41548, 122}},
    {{"Liberation Sans", 400, false, -70000}, 1, 1, 0, 0, 0, 1, 2, 1, {0, 1, 0}},
    {{"Liberation Sans", 400, false, INT_MIN}, 1, 1, 0, 0, 0, 1, 2, 1, {0, 1, 0}},
    {{"Liberation Sans", 400, false, INT_MAX}, 1, 1, 0, 0, 0, 1, 2, 1, {0, 1, 0}},
    {{"Liberation Sans", 400, false, 1}, 1, 1, 0, 0, 0, 1, 2, 1, {0, 1, 0}},
    {{"DejaVu Math TeX Gyre", 400, false, 1}, 0, 0, 0, 0, 0, 1, 0, 1, {0, 1, 0}},
    {{"DejaVu Math TeX Gyre", 400, false, 3}, 4, 2, 2, 3, 0, 1, 5, 1, {0, 1, 0}},
};

void ExpectExtremeSizes(FontRecord (*capture)(const FontCase&, bool)) {
  for (const ExtremeCase& e : kExtremeCases) {
    SCOPED_TRACE(e.font.Key());
    const FontRecord r = capture(e.font, false);
    ASSERT_TRUE(r.opened);
    const LONG expected[7] = {e.height,          e.ascent,       e.descent,     e.internalLeading,
                              e.externalLeading, e.aveCharWidth, e.maxCharWidth};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r.metrics[i], expected[i]) << kMetricNames[i];
    const GlyphRecord& a = r.glyphs[IndexOf('A')];
    EXPECT_EQ(a.extent.cx, e.extentA);
    EXPECT_EQ(a.extent.cy, e.height);
    EXPECT_EQ(a.abc.abcA, e.abcA.abcA);
    EXPECT_EQ(a.abc.abcB, e.abcA.abcB);
    EXPECT_EQ(a.abc.abcC, e.abcA.abcC);
  }
}

struct FontCloser {
  void operator()(platform::Font* f) const { platform::CloseFont(f); }
};
using FontPtr = std::unique_ptr<platform::Font, FontCloser>;
struct CanvasDestroyer {
  void operator()(platform::GlyphCanvas* c) const { platform::DestroyGlyphCanvas(c); }
};
using CanvasPtr = std::unique_ptr<platform::GlyphCanvas, CanvasDestroyer>;

FontPtr Open(const FontCase& c) {
  return FontPtr(platform::OpenFont(LogFontOf(c)));
}

// Measures with an open font of the backend, as GDI's captures do.
FontRecord CaptureWithFont(platform::Font* font, const FontCase& c, bool withInk) {
  FontRecord r;
  r.fontCase = c;
  TEXTMETRICA tm;
  if (!font || !platform::GetFontMetrics(font, &tm)) return r;
  r.opened = true;
  r.metrics = MetricsToArray(tm);
  for (int k = 0; k < kCodeCount; ++k) {
    const WCHAR code = CodeAt(k);
    GlyphRecord& g = r.glyphs[k];
    if (!platform::GetCharExtent(font, code, &g.extent)) g.extent = {-1, -1};
    if (!platform::GetCharAbcWidths(font, code, &g.abc)) g.abc = {-1, 0, -1};
  }
  if (!withInk) return r;
  const CaptureCanvas canvas = CaptureCanvasFor(tm);
  CanvasPtr surface(platform::CreateGlyphCanvas(font, canvas.width, canvas.height));
  if (!surface) {
    r.opened = false;
    return r;
  }
  std::uint8_t* pixels = platform::CanvasPixels(surface.get());
  const int stride = platform::CanvasStride(surface.get());
  for (int k = 0; k < kCodeCount; ++k) {
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) pixels[y * stride + x] = BackgroundAt(x, y);
    platform::DrawCharOnCanvas(surface.get(), CodeAt(k), canvas.originX, canvas.baseline);
    CollectInk(pixels, stride, canvas, &r.glyphs[k]);
  }
  return r;
}

FontRecord CaptureWithBackend(const FontCase& c, bool withInk) {
  FontPtr font = Open(c);
  return CaptureWithFont(font.get(), c, withInk);
}

TEST(GdiReference, MatchesStoredData) {
#if defined(_WIN32)
  ExpectMatchesReference(&CaptureWithGdi, false);
  ExpectExtremeSizes(&CaptureWithGdi);
#else
  GTEST_SKIP() << "GDI is measured under Windows only";
#endif
}

TEST(FontBackend, MatchesGdiReference) {
  ExpectMatchesReference(&CaptureWithBackend, true);
}

TEST(FontBackend, MatchesGdiAtExtremeSizes) {
  ExpectExtremeSizes(&CaptureWithBackend);
}

// Every pixel of a canvas after drawing `code` with its pen at (x, baseline):
// ink where the glyph's reference ink falls inside the canvas, the
// background everywhere else, row padding included.
TEST(FontBackend, DrawingTouchesOnlyInkAndClipsToTheCanvas) {
  const FontCase fontCase{"DejaVu Sans", 400, true, -24};
  FontPtr font = Open(fontCase);
  ASSERT_TRUE(font);
  const FontRecord reference = CaptureWithFont(font.get(), fontCase, true);
  constexpr int kWidth = 21, kHeight = 17;  // 21: rows carry padding
  CanvasPtr canvas(platform::CreateGlyphCanvas(font.get(), kWidth, kHeight));
  ASSERT_TRUE(canvas);
  const int stride = platform::CanvasStride(canvas.get());
  ASSERT_EQ(stride, 24);
  std::uint8_t* pixels = platform::CanvasPixels(canvas.get());
  struct Position {
    int x, baseline;
  };
  const Position positions[] = {{2, 14},
                                {-6, 14},
                                {12, 14},
                                {3, 5},
                                {3, 26},
                                {-9, 30},
                                {-40, 10},
                                {INT_MAX, INT_MIN},
                                {INT_MIN, INT_MAX},
                                {INT_MIN, INT_MIN}};
  for (WCHAR code : {u'W', u'g', u'j', u'@', u'|', u'f'}) {
    std::map<std::pair<int, int>, bool> ink;
    for (auto p : reference.glyphs[IndexOf(static_cast<char>(code))].ink) ink[p] = true;
    ASSERT_FALSE(ink.empty());
    for (const Position& at : positions) {
      SCOPED_TRACE(testing::Message() << "code " << char(code) << " at " << at.x << "," << at.baseline);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < stride; ++x) pixels[y * stride + x] = BackgroundAt(x, y);
      ASSERT_TRUE(platform::DrawCharOnCanvas(canvas.get(), code, at.x, at.baseline));
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < stride; ++x) {
          const std::int64_t dx = std::int64_t{x} - at.x, dy = std::int64_t{y} - at.baseline;
          const bool inGlyph = x < kWidth && dx >= INT_MIN && dx <= INT_MAX && dy >= INT_MIN && dy <= INT_MAX &&
                               ink.count({static_cast<int>(dx), static_cast<int>(dy)});
          wrong += pixels[y * stride + x] != (inGlyph ? 0 : BackgroundAt(x, y));
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A glyph far larger than any canvas is drawn only where it meets the
// canvas: a 64 x 64 canvas placed inside the stem of an 'I' at the largest
// em size is all ink.
TEST(FontBackend, DrawsHugeGlyphsWhereTheyMeetTheCanvas) {
  FontPtr font = Open({"Liberation Sans", 400, false, -65535});
  ASSERT_TRUE(font);
  ABC abc;
  ASSERT_TRUE(platform::GetCharAbcWidths(font.get(), u'I', &abc));
  ASSERT_GT(abc.abcB, 1000u);
  CanvasPtr canvas(platform::CreateGlyphCanvas(font.get(), 64, 64));
  ASSERT_TRUE(canvas);
  std::uint8_t* pixels = platform::CanvasPixels(canvas.get());
  std::fill(pixels, pixels + 64 * 64, 255);
  const int x = 32 - (abc.abcA + static_cast<int>(abc.abcB / 2));
  ASSERT_TRUE(platform::DrawCharOnCanvas(canvas.get(), u'I', x, 20000));
  EXPECT_EQ(std::count(pixels, pixels + 64 * 64, 0), 64 * 64);
  // Far outside the canvas nothing is drawn.
  std::fill(pixels, pixels + 64 * 64, 255);
  ASSERT_TRUE(platform::DrawCharOnCanvas(canvas.get(), u'I', x + 100000, 20000));
  EXPECT_EQ(std::count(pixels, pixels + 64 * 64, 255), 64 * 64);
}

TEST(FontBackend, RefusesNullAndOversizedArguments) {
  FontPtr font = Open({"DejaVu Sans", 400, false, -12});
  ASSERT_TRUE(font);
  TEXTMETRICA tm;
  SIZE size;
  ABC abc;
  EXPECT_FALSE(platform::GetFontMetrics(nullptr, &tm));
  EXPECT_FALSE(platform::GetFontMetrics(font.get(), nullptr));
  EXPECT_FALSE(platform::GetCharExtent(nullptr, u'A', &size));
  EXPECT_FALSE(platform::GetCharExtent(font.get(), u'A', nullptr));
  EXPECT_FALSE(platform::GetCharAbcWidths(nullptr, u'A', &abc));
  EXPECT_FALSE(platform::GetCharAbcWidths(font.get(), u'A', nullptr));
  EXPECT_FALSE(platform::DrawCharOnCanvas(nullptr, u'A', 0, 0));
  EXPECT_EQ(platform::CanvasPixels(nullptr), nullptr);
  EXPECT_EQ(platform::CanvasStride(nullptr), 0);
  platform::CloseFont(nullptr);
  platform::DestroyGlyphCanvas(nullptr);
  EXPECT_EQ(platform::CreateGlyphCanvas(nullptr, 8, 8), nullptr);
  const std::pair<int, int> sizes[] = {{0, 8},       {8, 0},         {-1, 8},           {8, INT_MIN},
                                       {INT_MAX, 1}, {65536, 32768}, {INT_MAX, INT_MAX}};
  for (auto [w, h] : sizes) EXPECT_EQ(platform::CreateGlyphCanvas(font.get(), w, h), nullptr) << w << " x " << h;
  CanvasPtr canvas(platform::CreateGlyphCanvas(font.get(), 1, 1));
  ASSERT_TRUE(canvas);
  EXPECT_EQ(platform::CanvasStride(canvas.get()), 4);
}

// Sizes, widths, weights and flags from anywhere in their ranges give a
// font that measures and draws (clipped to a small canvas) or no font, and
// never undefined behaviour (the sanitizer builds check).
TEST(FontBackend, SurvivesHostileLogFonts) {
  struct Fields {
    LONG height, width, weight;
    BYTE italic, charSet;
  };
  const Fields hostile[] = {
      {INT_MIN, INT_MIN, INT_MIN, 255, 255},
      {INT_MAX, INT_MAX, INT_MAX, 1, 2},
      {-65535, 6553500, 1000, 1, 0},
      {-65535, -6553500, 400, 0, 128},
      {-3000, 300000, 900, 1, 1},
      {0, 1, -1, 0, 0},
      {-1, 100, 551, 7, 77},
      {2, INT_MAX, 0, 0, 0},
  };
  for (const char* family : {"DejaVu Sans", "DejaVu Math TeX Gyre"})
    for (const Fields& f : hostile) {
      SCOPED_TRACE(testing::Message() << family << " " << f.height << " " << f.width << " " << f.weight);
      LOGFONTW lf = LogFontOf({family, f.weight, false, f.height, f.width});
      lf.lfItalic = f.italic;
      lf.lfCharSet = f.charSet;
      lf.lfEscapement = lf.lfOrientation = INT_MIN;
      FontPtr font(platform::OpenFont(lf));
      if (!font) continue;
      TEXTMETRICA tm;
      ASSERT_TRUE(platform::GetFontMetrics(font.get(), &tm));
      CanvasPtr canvas(platform::CreateGlyphCanvas(font.get(), 32, 32));
      ASSERT_TRUE(canvas);
      for (WCHAR code : {u'W', u'.', u'\xE9', u'\xD800'}) {
        SIZE extent;
        ABC abc;
        platform::GetCharExtent(font.get(), code, &extent);
        platform::GetCharAbcWidths(font.get(), code, &abc);
        for (int x : {-100000, -16, 0, 16}) platform::DrawCharOnCanvas(canvas.get(), code, x, 24);
      }
    }
}

// Like GDI, any well-formed face name gives a font (the family's own, an
// alias's or the fallback); a name that is not UTF-16 gives none.
TEST(FontBackend, OpensAFontForEveryWellFormedName) {
  struct Name {
    std::u16string name;
    bool opens;
  };
  const Name names[] = {
      {u"", true},
      {u"No Such Family 12345", true},
      {u"\x01\x7F%s%n\\/:*?", true},
      {std::u16string(40, u'x'), true},  // no terminator within the 32 units: GDI reads 31
      {u"DejaVu\xD800 Sans", false},     // a lone surrogate
      {u"\xDC00", false},
  };
  for (const Name& n : names) {
    LOGFONTW lf = LogFontOf({"", 400, false, -16});
    for (std::size_t i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = i < n.name.size() ? n.name[i] : 0;
    FontPtr font(platform::OpenFont(lf));
    EXPECT_EQ(font != nullptr, n.opens) << testing::PrintToString(n.name.size());
    if (!font) continue;
    SIZE extent;
    EXPECT_TRUE(platform::GetCharExtent(font.get(), u'A', &extent));
    EXPECT_GT(extent.cx, 0);
  }
}

// Sixteen threads measure and draw at once, with fonts of their own (some
// whose choice no earlier call has made) and with one font they share, and
// get exactly the single-threaded results.
TEST(FontBackend, ConcurrentUseGivesSingleThreadedResults) {
  const std::vector<FontCase> all = ReferenceCases();
  std::vector<FontCase> cases;
  for (std::size_t i = 0; i < all.size(); i += 6) cases.push_back(all[i]);
  for (const char* family : {"DejaVu Serif", "DejaVu Sans Mono", "Liberation Mono", "DejaVu Sans Condensed"})
    for (bool italic : {false, true}) cases.push_back({family, italic ? 400 : 700, italic, -15});
  for (int i = 0; i < 16; ++i) cases.push_back({"Unknown Family " + std::to_string(i), 400, false, -11 - i});
  const FontCase sharedCase{"Liberation Serif", 700, false, -20};
  FontPtr shared = Open(sharedCase);
  ASSERT_TRUE(shared);

  constexpr int kThreads = 16;
  std::vector<std::string> results(cases.size());
  std::vector<std::string> sharedResults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < cases.size(); i += kThreads)
        results[i] = FormatRecord(CaptureWithBackend(cases[i], true));
      sharedResults[t] = FormatRecord(CaptureWithFont(shared.get(), sharedCase, true));
    });
  for (std::thread& t : threads) t.join();

  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(results[i], FormatRecord(CaptureWithBackend(cases[i], true))) << cases[i].Key();
  const std::string sharedExpected = FormatRecord(CaptureWithFont(shared.get(), sharedCase, true));
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(sharedResults[t], sharedExpected) << "thread " << t;
}

}  // namespace
}  // namespace iu::test
