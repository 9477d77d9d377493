// A font engine for tests whose every metric and pixel is chosen by the test:
// layout, atlases and drawing can then be checked against exact numbers.
//
// Values are those of the font as opened, that is at the doubled height the
// text code asks for. Ink is a list of rectangles relative to the pen: x from
// the drawing origin, y from the baseline (negative above it).
#ifndef IU_TESTS_TEXT_FAKE_FONT_H
#define IU_TESTS_TEXT_FAKE_FONT_H

#include <atomic>
#include <map>
#include <vector>

#include "text/font_source.h"

namespace iu::test {

struct InkRect {
  int x, y, width, height;
};

struct FakeGlyph {
  int advance = 20;     // extent width
  int cellHeight = -1;  // extent height; -1: the font's tmHeight
  bool hasAbc = true;
  ABC abc{0, 20, 0};
  std::vector<InkRect> ink;
};

struct FakeFontDesign {
  TEXTMETRICA metrics{};
  FakeGlyph fallback;  // for codes not in `glyphs`
  std::map<unsigned, FakeGlyph> glyphs;
  bool failOpen = false;
  bool failCanvas = false;
  bool failDraw = false;
  int canvasPadding = 4;  // extra bytes at the end of every canvas row

  // What the text code did with it.
  mutable std::atomic<int> opens{0};
  mutable std::atomic<int> draws{0};
  mutable std::atomic<int> extentQueries{0};
  mutable std::atomic<LONG> lastOpenedHeight{0};

  const FakeGlyph& Glyph(unsigned code) const {
    auto it = glyphs.find(code);
    return it == glyphs.end() ? fallback : it->second;
  }
};

// The engine. It opens the design a LOGFONTW made by FakeLogFont names (in its
// face name); lfHeight and the other fields are ignored. A design must outlive
// its fonts; the text code only reads it, so one design may serve many threads.
const text::FontSource& FakeFonts();
LOGFONTW FakeLogFont(const FakeFontDesign& design, LONG height = -10, bool italic = false);

// The TEXTMETRICA of a fake font: height = ascent + descent.
TEXTMETRICA FakeMetrics(int ascent, int descent, int aveCharWidth, int maxCharWidth, int overhang = 0);

}  // namespace iu::test

#endif  // IU_TESTS_TEXT_FAKE_FONT_H
