// Reference measurements of fonts: the cases, what is measured for each, and
// the text form kept in tests/data/fonts/. The same records come from GDI
// (the reference, captured under Windows) and from the font backend, so the
// two can be compared field by field and glyph by glyph.
#ifndef IU_TESTS_PLATFORM_FONT_REFERENCE_H
#define IU_TESTS_PLATFORM_FONT_REFERENCE_H

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <imageutility/imageutility.h>

namespace iu::test {

struct FontCase {
  std::string family;
  LONG weight = 400;
  bool italic = false;
  LONG height = 0;
  LONG width = 0;  // lfWidth

  // "family|weight|italic|height[|width]", the key of a case in the data file.
  std::string Key() const;
};

// Every case measured: the families in regular and bold at 16 heights
// (negative, zero and positive lfHeight), and the synthetic styles.
std::vector<FontCase> ReferenceCases();

// The LOGFONTW of a case, as a host would fill it.
LOGFONTW LogFontOf(const FontCase& c);

// The codes measured: printable ASCII, then code units that show how a font
// treats controls, letters beyond ASCII, characters it lacks, a lone
// surrogate, a noncharacter and 0.
inline constexpr int kFirstCode = 32;
inline constexpr int kLastCode = 126;
inline constexpr WCHAR kExtraCodes[] = {0x09, 0x0D, 0xE9, 0x20AC, 0x4E00, 0xD800, 0xFFFF, 0x0000};
inline constexpr int kCodeCount = kLastCode - kFirstCode + 1 + static_cast<int>(std::size(kExtraCodes));
constexpr WCHAR CodeAt(int k) {
  return k <= kLastCode - kFirstCode ? static_cast<WCHAR>(kFirstCode + k)
                                     : kExtraCodes[k - (kLastCode - kFirstCode + 1)];
}
constexpr int IndexOf(char c) {
  return c - kFirstCode;
}

// The TEXTMETRIC fields in declaration order, as 20 signed values.
inline constexpr int kMetricCount = 20;
extern const char* const kMetricNames[kMetricCount];
std::array<LONG, kMetricCount> MetricsToArray(const TEXTMETRICA& tm);

struct GlyphRecord {
  SIZE extent{};
  ABC abc{};
  // Ink pixels relative to the pen origin (column, row below the baseline),
  // in row-major order. Only captures hold them; the data file keeps the
  // count and hash.
  std::vector<std::pair<int, int>> ink;
  std::uint32_t inkCount = 0;
  std::uint32_t inkHash = 0;
  bool clipped = false;  // ink reached the canvas edge: the canvas was too small
};

struct FontRecord {
  FontCase fontCase;
  bool opened = false;
  std::array<LONG, kMetricCount> metrics{};
  std::array<GlyphRecord, kCodeCount> glyphs;
};

// The canvas a glyph of a font with these metrics is drawn on for a capture:
// wide and tall enough for any glyph of the font, the pen at (originX, baseline).
struct CaptureCanvas {
  int width, height, originX, baseline;
};
CaptureCanvas CaptureCanvasFor(const TEXTMETRICA& tm);

// Collects the ink (value 0) of an 8-bit top-down canvas into `g`, relative to
// the canvas's pen position, and sets its count, hash and clipped flag.
void CollectInk(const std::uint8_t* pixels, int stride, const CaptureCanvas& canvas, GlyphRecord* g);

// A background without the ink value 0, so that drawing shows every pixel it
// touches.
std::uint8_t BackgroundAt(int x, int y);

// Text form: one block of three lines per case.
std::string FormatRecord(const FontRecord& r);
// Every ink pixel of every glyph, one line per glyph ("ink <code> x,y ..."),
// for comparing two captures pixel by pixel.
std::string FormatInk(const FontRecord& r);
// Parses a whole data file; false with a message when it is malformed.
bool ParseRecords(const std::string& text, std::vector<FontRecord>* out, std::string* error);

// What differs between a reference record and a measured one.
struct RecordDifference {
  int metricFields = 0;  // TEXTMETRIC fields
  int glyphFields = 0;   // extent and ABC fields
  int inkGlyphs = 0;     // glyphs whose ink differs
  std::vector<std::string> notes;
};
RecordDifference CompareRecords(const FontRecord& expected, const FontRecord& actual);

}  // namespace iu::test

#endif  // IU_TESTS_PLATFORM_FONT_REFERENCE_H
