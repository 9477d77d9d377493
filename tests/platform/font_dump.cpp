// Writes the GDI reference measurements of every font case:
//   font_dump <out.txt> [<ink.txt>]
// out.txt is the data file the font tests read; ink.txt, when named, gets
// every ink pixel of every glyph for a pixel-by-pixel comparison (the font
// tests write the same two files for the backend when IU_FONT_CAPTURE names
// a path prefix). Regenerate the data under wine from a Windows build:
//   cmake/wine-run.sh build/win64/wineprefix win64 build/win64/font_dump.exe
//       tests/data/fonts/gdi_reference.txt
#include <cstdio>
#include <fstream>
#include <string>

#include "font_fixture.h"
#include "gdi_font_capture.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: font_dump <out.txt> [<ink.txt>]\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  std::ofstream ink;
  if (argc > 2) ink.open(argv[2], std::ios::binary);
  out << "# GDI text metrics, extents, ABC widths and ink hashes of printable ASCII\n"
         "# and U+0009 U+000D U+00E9 U+20AC U+4E00 U+D800 U+FFFF U+0000,\n"
         "# written by font_dump. Per case: tm = the TEXTMETRIC fields in order;\n"
         "# abc = A,B,C[,cx[,cy]] per code (cx left out when A+B+C, cy when\n"
         "# tmHeight); ink = count:FNV-1a of the ink pixels relative to the pen.\n";
  std::string error;
  if (!iu::test::InstallFixtureFonts(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  int failures = 0;
  for (const iu::test::FontCase& c : iu::test::ReferenceCases()) {
    const iu::test::FontRecord r = iu::test::CaptureWithGdi(c);
    for (const auto& g : r.glyphs)
      if (g.clipped) ++failures;
    out << iu::test::FormatRecord(r);
    if (ink.is_open()) ink << iu::test::FormatInk(r);
  }
  if (failures) std::fprintf(stderr, "%d glyphs reached the canvas edge\n", failures);
  return out.good() && failures == 0 ? 0 : 1;
}
