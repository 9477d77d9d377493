/*
 * Answers font queries from a FakeFontDesign that the test owns, instead of from real font files.
 * FakeLogFont writes the design's address into a LOGFONTW's face name and Open reads it back, so
 * no table of designs is needed. Fonts and canvases are heap objects that point to the design, and
 * its counters are shared by everything opened from it.
 */
#include "fake_font.h"

#include <algorithm>
#include <cstdint>

namespace iu::test {
namespace {

// The fake engine's objects; the opaque platform pointers the text code holds
// point to them.
struct FakeFontObject {
  const FakeFontDesign* design;
};
struct FakeCanvasObject {
  const FakeFontDesign* design;
  int width, height, stride;
  std::vector<std::uint8_t> pixels;
};

FakeFontObject* Of(platform::Font* f) {
  return reinterpret_cast<FakeFontObject*>(f);
}
FakeCanvasObject* Of(platform::GlyphCanvas* c) {
  return reinterpret_cast<FakeCanvasObject*>(c);
}
const FakeCanvasObject* Of(const platform::GlyphCanvas* c) {
  return reinterpret_cast<const FakeCanvasObject*>(c);
}

const FakeFontDesign* SpecOf(const LOGFONTW& lf) {
  std::uint64_t bits = 0;
  // Units 1 to 4 hold the address, lowest 16 bits first: 0x123456789ABC is stored as 9ABC, 5678,
  // 1234, 0. They are read by index, so a zero unit does not end the name early.
  for (int i = 0; i < 4; ++i) bits |= std::uint64_t{static_cast<std::uint16_t>(lf.lfFaceName[i + 1])} << (16 * i);
  if (lf.lfFaceName[0] != u'#') return nullptr;
  return reinterpret_cast<const FakeFontDesign*>(static_cast<std::uintptr_t>(bits));
}

platform::Font* Open(const LOGFONTW& lf) {
  const FakeFontDesign* design = SpecOf(lf);
  if (!design || design->failOpen) return nullptr;
  // Failed opens return before this and are not counted. The counters are mutable atomics, so a
  // const design can be shared between threads.
  ++design->opens;
  design->lastOpenedHeight = lf.lfHeight;
  return reinterpret_cast<platform::Font*>(new FakeFontObject{design});
}
void Close(platform::Font* f) {
  delete Of(f);
}
bool Metrics(platform::Font* font, TEXTMETRICA* tm) {
  const FakeFontObject* f = Of(font);
  *tm = f->design->metrics;
  return true;
}
bool Extent(platform::Font* font, char32_t code, SIZE* size) {
  const FakeFontObject* f = Of(font);
  ++f->design->extentQueries;
  const FakeGlyph& g = f->design->Glyph(code);
  size->cx = g.advance;
  // A height of 0 is taken as given; a negative one selects tmHeight.
  size->cy = g.cellHeight >= 0 ? g.cellHeight : f->design->metrics.tmHeight;
  return true;
}
bool Abc(platform::Font* font, char32_t code, ABC* abc) {
  const FakeFontObject* f = Of(font);
  const FakeGlyph& g = f->design->Glyph(code);
  if (!g.hasAbc) return false;
  *abc = g.abc;
  return true;
}
platform::GlyphCanvas* CreateCanvas(platform::Font* font, int width, int height) {
  const FakeFontObject* f = Of(font);
  if (f->design->failCanvas || width < 1 || height < 1) return nullptr;
  // Pads, then rounds up to a multiple of 4: width 22 with padding 4 gives 29 / 4 * 4 = 28.
  const int stride = (width + f->design->canvasPadding + 3) / 4 * 4;
  // The canvas takes the design pointer itself, so drawing does not go back to the font.
  auto* c = new FakeCanvasObject{f->design, width, height, stride, {}};
  c->pixels.assign(static_cast<std::size_t>(stride) * height, 0x5A);  // not initialised, as a DIB need not be
  return reinterpret_cast<platform::GlyphCanvas*>(c);
}
void DestroyCanvas(platform::GlyphCanvas* c) {
  delete Of(c);
}
std::uint8_t* Pixels(platform::GlyphCanvas* c) {
  return Of(c)->pixels.data();
}
int Stride(const platform::GlyphCanvas* c) {
  return Of(c)->stride;
}
bool Draw(platform::GlyphCanvas* canvas, char32_t code, int x, int baseline) {
  FakeCanvasObject* c = Of(canvas);
  if (c->design->failDraw) return false;
  ++c->design->draws;
  for (const InkRect& r : c->design->Glyph(code).ink) {
    // Clips to half-open ranges: a rectangle 5 wide starting at -2 fills columns 0 to 2. One
    // wholly outside leaves an empty range and writes nothing.
    const int x0 = std::max(0, x + r.x), x1 = std::min(c->width, x + r.x + r.width);
    const int y0 = std::max(0, baseline + r.y), y1 = std::min(c->height, baseline + r.y + r.height);
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) c->pixels[static_cast<std::size_t>(yy) * c->stride + xx] = 0;
  }
  return true;
}

}  // namespace

const text::FontSource& FakeFonts() {
  // Entries are positional and must follow the order of FontSource's members.
  static constexpr text::FontSource kFake{Open,         Close,         Metrics, Extent, Abc,
                                          CreateCanvas, DestroyCanvas, Pixels,  Stride, Draw};
  return kFake;
}

LOGFONTW FakeLogFont(const FakeFontDesign& design, LONG height, bool italic) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfItalic = italic ? 1 : 0;
  const auto bits = reinterpret_cast<std::uintptr_t>(&design);
  lf.lfFaceName[0] = u'#';
  for (int i = 0; i < 4; ++i)
    lf.lfFaceName[i + 1] = static_cast<WCHAR>((static_cast<std::uint64_t>(bits) >> (16 * i)) & 0xFFFF);
  return lf;
}

TEXTMETRICA FakeMetrics(int ascent, int descent, int aveCharWidth, int maxCharWidth, int overhang) {
  TEXTMETRICA tm{};
  tm.tmAscent = ascent;
  tm.tmDescent = descent;
  tm.tmHeight = ascent + descent;
  tm.tmAveCharWidth = aveCharWidth;
  tm.tmMaxCharWidth = maxCharWidth;
  tm.tmOverhang = overhang;
  return tm;
}

}  // namespace iu::test
