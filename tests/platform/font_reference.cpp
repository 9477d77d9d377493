/*
 * Builds the list of font cases and carries each measurement through one path: a case becomes a
 * LOGFONTW, a capture becomes a FontRecord, and records are written as text, parsed back and
 * compared. A capture sizes its canvas from the text metrics, fills it with a background that has
 * no zero byte, draws a glyph and then collects the zero pixels as ink. The writer and the parser
 * share one format, in which values that follow from others are left out, so they must change
 * together. The position of a value in the metrics array and of a glyph in the record is its only
 * identity.
 */
#include "font_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "font_fixture.h"

namespace iu::test {

// The width is appended only when it is not 0, so "DejaVu Sans|400|0|-16" and "DejaVu
// Sans|400|0|-16|4" are both complete keys. ParseRecords splits on the bar, so a family name must
// not contain one.
std::string FontCase::Key() const {
  return family + "|" + std::to_string(weight) + "|" + (italic ? "1" : "0") + "|" + std::to_string(height) +
         (width ? "|" + std::to_string(width) : "");
}

// The font tests expect as many records in the data file as there are cases here, so adding or
// removing a case means capturing the file again.
std::vector<FontCase> ReferenceCases() {
  // Negative heights give the em size, positive ones the cell height, 0 the
  // default; small sizes are where hinting and the height rules disagree most.
  static const LONG kHeights[] = {-8, -11, -12, -13, -16, -20, -24, -32, -48, -100, 0, 9, 14, 19, 30, 61};
  std::vector<FontCase> cases;
  for (const char* family : {"DejaVu Sans", "Liberation Sans", "Liberation Serif"})
    for (LONG weight : {400, 700})
      for (LONG h : kHeights) cases.push_back({family, weight, false, h});
  // A family with one regular face only: bold and italic are synthesised.
  static const LONG kSyntheticHeights[] = {-11, -16, -24, -48, 0, 19};
  // Bold, italic and both together, at six heights each: 18 cases. The plain regular face is not
  // among them.
  for (auto [weight, italic] : {std::pair{700, false}, std::pair{400, true}, std::pair{700, true}})
    for (LONG h : kSyntheticHeights) cases.push_back({"DejaVu Math TeX Gyre", weight, italic, h});
  // Names GDI resolves by case-insensitive comparison and by substitution.
  cases.push_back({"liberation serif", 400, false, -16});
  // Full face names choose that face: its weight and slant as they are,
  // synthesised on top where more is asked for.
  cases.push_back({"Liberation Sans Bold", 400, false, -16});
  cases.push_back({"DejaVu Sans Oblique", 700, false, 19});
  cases.push_back({"DejaVu Sans ExtraLight", 400, false, -13});
  cases.push_back({"Liberation Serif Italic", 400, false, 0});
  for (LONG weight : {400, 700})
    for (LONG h : {-16, 19}) cases.push_back({"Arial", weight, false, h});
  // The VDMX font: exact, missing and out-of-range em sizes, cell heights
  // on, between, below and above its entries, and synthetic bold.
  for (LONG h : {-5, -6, -12, -13, -27, -40, -60, -61, 0, 4, 12, 14, 33, 57, 200})
    cases.push_back({kVdmxFamily, 400, false, h});
  for (LONG h : {-12, 20}) cases.push_back({kVdmxFamily, 700, false, h});
  // lfWidth scales glyphs horizontally; one too wide for the height is ignored.
  for (LONG w : {4, 12, 20, -12, 3000}) cases.push_back({"DejaVu Sans", 400, false, -16, w});
  for (LONG w : {5, 15}) cases.push_back({"Liberation Serif", 400, false, 19, w});
  cases.push_back({"Liberation Sans", 400, false, -13, 1});
  cases.push_back({"Liberation Sans", 700, false, -24, 9});
  cases.push_back({"DejaVu Math TeX Gyre", 700, false, -16, 10});
  cases.push_back({"DejaVu Math TeX Gyre", 400, true, -24, 6});
  return cases;
}

LOGFONTW LogFontOf(const FontCase& c) {
  LOGFONTW lf;
  // Clearing the whole structure also supplies the terminator of lfFaceName and leaves the fields
  // not set below at 0.
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = c.height;
  lf.lfWeight = c.weight;
  lf.lfWidth = c.width;
  lf.lfItalic = c.italic ? 1 : 0;
  // At most 31 units are copied, so the last one stays 0 and a longer name is cut. Going through
  // unsigned char keeps a byte such as 0xE9 at 0x00E9 where char is signed; a direct cast would
  // give 0xFFE9.
  for (std::size_t i = 0; i < c.family.size() && i < LF_FACESIZE - 1; ++i)
    lf.lfFaceName[i] = static_cast<WCHAR>(static_cast<unsigned char>(c.family[i]));
  return lf;
}

// Same order as MetricsToArray: CompareRecords uses one index for both the name and the value.
const char* const kMetricNames[kMetricCount] = {
    "tmHeight",           "tmAscent",       "tmDescent",   "tmInternalLeading", "tmExternalLeading",
    "tmAveCharWidth",     "tmMaxCharWidth", "tmWeight",    "tmOverhang",        "tmDigitizedAspectX",
    "tmDigitizedAspectY", "tmFirstChar",    "tmLastChar",  "tmDefaultChar",     "tmBreakChar",
    "tmItalic",           "tmUnderlined",   "tmStruckOut", "tmPitchAndFamily",  "tmCharSet"};

// The order is part of the data file format. Index 0 must stay tmHeight, because FormatRecord and
// ParseRecords take the default extent height from there.
std::array<LONG, kMetricCount> MetricsToArray(const TEXTMETRICA& tm) {
  return {tm.tmHeight,           tm.tmAscent,       tm.tmDescent,   tm.tmInternalLeading, tm.tmExternalLeading,
          tm.tmAveCharWidth,     tm.tmMaxCharWidth, tm.tmWeight,    tm.tmOverhang,        tm.tmDigitizedAspectX,
          tm.tmDigitizedAspectY, tm.tmFirstChar,    tm.tmLastChar,  tm.tmDefaultChar,     tm.tmBreakChar,
          tm.tmItalic,           tm.tmUnderlined,   tm.tmStruckOut, tm.tmPitchAndFamily,  tm.tmCharSet};
}

// With height 19, ascent 15 and maximum width 30 the margin is 27, which gives a canvas of 84 by
// 73 with the pen at (27, 42). The lower bound of 1 keeps both dimensions positive for fonts whose
// metrics are 0.
CaptureCanvas CaptureCanvasFor(const TEXTMETRICA& tm) {
  const int height = std::max<int>(1, std::abs(tm.tmHeight));
  const int pad = height + 8;
  CaptureCanvas c;
  c.width = std::max<int>(1, std::abs(tm.tmMaxCharWidth)) + 2 * pad;
  c.height = height + 2 * pad;
  c.originX = pad;
  c.baseline = pad + std::abs(tm.tmAscent);
  return c;
}

// For coordinates from 0 up the remainder is 0 to 254, so the result is 1 to 255 and cannot be
// mistaken for ink. For example (2, 3) gives 1 + 53 = 54. Negative coordinates could produce 0.
std::uint8_t BackgroundAt(int x, int y) {
  return static_cast<std::uint8_t>(1 + (x * 7 + y * 13) % 255);
}

void CollectInk(const std::uint8_t* pixels, int stride, const CaptureCanvas& canvas, GlyphRecord* g) {
  g->ink.clear();
  g->clipped = false;
  std::uint32_t hash = 2166136261u;  // FNV-1a over the little-endian bytes of each (column, row) pair
  // The conversion to unsigned gives negative offsets a fixed byte pattern: -1 is hashed as four
  // bytes of 0xFF.
  auto mix = [&hash](int v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((u >> shift) & 0xFF)) * 16777619u;
  };
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      if (pixels[static_cast<std::size_t>(y) * stride + x] != 0) continue;
      // Ink on the outermost row or column may continue beyond it, so the glyph counts as clipped
      // even if it just fits.
      if (x == 0 || y == 0 || x == canvas.width - 1 || y == canvas.height - 1) g->clipped = true;
      g->ink.emplace_back(x - canvas.originX, y - canvas.baseline);
      // Column before row, and pixels in scan order: the hash depends on both, so another order
      // would no longer match stored hashes.
      mix(x - canvas.originX);
      mix(y - canvas.baseline);
    }
  g->inkCount = static_cast<std::uint32_t>(g->ink.size());
  g->inkHash = hash;
}

std::string FormatRecord(const FontRecord& r) {
  std::ostringstream s;
  s << "case " << r.fontCase.Key() << "\n";
  // A font that did not open has a block of two lines, and its metrics and glyphs are not written.
  if (!r.opened) {
    s << "none\n";
    return s.str();
  }
  s << "tm";
  for (LONG v : r.metrics) s << ' ' << v;
  // Per code: A,B,C and the extent; the extent's width is left out when it
  // is A + B + C and its height when it is tmHeight.
  s << "\nabc";
  for (const GlyphRecord& g : r.glyphs) {
    s << ' ' << g.abc.abcA << ',' << g.abc.abcB << ',' << g.abc.abcC;
    // abcB is unsigned; the cast keeps the sum signed when A or C is negative, as in -1 + 9 + 1 =
    // 9.
    const bool plainWidth = g.extent.cx == g.abc.abcA + static_cast<LONG>(g.abc.abcB) + g.abc.abcC;
    const bool plainHeight = g.extent.cy == r.metrics[0];
    // Fields are told apart by position, so an unusual height forces the width out too: "-1,9,1"
    // becomes "-1,9,1,9,20" when the extent is 20 high in a font of height 19.
    if (!plainWidth || !plainHeight) s << ',' << g.extent.cx;
    if (!plainHeight) s << ',' << g.extent.cy;
  }
  s << "\nink";
  char buffer[32];
  for (const GlyphRecord& g : r.glyphs) {
    std::snprintf(buffer, sizeof buffer, " %u:%08x", static_cast<unsigned>(g.inkCount),
                  static_cast<unsigned>(g.inkHash));
    s << buffer;
  }
  s << "\n";
  return s.str();
}

// Reads the pixel lists, which records from ParseRecords do not have; for those each line ends
// after the code.
std::string FormatInk(const FontRecord& r) {
  std::ostringstream s;
  s << "case " << r.fontCase.Key() << "\n";
  for (int k = 0; k < kCodeCount; ++k) {
    s << "ink " << static_cast<int>(CodeAt(k));
    for (auto [x, y] : r.glyphs[k].ink) s << ' ' << x << ',' << y;
    s << "\n";
  }
  return s.str();
}

namespace {

// Inverse of the abc entries in FormatRecord. With a height of 19, "-1,9,1" yields three numbers,
// so cx becomes 9 and cy 19; a fourth and fifth number replace those defaults.
bool ParseGlyphMetrics(const std::string& field, LONG tmHeight, GlyphRecord* g) {
  long v[5];
  int n = 0;
  std::size_t pos = 0;
  while (n < 5 && pos <= field.size()) {
    char* end = nullptr;
    v[n++] = std::strtol(field.c_str() + pos, &end, 10);
    pos = static_cast<std::size_t>(end - field.c_str());
    if (pos >= field.size()) break;
    if (field[pos] != ',') return false;
    ++pos;
  }
  if (n < 3) return false;
  g->abc.abcA = static_cast<int>(v[0]);
  g->abc.abcB = static_cast<UINT>(v[1]);
  g->abc.abcC = static_cast<int>(v[2]);
  g->extent.cx = n >= 4 ? static_cast<LONG>(v[3]) : static_cast<LONG>(v[0] + v[1] + v[2]);
  g->extent.cy = n >= 5 ? static_cast<LONG>(v[4]) : tmHeight;
  return true;
}

}  // namespace

// Records are appended to the output, and those finished before an error stay there. The error
// text is written only on failure.
bool ParseRecords(const std::string& text, std::vector<FontRecord>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    // Blank lines and remarks are skipped only between blocks; within a block each line must
    // follow directly.
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("case ", 0) != 0) return fail("expected a case");
    FontRecord r;
    std::istringstream key(line.substr(5));
    std::string part[5];
    for (int i = 0; i < 4; ++i)
      if (!std::getline(key, part[i], '|')) return fail("bad case key");
    // Takes the rest of the key. Without a width the stream is already at its end, the part stays
    // empty and atoi turns it into 0.
    std::getline(key, part[4]);
    r.fontCase = {part[0], std::atoi(part[1].c_str()), part[2] == "1", std::atoi(part[3].c_str()),
                  std::atoi(part[4].c_str())};
    if (!std::getline(in, line)) return fail("truncated case");
    // Every line read inside a block is counted by hand, so that messages name the right line.
    ++lineNumber;
    // The match is exact: with a carriage return left at the end, the line would be taken for
    // metrics and rejected.
    if (line == "none") {
      out->push_back(std::move(r));
      continue;
    }
    r.opened = true;
    std::istringstream tm(line);
    std::string word;
    tm >> word;
    if (word != "tm") return fail("expected tm");
    for (LONG& v : r.metrics)
      if (!(tm >> v)) return fail("short tm");
    if (!std::getline(in, line)) return fail("truncated case");
    ++lineNumber;
    std::istringstream abc(line);
    abc >> word;
    if (word != "abc") return fail("expected abc");
    // Needs the tm line parsed first, since tmHeight stands in for extent heights that were left
    // out.
    for (GlyphRecord& g : r.glyphs)
      if (!(abc >> word) || !ParseGlyphMetrics(word, r.metrics[0], &g)) return fail("bad abc entry");
    if (!std::getline(in, line)) return fail("truncated case");
    ++lineNumber;
    std::istringstream ink(line);
    ink >> word;
    if (word != "ink") return fail("expected ink");
    for (GlyphRecord& g : r.glyphs) {
      unsigned count = 0, hash = 0;
      if (!(ink >> word) || std::sscanf(word.c_str(), "%u:%x", &count, &hash) != 2) return fail("bad ink entry");
      g.inkCount = count;
      g.inkHash = hash;
    }
    out->push_back(std::move(r));
  }
  return true;
}

RecordDifference CompareRecords(const FontRecord& expected, const FontRecord& actual) {
  RecordDifference d;
  const std::string key = expected.fontCase.Key();
  if (expected.opened != actual.opened) {
    // Counts as a difference in all 20 metrics, so the totals cannot come out as 0; the glyphs are
    // not compared.
    d.metricFields = kMetricCount;
    d.notes.push_back(key + ": opened " + std::to_string(actual.opened) + ", expected " +
                      std::to_string(expected.opened));
    return d;
  }
  if (!expected.opened) return d;
  for (int i = 0; i < kMetricCount; ++i)
    if (expected.metrics[i] != actual.metrics[i]) {
      ++d.metricFields;
      d.notes.push_back(key + ": " + kMetricNames[i] + " " + std::to_string(actual.metrics[i]) + ", expected " +
                        std::to_string(expected.metrics[i]));
    }
  for (int k = 0; k < kCodeCount; ++k) {
    const GlyphRecord& e = expected.glyphs[k];
    const GlyphRecord& a = actual.glyphs[k];
    char name[16];
    std::snprintf(name, sizeof name, " U+%04X", static_cast<unsigned>(CodeAt(k)));
    const std::string code = key + name;
    // Widened to signed long so that the unsigned abcB can share one loop with the other fields.
    const long ev[5] = {e.extent.cx, e.extent.cy, e.abc.abcA, static_cast<long>(e.abc.abcB), e.abc.abcC};
    const long av[5] = {a.extent.cx, a.extent.cy, a.abc.abcA, static_cast<long>(a.abc.abcB), a.abc.abcC};
    static const char* const kNames[5] = {"cx", "cy", "A", "B", "C"};
    for (int i = 0; i < 5; ++i)
      if (ev[i] != av[i]) {
        ++d.glyphFields;
        d.notes.push_back(code + ": " + kNames[i] + " " + std::to_string(av[i]) + ", expected " +
                          std::to_string(ev[i]));
      }
    if (a.clipped) d.notes.push_back(code + ": ink reaches the capture canvas edge");
    // A clipped capture counts as different even when count and hash agree, because ink beyond the
    // canvas was not seen. The hash catches equal counts in other places, such as a glyph shifted
    // by one column.
    if (e.inkCount != a.inkCount || e.inkHash != a.inkHash || a.clipped) {
      ++d.inkGlyphs;
      d.notes.push_back(code + ": ink " + std::to_string(a.inkCount) + " pixels, expected " +
                        std::to_string(e.inkCount) + " (or another hash)");
    }
  }
  return d;
}

}  // namespace iu::test
