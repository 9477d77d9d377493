// Text images of a 1000-character paragraph at 32 pixels (glyph masks at 64),
// as characters per second, beside FreeType loading and mono-rendering the
// same 1000 characters at 64 pixels per em in the same run. A mixed-script
// paragraph (Latin with CJK and symbols from other installed fonts,
// characters beyond the BMP and combining accents) shows the rate when the
// requested face lacks some of the characters.
#include <benchmark/benchmark.h>

#include <string>

#include "support/component.h"
#include "text/text_image.h"

#if IU_BENCH_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H

#include "freetype_fonts.h"
#endif

namespace {

constexpr int kChars = 1000;

const std::u16string& Paragraph() {
  static const std::u16string text = [] {
    const char16_t* words =
        u"The quick brown fox jumps over the lazy dog, while five boxing wizards jump quickly. "
        u"Sphinx of black quartz, judge my vow: 0123456789 (and 42 more). ";
    std::u16string t;
    while (t.size() < kChars) t += words;
    t.resize(kChars);
    return t;
  }();
  return text;
}

using iu::bench::Utility;

LOGFONTW DejaVu32() {
  LOGFONTW lf{};
  lf.lfHeight = -32;
  lf.lfWeight = 400;
  const char16_t face[] = u"DejaVu Sans";
  for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  return lf;
}

// 1000 code units: words of Latin, CJK, accents as combining marks and
// pictographs beyond the BMP (surrogate pairs), in the proportions of a
// caption that mixes them.
const std::u16string& MixedParagraph() {
  static const std::u16string text = [] {
    const char16_t* words =
        u"The quick brown fox \u72D0\u72F8\u8DF3\u8FC7 jumps over the lazy dog \u61D2\u72D7, "
        u"cafe\u0301 au lait, \U0001F680 launch \U0001F34E apple; \u4E2D\u6587 and na\u0308ive text. ";
    std::u16string t;
    while (t.size() < kChars) t += words;
    t.resize(kChars);
    if ((t.back() & 0xFC00) == 0xD800) t.back() = u' ';  // no pair cut in half
    return t;
  }();
  return text;
}

const WCHAR* Text() {
  return reinterpret_cast<const WCHAR*>(Paragraph().c_str());
}

// Through the interface, with the platform's fonts.
void BM_CreateTextImage(benchmark::State& state) {
  const LONG shadow = static_cast<LONG>(state.range(0));
  const LOGFONTW font = DejaVu32();
  IImageUtility* utility = Utility();
  for (auto _ : state) {
    DibImage* image =
        utility->CreateTextImage(1200, 100000, Text(), 0, 0x00FFFFFF, 0, shadow, &font, 100, IU_TEXT_ALIGN_LEFT, 255);
    if (!image) {
      state.SkipWithError("no text image: this build has no font engine");
      break;
    }
    utility->DestroyImage(image);
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_CreateTextImage)
    ->ArgName("shadow")
    ->Arg(IU_TEXT_SHADOW_NONE)
    ->Arg(IU_TEXT_SHADOW_SOFT)
    ->Unit(benchmark::kMillisecond);

// The mixed-script paragraph: characters from fallback faces, pairs, marks.
void BM_CreateTextImageMixedScripts(benchmark::State& state) {
  const LONG shadow = static_cast<LONG>(state.range(0));
  const LOGFONTW font = DejaVu32();
  IImageUtility* utility = Utility();
  const WCHAR* text = reinterpret_cast<const WCHAR*>(MixedParagraph().c_str());
  for (auto _ : state) {
    DibImage* image =
        utility->CreateTextImage(1200, 100000, text, 0, 0x00FFFFFF, 0, shadow, &font, 100, IU_TEXT_ALIGN_LEFT, 255);
    if (!image) {
      state.SkipWithError("no text image: this build has no font engine");
      break;
    }
    utility->DestroyImage(image);
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_CreateTextImageMixedScripts)->ArgName("shadow")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if IU_BENCH_FREETYPE
// The same calls with the plain FreeType engine in place of the platform's.
void BM_CreateTextImageFreeTypeEngine(benchmark::State& state) {
  const LONG shadow = static_cast<LONG>(state.range(0));
  const LOGFONTW font = DejaVu32();
  IImageUtility* utility = Utility();
  for (auto _ : state) {
    DibImage* image = iu::text::CreateTextImageWith(iu::bench::FreeTypeFonts(), *utility, 1200, 100000, Text(),
                                                    0x00FFFFFF, 0, shadow, &font, 100, IU_TEXT_ALIGN_LEFT, 255);
    if (!image) {
      state.SkipWithError("no text image");
      break;
    }
    utility->DestroyImage(image);
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_CreateTextImageFreeTypeEngine)
    ->ArgName("shadow")
    ->Arg(IU_TEXT_SHADOW_NONE)
    ->Arg(IU_TEXT_SHADOW_SOFT)
    ->Unit(benchmark::kMillisecond);

// FreeType alone: load and mono-render every character, no cache.
void BM_FreeTypeMonoGlyphs(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, iu::bench::kDejaVuSans, 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, 64)) {
    state.SkipWithError("FreeType cannot open DejaVu Sans");
    return;
  }
  const std::u16string& text = Paragraph();
  for (auto _ : state) {
    for (char16_t c : text) {
      FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * kChars);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeMonoGlyphs)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
