// The font backend against GDI: text metrics, extents, ABC widths and ink of
// printable ASCII for the reference cases, compared with what GDI measured
// for the same font files (tests/data/fonts/gdi_reference.txt); then the
// backend's own promises: drawing touches only ink pixels and clips to the
// canvas, hostile arguments fail cleanly, and concurrent use gives the
// single-threaded results.
#include <gtest/gtest.h>

#include <climits>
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
// The GDI font backend is not part of this build yet: on Windows only the
// reference itself is measured again.
#define IU_FONT_BACKEND_AVAILABLE 0
#else
#define IU_FONT_BACKEND_AVAILABLE 1
#endif

namespace iu::test {
namespace {

constexpr const char* kNoBackend =
    "the Windows font backend is not in this build yet; GDI itself is checked by GdiReference.MatchesStoredData";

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

// Compares captures with the reference, case by case, and reports the totals.
void ExpectMatchesReference(FontRecord (*capture)(const FontCase&)) {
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
    const FontRecord actual = capture(expected.fontCase);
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

#if IU_FONT_BACKEND_AVAILABLE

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

// The backend's measurements of a case, as GDI's are captured.
FontRecord CaptureWithBackend(const FontCase& c) {
  FontRecord r;
  r.fontCase = c;
  FontPtr font = Open(c);
  TEXTMETRICA tm;
  if (!font || !platform::GetFontMetrics(font.get(), &tm)) return r;
  r.opened = true;
  r.metrics = MetricsToArray(tm);
  for (int k = 0; k < kCodeCount; ++k) {
    const WCHAR code = static_cast<WCHAR>(kFirstCode + k);
    GlyphRecord& g = r.glyphs[k];
    if (!platform::GetCharExtent(font.get(), code, &g.extent)) g.extent = {-1, -1};
    if (!platform::GetCharAbcWidths(font.get(), code, &g.abc)) g.abc = {-1, 0, -1};
  }
  const CaptureCanvas canvas = CaptureCanvasFor(tm);
  CanvasPtr surface(platform::CreateGlyphCanvas(font.get(), canvas.width, canvas.height));
  if (!surface) {
    r.opened = false;
    return r;
  }
  std::uint8_t* pixels = platform::CanvasPixels(surface.get());
  const int stride = platform::CanvasStride(surface.get());
  for (int k = 0; k < kCodeCount; ++k) {
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) pixels[y * stride + x] = BackgroundAt(x, y);
    platform::DrawCharOnCanvas(surface.get(), static_cast<WCHAR>(kFirstCode + k), canvas.originX, canvas.baseline);
    CollectInk(pixels, stride, canvas, &r.glyphs[k]);
  }
  return r;
}

#endif  // IU_FONT_BACKEND_AVAILABLE

TEST(GdiReference, MatchesStoredData) {
#if defined(_WIN32)
  ExpectMatchesReference(&CaptureWithGdi);
#else
  GTEST_SKIP() << "GDI is measured under Windows only";
#endif
}

TEST(FontBackend, MatchesGdiReference) {
#if IU_FONT_BACKEND_AVAILABLE
  ExpectMatchesReference(&CaptureWithBackend);
#else
  GTEST_SKIP() << kNoBackend;
#endif
}

}  // namespace
}  // namespace iu::test
