// A plain FreeType font engine for the benchmark: DejaVu Sans at the
// requested pixel height, mono glyphs. Its metrics only approximate GDI's;
// it stands in for the platform's engine so that the text code's own cost
// can be measured with realistic glyphs in any build.
#ifndef IU_BENCH_TEXT_FREETYPE_FONTS_H
#define IU_BENCH_TEXT_FREETYPE_FONTS_H

#include "text/font_source.h"

namespace iu::bench {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const text::FontSource& FreeTypeFonts();

}  // namespace iu::bench

#endif  // IU_BENCH_TEXT_FREETYPE_FONTS_H
