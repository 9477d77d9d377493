/*
 * Implements a table of font functions on FreeType for one fixed font file. A font is opened first
 * and its metrics are computed once; extents and glyph widths are then read per character, and
 * mono glyphs are drawn into an 8-bit canvas that borrows the font. Callers hold opaque handles,
 * which are cast back to the structs here.
 */
#include "freetype_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace iu::bench {
namespace {

struct FtFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  TEXTMETRICA metrics{};
};
// Does not own font, which has to stay open while anything is drawn.
struct FtCanvas {
  FtFont* font;
  int width, height, stride;
  std::vector<std::uint8_t> pixels;
};

FtFont* Of(platform::Font* f) {
  return reinterpret_cast<FtFont*>(f);
}
FtCanvas* Of(platform::GlyphCanvas* c) {
  return reinterpret_cast<FtCanvas*>(c);
}

// Accepts null and a half-opened font, which OpenFt relies on. The face goes first, because
// closing the library also destroys its faces.
void CloseFt(platform::Font* font) {
  FtFont* f = Of(font);
  if (!f) return;
  if (f->face) FT_Done_Face(f->face);
  if (f->library) FT_Done_FreeType(f->library);
  delete f;
}

platform::Font* OpenFt(const LOGFONTW& lf) {
  auto* f = new FtFont;
  // The sign is dropped, so -32 and 32 both give 32 pixels per em; 0 selects 16.
  const int ppem = lf.lfHeight == 0 ? 16 : std::abs(lf.lfHeight);
  // FreeType returns nonzero on failure, and || stops at the first failing step.
  if (FT_Init_FreeType(&f->library) || FT_New_Face(f->library, kDejaVuSans, 0, &f->face) ||
      FT_Set_Pixel_Sizes(f->face, 0, ppem)) {
    CloseFt(reinterpret_cast<platform::Font*>(f));
    return nullptr;
  }
  const FT_Size_Metrics& m = f->face->size->metrics;
  TEXTMETRICA& tm = f->metrics;
  // Values are in 1/64 pixel and are rounded up so that no row is lost: 1900 gives (1900 + 63) >>
  // 6 = 30.
  tm.tmAscent = static_cast<LONG>((m.ascender + 63) >> 6);
  // FreeType's descender is negative below the baseline, hence the minus.
  tm.tmDescent = static_cast<LONG>((-m.descender + 63) >> 6);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
  const FT_Fixed scale = m.x_scale;
  // FT_MulFix turns font units into 1/64 pixel. Without an OS/2 table half the em size is used.
  tm.tmAveCharWidth = os2 ? static_cast<LONG>(FT_MulFix(os2->xAvgCharWidth, scale) >> 6) : ppem / 2;
  tm.tmMaxCharWidth = static_cast<LONG>(FT_MulFix(f->face->bbox.xMax - f->face->bbox.xMin, scale) >> 6);
  return reinterpret_cast<platform::Font*>(f);
}

bool MetricsFt(platform::Font* font, TEXTMETRICA* tm) {
  *tm = Of(font)->metrics;
  return true;
}

bool ExtentFt(platform::Font* font, char32_t code, SIZE* size) {
  FtFont* f = Of(font);
  if (FT_Load_Char(f->face, code, FT_LOAD_DEFAULT)) return false;
  // Rounds to the nearest pixel, while the height is the font's and the same for each character.
  size->cx = static_cast<LONG>((f->face->glyph->advance.x + 32) >> 6);
  size->cy = f->metrics.tmHeight;
  return true;
}

bool AbcFt(platform::Font* font, char32_t code, ABC* abc) {
  FtFont* f = Of(font);
  if (FT_Load_Char(f->face, code, FT_LOAD_DEFAULT)) return false;
  const FT_Glyph_Metrics& g = f->face->glyph->metrics;
  abc->abcA = static_cast<int>(g.horiBearingX >> 6);
  abc->abcB = static_cast<UINT>((g.width + 63) >> 6);
  // C takes what is left, so A + B + C equals the rounded advance. Bearing 70, width 600 and
  // advance 768 give 1, 10 and 1; C is negative when the glyph overhangs.
  abc->abcC = static_cast<int>(((g.horiAdvance + 32) >> 6) - abc->abcA - abc->abcB);
  return true;
}

platform::GlyphCanvas* CreateCanvasFt(platform::Font* font, int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  // Rows are padded to a multiple of 4 bytes: width 13 gives 16.
  const int stride = (width + 3) & ~3;
  // Pixels start at 0, the value DrawFt writes for ink, so a caller has to fill the canvas with
  // another value before drawing.
  auto* c = new FtCanvas{Of(font), width, height, stride, std::vector<std::uint8_t>(std::size_t(stride) * height)};
  return reinterpret_cast<platform::GlyphCanvas*>(c);
}
void DestroyCanvasFt(platform::GlyphCanvas* c) {
  delete Of(c);
}
std::uint8_t* PixelsFt(platform::GlyphCanvas* c) {
  return Of(c)->pixels.data();
}
int StrideFt(const platform::GlyphCanvas* c) {
  return reinterpret_cast<const FtCanvas*>(c)->stride;
}

bool DrawFt(platform::GlyphCanvas* canvas, char32_t code, int x, int baseline) {
  FtCanvas* c = Of(canvas);
  FT_Face face = c->font->face;
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return false;
  const FT_Bitmap& b = face->glyph->bitmap;
  // bitmap_top counts upwards from the baseline: baseline 40 and bitmap_top 30 put the first row
  // at y = 10.
  const int left = x + face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
  for (unsigned r = 0; r < b.rows; ++r) {
    const int y = top + static_cast<int>(r);
    if (y < 0 || y >= c->height) continue;
    // The cast keeps the product signed, since pitch may be negative and r is unsigned.
    const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(r) * b.pitch;
    for (unsigned col = 0; col < b.width; ++col) {
      const int px = left + static_cast<int>(col);
      // Eight pixels per byte, leftmost in the high bit: column 10 is byte 1, mask 0x20. Clear
      // bits leave the canvas as it was, so glyphs can overlap.
      if (px >= 0 && px < c->width && (row[col >> 3] & (0x80 >> (col & 7))))
        c->pixels[std::size_t(y) * c->stride + px] = 0;
    }
  }
  return true;
}

}  // namespace

const text::FontSource& FreeTypeFonts() {
  // Filled by position, so the order must follow the members of FontSource.
  static constexpr text::FontSource kFonts{OpenFt,         CloseFt,         MetricsFt, ExtentFt, AbcFt,
                                           CreateCanvasFt, DestroyCanvasFt, PixelsFt,  StrideFt, DrawFt};
  return kFonts;
}

}  // namespace iu::bench
