// Fonts on Linux: fontconfig picks the file, FreeType measures and draws, and
// every number goes through the rules GDI applies to TrueType fonts, so that
// metrics, extents, ABC widths and bi-level ink are those of GDI for the same
// font file.
//
// Each Font owns its FreeType library and face and a lock over them, so that
// fonts are independent of one another and one font may be shared by threads.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf16.h"
#include "dib/layout.h"
#include "platform/font.h"
#include "platform/posix/font_posix_p.h"

namespace iu::platform {

namespace font_detail {

int PpemForHeight(const FaceValues& face, int height) {
  constexpr int kMaxPpem = 0xFFFF;
  if (height == 0) height = 16;
  if (height < 0) return height >= -kMaxPpem ? -height : 1;
  const int units = face.winAscent + face.winDescent;
  int ppem = MulDiv(face.unitsPerEm, height, units);
  // Rounding may give a font taller than asked for: take the size below.
  if (ppem > 1 && MulDiv(units, ppem, face.unitsPerEm) > height) --ppem;
  if (ppem > kMaxPpem || ppem < 0) ppem = 1;
  return ppem;
}

namespace {
int U16(const std::uint8_t* p) {
  return (p[0] << 8) | p[1];
}
int S16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(U16(p)));
}
}  // namespace

bool LookUpVdmx(const std::uint8_t* table, std::size_t size, int height, VdmxEntry* entry) {
  if (!table || size < 6 || height == 0) return false;
  const std::size_t ratios = static_cast<std::size_t>(U16(table + 4));
  if (6 + ratios * 6 > size) return false;
  // The group for a 1:1 device, or the group for every ratio (0:0-0).
  std::size_t group = 0;
  bool found = false;
  for (std::size_t i = 0; i < ratios && !found; ++i) {
    const std::uint8_t* r = table + 6 + i * 4;
    const bool any = r[1] == 0 && r[2] == 0 && r[3] == 0;
    if (any || (r[1] == 1 && r[2] <= 1 && r[3] >= 1)) {
      group = static_cast<std::size_t>(U16(table + 6 + ratios * 4 + i * 2));
      found = true;
    }
  }
  if (!found || group + 4 > size) return false;
  const std::uint8_t* g = table + group;
  const std::size_t records = std::min<std::size_t>(static_cast<std::size_t>(U16(g)), (size - group - 4) / 6);
  const int first = g[2], last = g[3];
  auto at = [g](std::size_t i) {
    const std::uint8_t* e = g + 4 + i * 6;
    return VdmxEntry{U16(e), S16(e + 2), S16(e + 4)};
  };
  if (height > 0) {
    for (std::size_t i = 0; i < records; ++i) {
      const VdmxEntry e = at(i);
      const int h = e.yMax - e.yMin;
      if (h == height) return (*entry = e).yMax != 0;
      if (h > height) {
        if (i == 0) return false;
        return (*entry = at(i - 1)).yMax != 0;
      }
    }
    return false;
  }
  if (height < -255) return false;
  const int ppem = -height;
  if (ppem < first || ppem > last) return false;
  for (std::size_t i = 0; i < records; ++i) {
    const VdmxEntry e = at(i);
    if (e.ppem > ppem) return false;
    if (e.ppem == ppem) return (*entry = e).yMax != 0;
  }
  return false;
}

}  // namespace font_detail

using font_detail::MulDiv;

namespace {

// ---- FreeType objects ----

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

// A library of its own, with the v40 TrueType interpreter (FreeType's
// default) whatever the environment asks for.
LibraryPtr NewLibrary() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
  FT_Property_Set(library, "truetype", "interpreter-version", &interpreter);
  return LibraryPtr(library);
}

// ---- Code unit and face names ----

// The face name as GDI reads it: at most 31 code units before a terminator.
bool FaceNameUtf8(const LOGFONTW& font, std::string* out) {
  WCHAR name[LF_FACESIZE];
  int n = 0;
  while (n < LF_FACESIZE - 1 && font.lfFaceName[n] != 0) {
    name[n] = font.lfFaceName[n];
    ++n;
  }
  name[n] = 0;
  return Utf16ToUtf8(name, out);
}

// A family name of a face from its name table (name ID 1), in UTF-8 when
// it is stored as UTF-16 (Unicode and Windows platforms) or as plain ASCII.
std::vector<std::string> WindowsFamilyNames(FT_Face face) {
  std::vector<std::string> names;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY) continue;
    std::string s;
    if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
      std::u16string wide;
      for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
        wide.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
      if (!Utf16ToUtf8(wide.c_str(), &s)) continue;
    } else {
      bool ascii = true;
      for (FT_UInt k = 0; k < name.string_len; ++k) ascii = ascii && name.string[k] < 0x80;
      if (!ascii) continue;
      s.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    }
    names.push_back(std::move(s));
  }
  return names;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// ---- Glyph loads ----

struct PixelBox {
  FT_Pos left = 0, right = 0, bottom = 0, top = 0;  // 26.6, whole pixels
};

}  // namespace

struct Font {
  std::mutex mutex;        // guards the face and the caches
  std::string requestKey;  // the LOGFONTW it was opened for, to be reused by the same request
  LibraryPtr library;
  FT_Face face = nullptr;
  int ppem = 0;
  bool fakeBold = false;
  bool fakeItalic = false;
  FT_Pos emboldenStrength = 0;
  // Glyphs go through a transform when lfWidth scales them horizontally or
  // synthetic italic shears them. Extents and ABC widths see the scale only;
  // drawing sees both.
  bool transformed = false;
  FT_Matrix widthScale = {0x10000, 0, 0, 0x10000};
  FT_Matrix drawingTransform = {0x10000, 0, 0, 0x10000};
  TEXTMETRICA metrics{};

  struct CharMetrics {
    bool ok = false;
    int advance = 0;
    ABC abc{};
  };
  std::unordered_map<WCHAR, CharMetrics> charMetrics;

  // A rendered glyph: its box relative to the pen (pixels; top above the
  // baseline) and its mono rows, most significant bit first.
  struct Image {
    bool ok = false;
    long left = 0, top = 0;
    int width = 0, rows = 0, pitch = 0;
    std::vector<unsigned char> bits;
  };
  std::unordered_map<WCHAR, std::shared_ptr<const Image>> images;
  std::size_t imageBytes = 0;

  ~Font() {
    if (face) FT_Done_Face(face);
  }
};

struct GlyphCanvas {
  Font* font = nullptr;
  int width = 0, height = 0, stride = 0;
  std::unique_ptr<std::uint8_t[]> pixels;
};

namespace {

constexpr FT_Int32 kMetricsLoad = FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
constexpr FT_Int32 kDrawingLoad = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
// Caps on what one font keeps of its rendered glyphs, and on the glyph box
// rendered whole (larger ones are rendered only where they meet the canvas).
constexpr std::size_t kMaxCachedImageBytes = 2u << 20;
constexpr std::int64_t kMaxWholeBoxPixels = std::int64_t{1} << 24;

// The 0.25 shear of synthetic italic: x' = x + y / 4.
constexpr FT_Matrix kItalicShear = {0x10000, 0x4000, 0, 0x10000};

// Loads a glyph's outline with `flags` (again without hinting when the
// hinted load fails), emboldens it for synthetic bold and returns its
// metrics as GDI sees them (the advance still without the pixel synthetic
// bold adds).
bool LoadOutline(Font& font, WCHAR code, FT_Int32 flags, FT_Glyph_Metrics* metrics) {
  const FT_UInt index = FT_Get_Char_Index(font.face, code);
  if (FT_Load_Glyph(font.face, index, flags) != 0 && FT_Load_Glyph(font.face, index, flags | FT_LOAD_NO_HINTING) != 0)
    return false;
  FT_GlyphSlot slot = font.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  *metrics = slot->metrics;
  if (font.fakeBold) {
    FT_Outline_Embolden(&slot->outline, font.emboldenStrength);
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    metrics->width = box.xMax - box.xMin;
    metrics->height = box.yMax - box.yMin;
    metrics->horiBearingX = box.xMin;
    metrics->horiBearingY = box.yMax;
  }
  return true;
}

// The whole-pixel box around a glyph's metrics box, through `matrix` when
// there is one.
PixelBox BoxOf(const FT_Glyph_Metrics& m, const FT_Matrix* matrix) {
  FT_Pos left = m.horiBearingX, right = m.horiBearingX + m.width;
  FT_Pos top = m.horiBearingY, bottom = m.horiBearingY - m.height;
  if (matrix) {
    bool first = true;
    for (FT_Pos x : {m.horiBearingX, m.horiBearingX + m.width})
      for (FT_Pos y : {m.horiBearingY - m.height, m.horiBearingY}) {
        FT_Vector v{x, y};
        FT_Vector_Transform(&v, matrix);
        if (first) {
          left = right = v.x;
          bottom = top = v.y;
          first = false;
        } else {
          left = std::min(left, v.x), right = std::max(right, v.x);
          bottom = std::min(bottom, v.y), top = std::max(top, v.y);
        }
      }
  }
  return {left & -64, (right + 63) & -64, bottom & -64, (top + 63) & -64};
}

Font::CharMetrics MeasureChar(Font& font, WCHAR code) {
  auto it = font.charMetrics.find(code);
  if (it != font.charMetrics.end()) return it->second;
  Font::CharMetrics c;
  FT_Glyph_Metrics m;
  if (LoadOutline(font, code, kMetricsLoad, &m)) {
    c.ok = true;
    if (font.transformed) {
      const PixelBox box = BoxOf(m, &font.widthScale);
      c.advance = static_cast<int>((FT_MulFix(m.horiAdvance, font.widthScale.xx) + 63) >> 6) + font.fakeBold;
      c.abc.abcA = static_cast<int>(box.left >> 6);
      c.abc.abcB = static_cast<UINT>(std::max<FT_Pos>(1, (box.right - box.left) >> 6));
    } else {
      c.advance = static_cast<int>((m.horiAdvance + 63) >> 6) + font.fakeBold;
      c.abc.abcA = static_cast<int>((m.horiBearingX & -64) >> 6);
      c.abc.abcB = static_cast<UINT>(std::max<FT_Pos>(1, (m.width + 63) >> 6));
    }
    c.abc.abcC = c.advance - c.abc.abcA - static_cast<int>(c.abc.abcB);
  }
  if (font.charMetrics.size() < 4096) font.charMetrics.emplace(code, c);
  return c;
}

// Renders the part of the glyph box `box` (rows counted down from its top)
// given by columns [c0, c1) and rows [r0, r1) into a mono image.
bool RenderBox(Font& font, const PixelBox& box, long c0, long c1, long r0, long r1, Font::Image* image) {
  image->width = static_cast<int>(c1 - c0);
  image->rows = static_cast<int>(r1 - r0);
  image->pitch = ((image->width + 31) >> 5) << 2;
  image->left = (box.left >> 6) + c0;
  image->top = (box.top >> 6) - r0;
  image->bits.assign(static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(image->rows), 0);
  FT_Outline* outline = &font.face->glyph->outline;
  if (font.transformed) FT_Outline_Transform(outline, &font.drawingTransform);
  FT_Outline_Translate(outline, -(box.left + c0 * 64), -(box.top - r1 * 64));
  FT_Bitmap bitmap;
  std::memset(&bitmap, 0, sizeof bitmap);
  bitmap.rows = static_cast<unsigned>(image->rows);
  bitmap.width = static_cast<unsigned>(image->width);
  bitmap.pitch = image->pitch;
  bitmap.buffer = image->bits.data();
  bitmap.num_grays = 2;
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  image->ok = FT_Outline_Get_Bitmap(font.library.get(), outline, &bitmap) == 0;
  return image->ok;
}

// Draws a mono image with its pen at (x, baseline), clipped to the canvas.
void Blit(const Font::Image& image, GlyphCanvas& canvas, std::int64_t x, std::int64_t baseline) {
  const std::int64_t left = x + image.left;
  const std::int64_t top = baseline - image.top;
  const std::int64_t c0 = std::max<std::int64_t>(0, -left);
  const std::int64_t c1 = std::min<std::int64_t>(image.width, canvas.width - left);
  const std::int64_t r0 = std::max<std::int64_t>(0, -top);
  const std::int64_t r1 = std::min<std::int64_t>(image.rows, canvas.height - top);
  for (std::int64_t r = r0; r < r1; ++r) {
    const unsigned char* bits = image.bits.data() + r * image.pitch;
    std::uint8_t* row = canvas.pixels.get() + (top + r) * canvas.stride + left;
    // Bits most significant first; empty bytes are skipped and full ones
    // written at once.
    for (std::int64_t c = c0; c < c1;) {
      const unsigned byte = bits[c >> 3];
      if ((c & 7) == 0 && c + 8 <= c1 && (byte == 0 || byte == 0xFF)) {
        if (byte) std::memset(row + c, 0, 8);
        c += 8;
        continue;
      }
      if (byte & (0x80u >> (c & 7))) row[c] = 0;
      ++c;
    }
  }
}

// Fills the text metrics GDI reports for a TrueType face at `ppem`.
void ComputeMetrics(Font& font, const font_detail::FaceValues& v, const font_detail::VdmxEntry* vdmx,
                    const LOGFONTW& request, const TT_OS2& os2) {
  const FT_Long scale = FT_MulDiv(font.ppem, 1 << 16, v.unitsPerEm);
  auto S = [scale](FT_Long units) { return static_cast<LONG>(FT_MulFix(units, scale)); };
  TEXTMETRICA& tm = font.metrics;
  std::memset(&tm, 0, sizeof tm);
  if (vdmx) {
    tm.tmAscent = vdmx->yMax;
    tm.tmDescent = -vdmx->yMin;
    tm.tmInternalLeading = tm.tmAscent + tm.tmDescent - font.ppem;
  } else {
    tm.tmAscent = S(v.winAscent);
    tm.tmDescent = S(v.winDescent);
    tm.tmInternalLeading = S(v.winAscent + v.winDescent - v.unitsPerEm);
  }
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmExternalLeading =
      std::max<LONG>(0, S(v.lineGap - ((v.winAscent + v.winDescent) - (v.hheaAscender - v.hheaDescender))));
  tm.tmAveCharWidth = std::max<LONG>(1, S(v.avgCharWidth));
  tm.tmMaxCharWidth = S(v.xMax - v.xMin);
  tm.tmWeight = font.fakeBold ? 700 : os2.usWeightClass;
  // lfWidth asks for an average width: the widths scale by its ratio to the
  // font's own, unless that is out of all proportion to the height.
  const std::int64_t aveWidth = std::abs(std::int64_t{request.lfWidth});
  if (aveWidth != 0 && tm.tmHeight > 0 && (aveWidth + tm.tmHeight - 1) / tm.tmHeight <= 100) {
    const double ratio = static_cast<double>(aveWidth) / tm.tmAveCharWidth;
    // Rounded half up; kept within 32 bits for fonts with absurd proportions.
    auto round = [](double x) {
      return static_cast<LONG>(std::clamp(std::floor(x + 0.5), -2147483647.0, 2147483647.0));
    };
    tm.tmAveCharWidth = round(tm.tmAveCharWidth * ratio);
    tm.tmMaxCharWidth = round(tm.tmMaxCharWidth * ratio);
    if (ratio != 1.0) {
      font.transformed = true;
      font.widthScale.xx = static_cast<FT_Fixed>(std::min(ratio * 65536.0, 2147483647.0));  // truncated, as GDI does
    }
  }
  if (font.fakeBold) ++tm.tmAveCharWidth, ++tm.tmMaxCharWidth;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  // The narrow character range of GDI's ANSI metrics.
  const unsigned defaultChar = os2.version >= 2 && os2.usDefaultChar ? os2.usDefaultChar : 0x1F;
  const unsigned breakChar = os2.version >= 2 && os2.usBreakChar ? os2.usBreakChar : 0x20;
  tm.tmFirstChar = static_cast<BYTE>(defaultChar - 1);
  tm.tmLastChar = static_cast<BYTE>(std::min<unsigned>(os2.usLastCharIndex, 0xFF));
  tm.tmDefaultChar = static_cast<BYTE>(defaultChar);
  tm.tmBreakChar = static_cast<BYTE>(breakChar);
  tm.tmItalic = request.lfItalic || (font.face->style_flags & FT_STYLE_FLAG_ITALIC) ? 255 : 0;
  tm.tmUnderlined = request.lfUnderline ? 255 : 0;
  tm.tmStruckOut = request.lfStrikeOut ? 255 : 0;
  // Pitch and family: bit 0 set means variable pitch; vector and TrueType
  // bits; the family from the PANOSE classification.
  const bool fixedPitch = FT_IS_FIXED_WIDTH(font.face);
  BYTE pf = static_cast<BYTE>((fixedPitch ? 0 : 1) | 2 | 4);
  switch (os2.panose[0]) {
    case 3:  // script
      pf |= 0x40;
      break;
    case 4:  // decorative
    case 5:  // pictorial
      pf |= 0x50;
      break;
    case 0:  // any
    case 1:  // no fit
    case 2:  // text and display
      if (fixedPitch) {
        pf |= 0x30;
      } else if (os2.panose[1] >= 11 && os2.panose[1] <= 13) {  // sans-serif styles
        pf |= 0x20;
      } else if (os2.panose[1] >= 2) {
        pf |= 0x10;
      }
      break;
    default:
      break;
  }
  tm.tmPitchAndFamily = pf;
  tm.tmCharSet = request.lfCharSet == 1 ? 0 : request.lfCharSet;  // DEFAULT_CHARSET resolves to ANSI
}

// Opens one candidate face and sets the font up for the request; false when
// the face is unusable (not a scalable TrueType/OpenType face, no OS/2 or
// hhea table, or FreeType refuses it).
bool SetUpFace(Font& font, const std::string& path, int index, const LOGFONTW& request,
               const std::string* requiredFamily) {
  if (!font.library) font.library = NewLibrary();
  if (!font.library) return false;
  if (font.face) {
    FT_Done_Face(font.face);
    font.face = nullptr;
  }
  // FreeType maps the file and reads it as glyphs are loaded.
  if (FT_New_Face(font.library.get(), path.c_str(), index, &font.face) != 0) {
    font.face = nullptr;
    return false;
  }
  FT_Face face = font.face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face) || !os2 || os2->version == 0xFFFF || !hhea || !head ||
      face->units_per_EM == 0)
    return false;
  if (requiredFamily) {
    bool same = false;
    for (const std::string& name : WindowsFamilyNames(face)) same = same || SameNameIgnoringCase(name, *requiredFamily);
    if (!same) return false;
  }

  font_detail::FaceValues v;
  v.unitsPerEm = face->units_per_EM;
  v.hheaAscender = hhea->Ascender;
  v.hheaDescender = hhea->Descender;
  v.lineGap = hhea->Line_Gap;
  const int winDescent = std::abs(static_cast<int>(static_cast<FT_Short>(os2->usWinDescent)));
  if (os2->usWinAscent + winDescent == 0) {
    v.winAscent = hhea->Ascender;
    v.winDescent = -hhea->Descender;
  } else {
    v.winAscent = os2->usWinAscent;
    v.winDescent = winDescent;
  }
  v.avgCharWidth = os2->xAvgCharWidth;
  v.xMin = head->xMin;
  v.xMax = head->xMax;

  font_detail::VdmxEntry vdmx;
  bool haveVdmx = false;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, nullptr, &length) == 0 && length > 0 && length < (1u << 20)) {
    std::vector<std::uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, table.data(), &length) == 0)
      haveVdmx = font_detail::LookUpVdmx(table.data(), table.size(), request.lfHeight, &vdmx);
  }
  font.ppem = haveVdmx ? vdmx.ppem : font_detail::PpemForHeight(v, request.lfHeight);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.ppem)) != 0) return false;

  font.fakeBold = request.lfWeight > 550 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  font.fakeItalic = request.lfItalic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  font.emboldenStrength = MulDiv(font.ppem, 1 << 6, 24);
  font.transformed = font.fakeItalic;
  font.widthScale = {0x10000, 0, 0, 0x10000};
  ComputeMetrics(font, v, haveVdmx ? &vdmx : nullptr, request, *os2);
  // Drawing shears after scaling.
  font.drawingTransform = font.widthScale;
  if (font.fakeItalic) FT_Matrix_Multiply(&kItalicShear, &font.drawingTransform);
  return true;
}

// The face chosen for a request, remembered so that fontconfig is asked once
// per request.
struct ChosenFace {
  std::string path;
  int index = 0;
};
std::mutex g_choicesMutex;
std::map<std::string, ChosenFace>& Choices() {
  static auto* choices = new std::map<std::string, ChosenFace>();
  return *choices;
}

// Closed fonts wait here, most recent first, for a request with the same
// LOGFONTW: the text methods open the same font for every call, and a reused
// font keeps what it has measured and rendered.
constexpr std::size_t kPooledFonts = 8;
std::mutex g_poolMutex;
std::list<std::unique_ptr<Font>>& Pool() {
  static auto* pool = new std::list<std::unique_ptr<Font>>();
  return *pool;
}

// The request's bytes, the face name's unused tail cleared.
std::string RequestKey(const LOGFONTW& request) {
  LOGFONTW copy = request;
  bool ended = false;
  for (WCHAR& c : copy.lfFaceName) {
    ended = ended || c == 0;
    if (ended) c = 0;
  }
  return std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
}

std::unique_ptr<Font> FromPool(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  for (auto it = Pool().begin(); it != Pool().end(); ++it)
    if ((*it)->requestKey == key) {
      std::unique_ptr<Font> font = std::move(*it);
      Pool().erase(it);
      return font;
    }
  return nullptr;
}

}  // namespace

Font* OpenFont(const LOGFONTW& request) {
  try {
    std::string requestKey = RequestKey(request);
    if (std::unique_ptr<Font> pooled = FromPool(requestKey)) return pooled.release();
    font_detail::FaceRequest want;
    if (!FaceNameUtf8(request, &want.family)) return nullptr;
    want.bold = request.lfWeight > 550;
    want.italic = request.lfItalic != 0;
    want.pitchAndFamily = want.family.empty() ? request.lfPitchAndFamily : 0;
    const std::string key = want.family + '\n' + (want.bold ? 'b' : '-') + (want.italic ? 'i' : '-') +
                            static_cast<char>('0' + (want.pitchAndFamily >> 4)) +
                            static_cast<char>('0' + (want.pitchAndFamily & 3));

    auto font = std::make_unique<Font>();
    font->requestKey = std::move(requestKey);
    {
      std::unique_lock<std::mutex> lock(g_choicesMutex);
      auto it = Choices().find(key);
      if (it != Choices().end()) {
        const ChosenFace chosen = it->second;
        lock.unlock();
        if (SetUpFace(*font, chosen.path, chosen.index, request, nullptr)) return font.release();
      }
    }
    // GDI looks the face name up among the fonts' own family names (the best
    // face of that family for the weight and slant), then among their full
    // names (that face itself); otherwise fontconfig's substitute serves (an
    // alias or its fallback).
    const std::vector<font_detail::FaceCandidate> candidates = font_detail::FaceCandidates(want, 64);
    std::vector<font_detail::FaceCandidate> fullNames;
    const font_detail::FaceCandidate* chosen = nullptr;
    for (const auto& c : candidates)
      if (c.familyListed && SetUpFace(*font, c.path, c.index, request, &want.family)) {
        chosen = &c;
        break;
      }
    if (!chosen) {
      fullNames = font_detail::FullNameCandidates(want.family, 8);
      for (const auto& c : fullNames)
        if (SetUpFace(*font, c.path, c.index, request, nullptr)) {
          chosen = &c;
          break;
        }
    }
    if (!chosen)
      for (const auto& c : candidates)
        if (SetUpFace(*font, c.path, c.index, request, nullptr)) {
          chosen = &c;
          break;
        }
    if (!chosen) return nullptr;
    std::lock_guard<std::mutex> lock(g_choicesMutex);
    if (Choices().size() >= 256) Choices().clear();
    Choices()[key] = {chosen->path, chosen->index};
    return font.release();
  } catch (...) {
    return nullptr;
  }
}

void CloseFont(Font* font) {
  if (!font) return;
  std::unique_ptr<Font> owned(font);
  try {
    std::lock_guard<std::mutex> lock(g_poolMutex);
    Pool().push_front(std::move(owned));
    if (Pool().size() > kPooledFonts) {
      owned = std::move(Pool().back());  // deleted outside the lock
      Pool().pop_back();
    }
  } catch (...) {
  }
}

bool GetFontMetrics(Font* font, TEXTMETRICA* metrics) {
  if (!font || !metrics) return false;
  *metrics = font->metrics;  // fixed when the font was opened
  return true;
}

bool GetCharExtent(Font* font, WCHAR code, SIZE* extent) {
  if (!font || !extent) return false;
  try {
    std::lock_guard<std::mutex> lock(font->mutex);
    const Font::CharMetrics c = MeasureChar(*font, code);
    if (!c.ok) return false;
    extent->cx = c.advance;
    extent->cy = font->metrics.tmHeight;
    return true;
  } catch (...) {
    return false;
  }
}

bool GetCharAbcWidths(Font* font, WCHAR code, ABC* abc) {
  if (!font || !abc) return false;
  try {
    std::lock_guard<std::mutex> lock(font->mutex);
    const Font::CharMetrics c = MeasureChar(*font, code);
    if (!c.ok) return false;
    *abc = c.abc;
    return true;
  } catch (...) {
    return false;
  }
}

GlyphCanvas* CreateGlyphCanvas(Font* font, int width, int height) {
  if (!font || width <= 0 || height <= 0) return nullptr;
  const std::int64_t stride = RowBytes(width, 8);
  const std::int64_t bytes = stride * height;
  if (bytes > 0x7FFFFFFF) return nullptr;  // as large as a DIB section may be
  auto* canvas = new (std::nothrow) GlyphCanvas;
  if (!canvas) return nullptr;
  canvas->pixels.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
  if (!canvas->pixels) {
    delete canvas;
    return nullptr;
  }
  canvas->font = font;
  canvas->width = width;
  canvas->height = height;
  canvas->stride = static_cast<int>(stride);
  return canvas;
}

void DestroyGlyphCanvas(GlyphCanvas* canvas) {
  delete canvas;
}

std::uint8_t* CanvasPixels(GlyphCanvas* canvas) {
  return canvas ? canvas->pixels.get() : nullptr;
}

int CanvasStride(const GlyphCanvas* canvas) {
  return canvas ? canvas->stride : 0;
}

bool DrawCharOnCanvas(GlyphCanvas* canvas, WCHAR code, int x, int baselineY) {
  if (!canvas || !canvas->font) return false;
  Font& font = *canvas->font;
  try {
    std::lock_guard<std::mutex> lock(font.mutex);
    auto it = font.images.find(code);
    if (it != font.images.end()) {
      if (!it->second->ok) return false;
      Blit(*it->second, *canvas, x, baselineY);
      return true;
    }
    FT_Glyph_Metrics m;
    auto image = std::make_shared<Font::Image>();
    if (LoadOutline(font, code, kDrawingLoad, &m)) {
      // GDI's glyph box: whole pixels around the metrics, its top no higher
      // than the ascent and its bottom no lower than the descent.
      PixelBox box = BoxOf(m, font.transformed ? &font.drawingTransform : nullptr);
      box.top = std::min<FT_Pos>(box.top, FT_Pos{font.metrics.tmAscent} * 64);
      box.bottom = std::max<FT_Pos>(box.bottom, -FT_Pos{font.metrics.tmDescent} * 64);
      const long width = static_cast<long>((box.right - box.left) >> 6);
      const long rows = static_cast<long>((box.top - box.bottom) >> 6);
      if (width <= 0 || rows <= 0) {
        image->ok = true;  // nothing to draw
      } else if (std::int64_t{width} * rows <= kMaxWholeBoxPixels) {
        RenderBox(font, box, 0, width, 0, rows, image.get());
      } else {
        // A huge glyph: render only where it meets the canvas.
        const std::int64_t left = std::int64_t{x} + (box.left >> 6);
        const std::int64_t top = std::int64_t{baselineY} - (box.top >> 6);
        const long c0 = static_cast<long>(std::clamp<std::int64_t>(-left, 0, width));
        const long c1 = static_cast<long>(std::clamp<std::int64_t>(canvas->width - left, c0, width));
        const long r0 = static_cast<long>(std::clamp<std::int64_t>(-top, 0, rows));
        const long r1 = static_cast<long>(std::clamp<std::int64_t>(canvas->height - top, r0, rows));
        if (c1 > c0 && r1 > r0 && !RenderBox(font, box, c0, c1, r0, r1, image.get())) return false;
        Blit(*image, *canvas, x, baselineY);
        return true;
      }
    }
    if (image->ok) Blit(*image, *canvas, x, baselineY);
    if (font.imageBytes + image->bits.size() <= kMaxCachedImageBytes) {
      font.imageBytes += image->bits.size();
      font.images.emplace(code, image);
    }
    return image->ok;
  } catch (...) {
    return false;
  }
}

}  // namespace iu::platform
