// The Linux font backend as the text methods use it (a font opened per call,
// every character measured, drawn or both), beside FreeType's own mono glyph
// rate (FT_Load_Char + FT_Render_Glyph, no cache) for the same characters at
// the same size, in characters per second.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include "platform/font.h"

namespace {

constexpr int kEmSize = 64;  // the doubled size of 32 px text

const std::u16string& Paragraph() {
  static const std::u16string text = [] {
    const char* words =
        "The quick brown fox jumps over the lazy dog while seven zebras quietly hum jazz, "
        "and 1234567890 glyphs (of every shape!) fill the line; ";
    std::u16string t;
    while (t.size() < 1000)
      for (const char* p = words; *p && t.size() < 1000; ++p) t.push_back(static_cast<char16_t>(*p));
    return t;
  }();
  return text;
}

LOGFONTW Font64() {
  LOGFONTW lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = -kEmSize;
  lf.lfWeight = 400;
  const char* name = "DejaVu Sans";
  for (int i = 0; name[i]; ++i) lf.lfFaceName[i] = static_cast<WCHAR>(name[i]);
  return lf;
}

void FreeTypeMonoGlyphs(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
    state.SkipWithError("no DejaVu Sans");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kEmSize);
  for (auto _ : state)
    for (char16_t c : Paragraph()) {
      FT_Load_Char(face, c, FT_LOAD_TARGET_MONO);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Paragraph().size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(FreeTypeMonoGlyphs)->Unit(benchmark::kMillisecond);

// What a layout does: open, read the metrics, measure every character.
void BackendMeasure(benchmark::State& state) {
  const LOGFONTW lf = Font64();
  for (auto _ : state) {
    iu::platform::Font* font = iu::platform::OpenFont(lf);
    TEXTMETRICA tm;
    iu::platform::GetFontMetrics(font, &tm);
    SIZE size;
    for (char16_t c : Paragraph()) iu::platform::GetCharExtent(font, c, &size);
    iu::platform::CloseFont(font);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Paragraph().size()));
}
BENCHMARK(BackendMeasure)->Unit(benchmark::kMillisecond);

// What the glyph atlas does: open, then width and drawing of every character.
void BackendDraw(benchmark::State& state) {
  const LOGFONTW lf = Font64();
  for (auto _ : state) {
    iu::platform::Font* font = iu::platform::OpenFont(lf);
    iu::platform::GlyphCanvas* canvas = iu::platform::CreateGlyphCanvas(font, 128, 128);
    ABC abc;
    for (char16_t c : Paragraph()) {
      iu::platform::GetCharAbcWidths(font, c, &abc);
      iu::platform::DrawCharOnCanvas(canvas, c, 16, 96);
    }
    iu::platform::DestroyGlyphCanvas(canvas);
    iu::platform::CloseFont(font);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Paragraph().size()));
}
BENCHMARK(BackendDraw)->Unit(benchmark::kMillisecond);

void BackendOpenClose(benchmark::State& state) {
  const LOGFONTW lf = Font64();
  for (auto _ : state) iu::platform::CloseFont(iu::platform::OpenFont(lf));
}
BENCHMARK(BackendOpenClose)->Unit(benchmark::kMicrosecond);

}  // namespace
