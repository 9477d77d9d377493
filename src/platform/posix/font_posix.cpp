// Fonts on Linux: fontconfig picks the file, FreeType measures and draws, and
// every number goes through the rules GDI applies to TrueType fonts
// (font_rules_posix.cpp), so that metrics, extents, ABC widths and bi-level
// ink are those of GDI for the same font file.
//
// Each Font owns its FreeType library, its face and the fallback faces it has
// opened, and a lock over them, so that fonts are independent of one another
// and one font may be shared by threads.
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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "dib/layout.h"
#include "platform/font.h"
#include "platform/posix/font_face_posix_p.h"

namespace iu::platform {

using font_detail::CharMetrics;
using font_detail::Face;
using font_detail::GlyphImage;
using font_detail::LibraryPtr;
using font_detail::MulDiv;

namespace {

// ---- FreeType objects ----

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
bool LoadOutline(Face& face, FT_UInt index, FT_Int32 flags, FT_Glyph_Metrics* metrics) {
  if (FT_Load_Glyph(face.face, index, flags) != 0 && FT_Load_Glyph(face.face, index, flags | FT_LOAD_NO_HINTING) != 0)
    return false;
  FT_GlyphSlot slot = face.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  *metrics = slot->metrics;
  if (face.fakeBold) {
    FT_Outline_Embolden(&slot->outline, face.emboldenStrength);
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

CharMetrics MeasureChar(Face& face, char32_t code) {
  auto it = face.charMetrics.find(code);
  if (it != face.charMetrics.end()) return it->second;
  CharMetrics c;
  FT_Glyph_Metrics m;
  if (LoadOutline(face, FT_Get_Char_Index(face.face, code), kMetricsLoad, &m)) {
    c.ok = true;
    if (face.transformed) {
      const PixelBox box = BoxOf(m, &face.widthScale);
      c.advance = static_cast<int>((FT_MulFix(m.horiAdvance, face.widthScale.xx) + 63) >> 6) + face.fakeBold;
      c.abc.abcA = static_cast<int>(box.left >> 6);
      c.abc.abcB = static_cast<UINT>(std::max<FT_Pos>(1, (box.right - box.left) >> 6));
    } else {
      c.advance = static_cast<int>((m.horiAdvance + 63) >> 6) + face.fakeBold;
      c.abc.abcA = static_cast<int>((m.horiBearingX & -64) >> 6);
      c.abc.abcB = static_cast<UINT>(std::max<FT_Pos>(1, (m.width + 63) >> 6));
    }
    c.abc.abcC = c.advance - c.abc.abcA - static_cast<int>(c.abc.abcB);
  }
  if (face.charMetrics.size() < 4096) face.charMetrics.emplace(code, c);
  return c;
}

// Renders the part of the glyph box `box` (rows counted down from its top)
// given by columns [c0, c1) and rows [r0, r1) into a mono image.
bool RenderBox(FT_Library library, Face& face, const PixelBox& box, long c0, long c1, long r0, long r1,
               GlyphImage* image) {
  image->width = static_cast<int>(c1 - c0);
  image->rows = static_cast<int>(r1 - r0);
  image->pitch = ((image->width + 31) >> 5) << 2;
  image->left = (box.left >> 6) + c0;
  image->top = (box.top >> 6) - r0;
  image->bits.assign(static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(image->rows), 0);
  FT_Outline* outline = &face.face->glyph->outline;
  if (face.transformed) FT_Outline_Transform(outline, &face.drawingTransform);
  FT_Outline_Translate(outline, -(box.left + c0 * 64), -(box.top - r1 * 64));
  FT_Bitmap bitmap;
  std::memset(&bitmap, 0, sizeof bitmap);
  bitmap.rows = static_cast<unsigned>(image->rows);
  bitmap.width = static_cast<unsigned>(image->width);
  bitmap.pitch = image->pitch;
  bitmap.buffer = image->bits.data();
  bitmap.num_grays = 2;
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  image->ok = FT_Outline_Get_Bitmap(library, outline, &bitmap) == 0;
  return image->ok;
}

// Draws a mono image with its pen at (x, baseline), clipped to the canvas.
void Blit(const GlyphImage& image, GlyphCanvas& canvas, std::int64_t x, std::int64_t baseline) {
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

// Draws one character of `face` on the canvas, rendering it first unless it
// is cached.
bool DrawChar(FT_Library library, Face& face, char32_t code, GlyphCanvas& canvas, int x, int baselineY) {
  auto it = face.images.find(code);
  if (it != face.images.end()) {
    if (!it->second->ok) return false;
    Blit(*it->second, canvas, x, baselineY);
    return true;
  }
  FT_Glyph_Metrics m;
  auto image = std::make_shared<GlyphImage>();
  if (LoadOutline(face, FT_Get_Char_Index(face.face, code), kDrawingLoad, &m)) {
    // GDI's glyph box: whole pixels around the metrics, its top no higher
    // than the ascent and its bottom no lower than the descent.
    PixelBox box = BoxOf(m, face.transformed ? &face.drawingTransform : nullptr);
    box.top = std::min<FT_Pos>(box.top, FT_Pos{face.metrics.tmAscent} * 64);
    box.bottom = std::max<FT_Pos>(box.bottom, -FT_Pos{face.metrics.tmDescent} * 64);
    const long width = static_cast<long>((box.right - box.left) >> 6);
    const long rows = static_cast<long>((box.top - box.bottom) >> 6);
    if (width <= 0 || rows <= 0) {
      image->ok = true;  // nothing to draw
    } else if (std::int64_t{width} * rows <= kMaxWholeBoxPixels) {
      RenderBox(library, face, box, 0, width, 0, rows, image.get());
    } else {
      // A huge glyph: render only where it meets the canvas.
      const std::int64_t left = std::int64_t{x} + (box.left >> 6);
      const std::int64_t top = std::int64_t{baselineY} - (box.top >> 6);
      const long c0 = static_cast<long>(std::clamp<std::int64_t>(-left, 0, width));
      const long c1 = static_cast<long>(std::clamp<std::int64_t>(canvas.width - left, c0, width));
      const long r0 = static_cast<long>(std::clamp<std::int64_t>(-top, 0, rows));
      const long r1 = static_cast<long>(std::clamp<std::int64_t>(canvas.height - top, r0, rows));
      if (c1 > c0 && r1 > r0 && !RenderBox(library, face, box, c0, c1, r0, r1, image.get())) return false;
      Blit(*image, canvas, x, baselineY);
      return true;
    }
  }
  if (image->ok) Blit(*image, canvas, x, baselineY);
  if (face.imageBytes + image->bits.size() <= kMaxCachedImageBytes) {
    face.imageBytes += image->bits.size();
    face.images.emplace(code, image);
  }
  return image->ok;
}

// The numbers GDI's rules take from a face's tables (OS/2, hhea, head).
font_detail::FaceValues ValuesOf(FT_Face face, const TT_OS2& os2, const TT_HoriHeader& hhea, const TT_Header& head) {
  font_detail::FaceValues v;
  v.unitsPerEm = face->units_per_EM;
  v.hheaAscender = hhea.Ascender;
  v.hheaDescender = hhea.Descender;
  v.lineGap = hhea.Line_Gap;
  const int winDescent = std::abs(static_cast<int>(static_cast<FT_Short>(os2.usWinDescent)));
  if (os2.usWinAscent + winDescent == 0) {
    v.winAscent = hhea.Ascender;
    v.winDescent = -hhea.Descender;
  } else {
    v.winAscent = os2.usWinAscent;
    v.winDescent = winDescent;
  }
  v.avgCharWidth = os2.xAvgCharWidth;
  v.xMin = head.xMin;
  v.xMax = head.xMax;
  v.weightClass = os2.usWeightClass;
  v.os2Version = os2.version;
  v.defaultChar = os2.usDefaultChar;
  v.breakChar = os2.usBreakChar;
  v.lastCharIndex = os2.usLastCharIndex;
  v.panoseFamily = os2.panose[0];
  v.panoseSerif = os2.panose[1];
  v.fixedPitch = FT_IS_FIXED_WIDTH(face);
  v.italicStyle = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  return v;
}

// The face's VDMX entry for the height, when it has a table that answers.
bool VdmxFor(FT_Face face, int height, font_detail::VdmxEntry* entry) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, nullptr, &length) != 0 || length == 0 || length >= (1u << 20))
    return false;
  std::vector<std::uint8_t> table(length);
  return FT_Load_Sfnt_Table(face, TTAG_VDMX, 0, table.data(), &length) == 0 &&
         font_detail::LookUpVdmx(table.data(), table.size(), height, entry);
}

// Opens one candidate face and sets it up for the request; false when the
// face is unusable (not a scalable TrueType/OpenType face, no OS/2 or hhea
// table, FreeType refuses it, or its family is not `requiredFamily`).
bool SetUpFace(FT_Library library, Face& face, const font_detail::FaceCandidate& candidate, const LOGFONTW& request,
               const std::string* requiredFamily) {
  if (face.face) {
    FT_Done_Face(face.face);
    face.face = nullptr;
  }
  // FreeType maps the file and reads it as glyphs are loaded.
  if (FT_New_Face(library, candidate.path.c_str(), candidate.index, &face.face) != 0) {
    face.face = nullptr;
    return false;
  }
  FT_Face ft = face.face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HEAD));
  if (!FT_IS_SFNT(ft) || !FT_IS_SCALABLE(ft) || !os2 || os2->version == 0xFFFF || !hhea || !head ||
      ft->units_per_EM == 0)
    return false;
  if (requiredFamily) {
    bool same = false;
    for (const std::string& name : WindowsFamilyNames(ft)) same = same || SameNameIgnoringCase(name, *requiredFamily);
    if (!same) return false;
  }

  const font_detail::FaceValues v = ValuesOf(ft, *os2, *hhea, *head);
  font_detail::VdmxEntry vdmx;
  const bool haveVdmx = VdmxFor(ft, request.lfHeight, &vdmx);
  face.ppem = haveVdmx ? vdmx.ppem : font_detail::PpemForHeight(v, request.lfHeight);
  if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(face.ppem)) != 0) return false;

  face.fakeBold = request.lfWeight > font_detail::kBoldWeightAbove && !(ft->style_flags & FT_STYLE_FLAG_BOLD);
  face.fakeItalic = request.lfItalic && !(ft->style_flags & FT_STYLE_FLAG_ITALIC);
  face.emboldenStrength = MulDiv(face.ppem, 1 << 6, font_detail::kEmboldenDivisor);
  const font_detail::FaceMetrics metrics =
      font_detail::ComputeFaceMetrics(v, haveVdmx ? &vdmx : nullptr, face.ppem, face.fakeBold, request);
  face.metrics = metrics.tm;
  face.widthScale = {static_cast<FT_Fixed>(metrics.widthScale), 0, 0, 0x10000};
  face.transformed = face.fakeItalic || metrics.widthScale != 0x10000;
  // Drawing shears after scaling.
  face.drawingTransform = face.widthScale;
  if (face.fakeItalic) FT_Matrix_Multiply(&kItalicShear, &face.drawingTransform);
  return true;
}

// ---- Choosing the face for a request ----

// GDI looks the face name up among the fonts' own family names (the best
// face of that family for the weight and slant), then among their full names
// (that face itself); otherwise fontconfig's substitute serves (an alias or
// its fallback). Each step tries its candidates in order and keeps the first
// that sets up.
const font_detail::FaceCandidate* FirstThatSetsUp(Font& font, const std::vector<font_detail::FaceCandidate>& candidates,
                                                  const LOGFONTW& request, const std::string* requiredFamily,
                                                  bool listedOnly) {
  for (const auto& c : candidates)
    if ((!listedOnly || c.familyListed) && SetUpFace(font.library.get(), font.primary, c, request, requiredFamily))
      return &c;
  return nullptr;
}

bool ChooseFace(Font& font, const font_detail::FaceRequest& want, const LOGFONTW& request,
                font_detail::FaceCandidate* chosen) {
  const std::vector<font_detail::FaceCandidate> candidates = font_detail::FaceCandidates(want, 64);
  const font_detail::FaceCandidate* c = FirstThatSetsUp(font, candidates, request, &want.family, true);
  if (!c) {
    const std::vector<font_detail::FaceCandidate> fullNames = font_detail::FullNameCandidates(want.family, 8);
    if (const font_detail::FaceCandidate* byName = FirstThatSetsUp(font, fullNames, request, nullptr, false)) {
      *chosen = *byName;
      return true;
    }
    c = FirstThatSetsUp(font, candidates, request, nullptr, false);
  }
  if (!c) return false;
  *chosen = *c;
  return true;
}

// ---- Fallback ----

// Characters that never come from another face: controls and surrogates
// draw the font's own default glyph, as they do without fallback.
constexpr bool MayFallBack(char32_t code) {
  return code >= 0x20 && !(code >= 0x7F && code < 0xA0) && !(code >= 0xD800 && code <= 0xDFFF);
}

// The opened fallback face for a file, opening it on first use (null when it
// does not set up for the request).
Face* OpenedFallback(Font& font, const font_detail::FaceCandidate& file) {
  for (Font::OpenedFallback& f : font.fallbacks)
    if (f.file.path == file.path && f.file.index == file.index) return f.face.get();
  auto face = std::make_unique<Face>();
  if (!SetUpFace(font.library.get(), *face, file, font.request, nullptr)) face.reset();
  font.fallbacks.push_back({file, std::move(face)});
  return font.fallbacks.back().face.get();
}

// The best face after the primary that has `code`, in fontconfig's fallback
// order for the request; null when no installed face has it.
Face* FallbackFaceFor(Font& font, char32_t code) {
  if (!font.fallbackList) font.fallbackList = font_detail::RememberedFallbacks(font.faceKey, font.want);
  font_detail::FaceCandidate file;
  for (std::size_t from = 0, at = 0; font_detail::NextCoveringFace(*font.fallbackList, code, from, &file, &at);
       from = at + 1) {
    if (file.path == font.primaryFile.path && file.index == font.primaryFile.index) continue;
    Face* face = OpenedFallback(font, file);
    if (face && FT_Get_Char_Index(face->face, code) != 0) return face;
  }
  return nullptr;
}

// The face a character comes from: the primary face when it has the
// character, else the fallback that has it, else the primary face (its
// default glyph). Remembered per font.
Face& FaceFor(Font& font, char32_t code) {
  constexpr std::size_t kRememberedCharacters = 4096;
  auto it = font.faceOf.find(code);
  if (it != font.faceOf.end()) return *it->second;
  Face* face = &font.primary;
  if (MayFallBack(code) && FT_Get_Char_Index(font.primary.face, code) == 0)
    if (Face* fallback = FallbackFaceFor(font, code)) face = fallback;
  if (font.faceOf.size() < kRememberedCharacters) font.faceOf.emplace(code, face);
  return *face;
}

// The face request a LOGFONTW makes, and the key its choice is kept under.
bool FaceRequestOf(const LOGFONTW& request, font_detail::FaceRequest* want, std::string* key) {
  if (!FaceNameUtf8(request, &want->family)) return false;
  want->bold = request.lfWeight > font_detail::kBoldWeightAbove;
  want->italic = request.lfItalic != 0;
  want->pitchAndFamily = want->family.empty() ? request.lfPitchAndFamily : 0;
  *key = want->family + '\n' + (want->bold ? 'b' : '-') + (want->italic ? 'i' : '-') +
         static_cast<char>('0' + (want->pitchAndFamily >> 4)) + static_cast<char>('0' + (want->pitchAndFamily & 3));
  return true;
}

}  // namespace

Font* OpenFont(const LOGFONTW& request) {
  try {
    std::string requestKey = font_detail::RequestKey(request);
    if (std::unique_ptr<Font> pooled = font_detail::TakePooledFont(requestKey)) return pooled.release();
    font_detail::FaceRequest want;
    std::string faceKey;
    if (!FaceRequestOf(request, &want, &faceKey)) return nullptr;
    auto font = std::make_unique<Font>();
    font->requestKey = std::move(requestKey);
    font->request = request;
    font->library = NewLibrary();
    if (!font->library) return nullptr;
    font_detail::FaceCandidate chosen;
    if (!font_detail::RememberedFace(faceKey, &chosen) ||
        !SetUpFace(font->library.get(), font->primary, chosen, request, nullptr)) {
      if (!ChooseFace(*font, want, request, &chosen)) return nullptr;
      font_detail::RememberFace(faceKey, chosen);
    }
    font->primaryFile = std::move(chosen);
    font->want = std::move(want);
    font->faceKey = std::move(faceKey);
    return font.release();
  } catch (...) {
    return nullptr;
  }
}

void CloseFont(Font* font) {
  if (!font) return;
  try {
    font_detail::PoolFont(std::unique_ptr<Font>(font));
  } catch (...) {
  }
}

bool GetFontMetrics(Font* font, TEXTMETRICA* metrics) {
  if (!font || !metrics) return false;
  *metrics = font->primary.metrics;  // fixed when the font was opened
  return true;
}

bool GetCharExtent(Font* font, char32_t code, SIZE* extent) {
  if (!font || !extent) return false;
  try {
    std::lock_guard<std::mutex> lock(font->mutex);
    const CharMetrics c = MeasureChar(FaceFor(*font, code), code);
    if (!c.ok) return false;
    extent->cx = c.advance;
    extent->cy = font->primary.metrics.tmHeight;
    return true;
  } catch (...) {
    return false;
  }
}

bool GetCharAbcWidths(Font* font, char32_t code, ABC* abc) {
  if (!font || !abc) return false;
  try {
    std::lock_guard<std::mutex> lock(font->mutex);
    const CharMetrics c = MeasureChar(FaceFor(*font, code), code);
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
  if (bytes > kMaxSectionBytes) return nullptr;  // as large as a DIB section may be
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

bool DrawCharOnCanvas(GlyphCanvas* canvas, char32_t code, int x, int baselineY) {
  if (!canvas || !canvas->font) return false;
  Font& font = *canvas->font;
  try {
    std::lock_guard<std::mutex> lock(font.mutex);
    return DrawChar(font.library.get(), FaceFor(font, code), code, *canvas, x, baselineY);
  } catch (...) {
    return false;
  }
}

}  // namespace iu::platform
