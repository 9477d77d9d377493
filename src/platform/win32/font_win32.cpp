// Fonts on Windows: GDI. Every font is created non-antialiased, so glyphs come
// out bi-level on every DIB depth without touching the system's smoothing.
//
// GDI's calls take UTF-16 code units: a character beyond the BMP is measured
// and drawn by its glyph index, read from the font's cmap table. A character
// the font lacks comes from the first installed TrueType family (in name
// order) that has it, created from the same LOGFONTW with that face name;
// each font remembers the face of every character it has met.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "dib/bytes.h"
#include "dib/layout.h"
#include "platform/font.h"

namespace iu::platform {

namespace {

// The glyph of each character of a font's Unicode cmap subtable beyond the
// BMP (format 12 groups: first, last, first glyph). Empty when it has none.
struct Cmap32 {
  struct Group {
    std::uint32_t first, last, glyph;
  };
  std::vector<Group> groups;
  bool read = false;
};

// One face of a font: the requested one or a fallback.
struct FaceFont {
  std::wstring name;  // the family it was created with (empty for the requested face)
  HFONT font = nullptr;
  Cmap32 cmap;
  ~FaceFont() {
    if (font) ::DeleteObject(font);
  }
};

}  // namespace

struct Font {
  HFONT font = nullptr;
  HDC dc = nullptr;  // a memory DC with the font selected, for measuring
  HGDIOBJ previous = nullptr;
  std::mutex mutex;  // a DC serves one thread at a time
  LOGFONTW request{};
  Cmap32 cmap;  // of the requested face
  // Fallback faces opened so far, and the face of each character met so far
  // (-1: the requested face).
  std::vector<std::unique_ptr<FaceFont>> fallbacks;
  std::map<char32_t, int> faceOf;
};

struct GlyphCanvas {
  Font* font = nullptr;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  HGDIOBJ previousFont = nullptr;
  std::uint8_t* pixels = nullptr;
  int stride = 0;
  LONG fontHeight = 0;
};

namespace {

bool Selected(HGDIOBJ previous) {
  return previous != nullptr && previous != HGDI_ERROR;
}

// An 8-bit header with a grey colour table: entry i is (i, i, i).
struct GreyBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colors[256];
};

}  // namespace

namespace {

Font* Open(const LOGFONTW& lf) {
  Font* font = new (std::nothrow) Font;
  if (!font) return nullptr;
  font->request = lf;
  font->font = ::CreateFontIndirectW(&lf);
  font->dc = font->font ? ::CreateCompatibleDC(nullptr) : nullptr;
  if (font->dc) font->previous = ::SelectObject(font->dc, font->font);
  if (!Selected(font->previous)) {
    CloseFont(font);
    return nullptr;
  }
  return font;
}

// A face name that is not valid UTF-16 (a lone surrogate) names no font.
bool WellFormedFaceName(const WCHAR* name) {
  for (int i = 0; i < LF_FACESIZE && name[i]; ++i) {
    const unsigned c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      const unsigned next = i + 1 < LF_FACESIZE ? static_cast<unsigned>(name[i + 1]) : 0;
      if (next < 0xDC00 || next > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// ---- Characters beyond the BMP ----

// Reads the format 12 subtable of the font selected in `dc` (Windows full
// repertoire, or Unicode full repertoire), once.
const Cmap32& CmapOf(HDC dc, Cmap32& cmap) {
  if (cmap.read) return cmap;
  cmap.read = true;
  constexpr DWORD kCmapTag = 0x70616D63;  // 'cmap', as GetFontData takes a tag
  const DWORD size = ::GetFontData(dc, kCmapTag, 0, nullptr, 0);
  if (size == GDI_ERROR || size < 4 || size > (64u << 20)) return cmap;
  std::vector<std::uint8_t> table(size);
  if (::GetFontData(dc, kCmapTag, 0, table.data(), size) != size) return cmap;
  const std::uint64_t subtables = LoadBE16(&table[2]);
  if (4 + subtables * 8 > size) return cmap;
  for (std::uint64_t i = 0; i < subtables; ++i) {
    const std::uint8_t* record = &table[4 + i * 8];
    const std::uint32_t platform = LoadBE16(record), encoding = LoadBE16(record + 2);
    const std::uint64_t offset = LoadBE32(record + 4);
    if (!((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6)))) continue;
    if (offset + 16 > size || LoadBE16(&table[offset]) != 12) continue;
    const std::uint64_t groups = LoadBE32(&table[offset + 12]);
    if (offset + 16 + groups * 12 > size) continue;
    for (std::uint64_t g = 0; g < groups; ++g) {
      const std::uint8_t* e = &table[offset + 16 + g * 12];
      cmap.groups.push_back({LoadBE32(e), LoadBE32(e + 4), LoadBE32(e + 8)});
    }
    std::sort(cmap.groups.begin(), cmap.groups.end(),
              [](const Cmap32::Group& a, const Cmap32::Group& b) { return a.first < b.first; });
    break;
  }
  return cmap;
}

// The glyph of a character beyond the BMP; 0 (the default glyph) when the
// font lacks it.
WORD GlyphBeyondBmp(const Cmap32& cmap, char32_t code) {
  auto it = std::upper_bound(cmap.groups.begin(), cmap.groups.end(), code,
                             [](char32_t c, const Cmap32::Group& g) { return c < g.first; });
  if (it == cmap.groups.begin() || code > (it - 1)->last) return 0;
  const std::uint64_t glyph = std::uint64_t{(it - 1)->glyph} + (code - (it - 1)->first);
  return glyph > 0xFFFF ? 0 : static_cast<WORD>(glyph);
}

// Whether the font selected in `dc` has a glyph for the character.
bool HasChar(HDC dc, Cmap32& cmap, char32_t code) {
  if (code > 0xFFFF) return GlyphBeyondBmp(CmapOf(dc, cmap), code) != 0;
  const WCHAR unit = static_cast<WCHAR>(code);
  WORD glyph = 0xFFFF;
  return ::GetGlyphIndicesW(dc, &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF;
}

// ---- Fallback ----

// Characters that never come from another face: controls and surrogates
// draw the font's own default glyph.
constexpr bool MayFallBack(char32_t code) {
  return code >= 0x20 && !(code >= 0x7F && code < 0xA0) && !(code >= 0xD800 && code <= 0xDFFF);
}

int CALLBACK CollectFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* names = reinterpret_cast<std::vector<std::wstring>*>(param);
  if ((type & TRUETYPE_FONTTYPE) && lf->lfFaceName[0] != L'@') names->push_back(lf->lfFaceName);
  return 1;
}

// What an installed TrueType family covers: its Unicode ranges (GDI's for
// the BMP, the cmap's beyond it), sorted; read once per process, so that
// finding the family of a character costs no font creation.
struct FamilyCoverage {
  std::wstring name;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // first, last
  bool Covers(char32_t code) const {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), code,
                               [](char32_t c, const std::pair<char32_t, char32_t>& r) { return c < r.first; });
    return it != ranges.begin() && code <= (it - 1)->second;
  }
};

FamilyCoverage CoverageOf(HDC dc, const std::wstring& name) {
  FamilyCoverage family;
  family.name = name;
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::size_t n = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
  std::copy_n(name.c_str(), n, lf.lfFaceName);
  HFONT font = ::CreateFontIndirectW(&lf);
  if (!font) return family;
  const HGDIOBJ previous = ::SelectObject(dc, font);
  if (Selected(previous)) {
    const DWORD size = ::GetFontUnicodeRanges(dc, nullptr);
    if (size >= sizeof(GLYPHSET)) {
      std::vector<std::uint8_t> buffer(size);
      auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
      set->cbThis = size;
      if (::GetFontUnicodeRanges(dc, set) == size)
        for (DWORD r = 0; r < set->cRanges; ++r)
          if (set->ranges[r].cGlyphs > 0)
            family.ranges.emplace_back(set->ranges[r].wcLow, set->ranges[r].wcLow + set->ranges[r].cGlyphs - 1);
    }
    Cmap32 cmap;
    for (const Cmap32::Group& g : CmapOf(dc, cmap).groups)
      if (g.last > 0xFFFF) family.ranges.emplace_back(std::max<char32_t>(g.first, 0x10000), g.last);
    ::SelectObject(dc, previous);
  }
  ::DeleteObject(font);
  std::sort(family.ranges.begin(), family.ranges.end());
  return family;
}

// The installed TrueType families, in name order, with what they cover.
const std::vector<FamilyCoverage>& InstalledFamilies() {
  static const std::vector<FamilyCoverage> families = [] {
    std::vector<FamilyCoverage> out;
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc) return out;
    std::vector<std::wstring> names;
    LOGFONTW any{};
    any.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(dc, &any, CollectFamily, reinterpret_cast<LPARAM>(&names), 0);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::wstring& name : names) out.push_back(CoverageOf(dc, name));
    ::DeleteDC(dc);
    return out;
  }();
  return families;
}

// The fallback face `name`, opened for the font's request on first use.
int FallbackIndex(Font& font, const std::wstring& name) {
  for (std::size_t i = 0; i < font.fallbacks.size(); ++i)
    if (font.fallbacks[i]->name == name) return static_cast<int>(i);
  auto face = std::make_unique<FaceFont>();
  face->name = name;
  LOGFONTW lf = font.request;
  const std::size_t n = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
  std::copy_n(name.c_str(), n, lf.lfFaceName);
  lf.lfFaceName[n] = 0;
  face->font = ::CreateFontIndirectW(&lf);
  if (!face->font) return -1;
  font.fallbacks.push_back(std::move(face));
  return static_cast<int>(font.fallbacks.size() - 1);
}

// Whether fallback face `index` has the character (selects it in the font's
// DC for the question, and the requested face again after it).
bool FallbackHas(Font& font, int index, char32_t code) {
  FaceFont& face = *font.fallbacks[index];
  const HGDIOBJ previous = ::SelectObject(font.dc, face.font);
  if (!Selected(previous)) return false;
  const bool has = HasChar(font.dc, face.cmap, code);
  ::SelectObject(font.dc, previous);
  return has;
}

// The face a character comes from: -1 for the requested face (when it has
// the character, or no installed family does), else a fallback index: the
// first family in name order that covers the character and whose font for
// the request has its glyph. Remembered per font.
int FaceOf(Font& font, char32_t code) {
  constexpr std::size_t kRememberedCharacters = 4096;
  auto it = font.faceOf.find(code);
  if (it != font.faceOf.end()) return it->second;
  int face = -1;
  if (MayFallBack(code) && !HasChar(font.dc, font.cmap, code)) {
    const std::wstring own = font.request.lfFaceName;
    for (const FamilyCoverage& family : InstalledFamilies()) {
      if (!family.Covers(code) || _wcsicmp(family.name.c_str(), own.c_str()) == 0) continue;
      const int index = FallbackIndex(font, family.name);
      if (index >= 0 && FallbackHas(font, index, code)) {
        face = index;
        break;
      }
    }
  }
  if (font.faceOf.size() < kRememberedCharacters) font.faceOf.emplace(code, face);
  return face;
}

// Selects the face of a character in `dc` (the previous object is returned
// for putting back; null when the requested face, already selected, serves).
struct FaceSelection {
  HDC dc;
  HGDIOBJ previous = nullptr;
  bool ok = true;
  FaceSelection(HDC d, Font& font, int face) : dc(d) {
    if (face < 0) return;
    previous = ::SelectObject(dc, font.fallbacks[face]->font);
    ok = Selected(previous);
  }
  ~FaceSelection() {
    if (previous && ok) ::SelectObject(dc, previous);
  }
};

// The glyph index of a character beyond the BMP in its face (0: the default
// glyph).
WORD GlyphIndexOf(Font& font, int face, char32_t code) {
  if (face < 0) return GlyphBeyondBmp(CmapOf(font.dc, font.cmap), code);
  Cmap32& cmap = font.fallbacks[face]->cmap;
  if (!cmap.read) {
    FaceSelection selection(font.dc, font, face);
    if (!selection.ok) return 0;
    CmapOf(font.dc, cmap);
  }
  return GlyphBeyondBmp(cmap, code);
}

}  // namespace

Font* OpenFont(const LOGFONTW& description) {
  if (!WellFormedFaceName(description.lfFaceName)) return nullptr;
  LOGFONTW lf = description;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  if (lf.lfWidth == 0) return Open(lf);
  // A width is applied to the em size the height gives; when that rounds to
  // nothing GDI ignores the width (and wine's GDI divides by zero measuring
  // it), so such a font is made without one.
  lf.lfWidth = 0;
  Font* plain = Open(lf);
  if (!plain) return nullptr;
  TEXTMETRICA tm;
  const bool emptyEm = ::GetTextMetricsA(plain->dc, &tm) && tm.tmHeight - tm.tmInternalLeading <= 0;
  if (emptyEm) return plain;
  CloseFont(plain);
  lf.lfWidth = description.lfWidth;
  return Open(lf);
}

void CloseFont(Font* font) {
  if (!font) return;
  if (Selected(font->previous)) ::SelectObject(font->dc, font->previous);
  if (font->dc) ::DeleteDC(font->dc);
  if (font->font) ::DeleteObject(font->font);
  delete font;
}

bool GetFontMetrics(Font* font, TEXTMETRICA* metrics) {
  if (!font || !metrics) return false;
  std::lock_guard<std::mutex> lock(font->mutex);
  return ::GetTextMetricsA(font->dc, metrics) != 0;
}

bool GetCharExtent(Font* font, char32_t code, SIZE* extent) {
  if (!font || !extent) return false;
  try {
    std::lock_guard<std::mutex> lock(font->mutex);
    const int face = FaceOf(*font, code);
    // The cell height is the requested face's, as for every character.
    TEXTMETRICA tm;
    if (face >= 0 && !::GetTextMetricsA(font->dc, &tm)) return false;
    FaceSelection selection(font->dc, *font, face);
    if (!selection.ok) return false;
    bool ok;
    if (code > 0xFFFF) {
      WORD glyph = GlyphIndexOf(*font, face, code);
      ok = ::GetTextExtentPointI(font->dc, &glyph, 1, extent) != 0;
    } else {
      const WCHAR unit = static_cast<WCHAR>(code);
      ok = ::GetTextExtentPoint32W(font->dc, &unit, 1, extent) != 0;
    }
    if (ok && (face >= 0 || code > 0xFFFF)) {
      if (face < 0 && !::GetTextMetricsA(font->dc, &tm)) return false;
      extent->cy = tm.tmHeight;
    }
    return ok;
  } catch (...) {
    return false;
  }
}

bool GetCharAbcWidths(Font* font, char32_t code, ABC* abc) {
  if (!font || !abc) return false;
  try {
    std::lock_guard<std::mutex> lock(font->mutex);
    const int face = FaceOf(*font, code);
    FaceSelection selection(font->dc, *font, face);
    if (!selection.ok) return false;
    if (code > 0xFFFF) {
      WORD glyph = GlyphIndexOf(*font, face, code);
      return ::GetCharABCWidthsI(font->dc, 0, 1, &glyph, abc) != 0;
    }
    return ::GetCharABCWidthsW(font->dc, static_cast<UINT>(code), static_cast<UINT>(code), abc) != 0;
  } catch (...) {
    return false;
  }
}

GlyphCanvas* CreateGlyphCanvas(Font* font, int width, int height) {
  if (!font || width < 1 || height < 1) return nullptr;
  const std::int64_t stride = RowBytes(width, 8);
  if (stride * height > kMaxSectionBytes) return nullptr;

  GreyBitmapInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biSizeImage = static_cast<DWORD>(stride * height);
  info.header.biXPelsPerMeter = kDefaultPixelsPerMetre;
  info.header.biYPelsPerMeter = kDefaultPixelsPerMetre;
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    info.colors[i] = RGBQUAD{v, v, v, 0};
  }

  GlyphCanvas* canvas = new (std::nothrow) GlyphCanvas;
  if (!canvas) return nullptr;
  canvas->font = font;
  canvas->stride = static_cast<int>(stride);
  canvas->dc = ::CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  if (canvas->dc)
    canvas->bitmap =
        ::CreateDIBSection(canvas->dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  canvas->pixels = static_cast<std::uint8_t*>(bits);
  if (canvas->bitmap && canvas->pixels) canvas->previousBitmap = ::SelectObject(canvas->dc, canvas->bitmap);
  if (Selected(canvas->previousBitmap)) canvas->previousFont = ::SelectObject(canvas->dc, font->font);
  if (!Selected(canvas->previousFont) || ::SetBkMode(canvas->dc, TRANSPARENT) == 0 ||
      ::SetTextAlign(canvas->dc, TA_BASELINE) == GDI_ERROR || ::SetTextColor(canvas->dc, RGB(0, 0, 0)) == CLR_INVALID) {
    DestroyGlyphCanvas(canvas);
    return nullptr;
  }
  TEXTMETRICA tm;
  canvas->fontHeight = ::GetTextMetricsA(canvas->dc, &tm) ? tm.tmHeight : 0;
  return canvas;
}

void DestroyGlyphCanvas(GlyphCanvas* canvas) {
  if (!canvas) return;
  if (Selected(canvas->previousFont)) ::SelectObject(canvas->dc, canvas->previousFont);
  if (Selected(canvas->previousBitmap)) ::SelectObject(canvas->dc, canvas->previousBitmap);
  if (canvas->bitmap) ::DeleteObject(canvas->bitmap);
  if (canvas->dc) ::DeleteDC(canvas->dc);
  delete canvas;
}

std::uint8_t* CanvasPixels(GlyphCanvas* canvas) {
  if (!canvas) return nullptr;
  ::GdiFlush();  // drawing may still be batched; the caller reads or writes the pixels next
  return canvas->pixels;
}

int CanvasStride(const GlyphCanvas* canvas) {
  return canvas ? canvas->stride : 0;
}

bool DrawCharOnCanvas(GlyphCanvas* canvas, char32_t code, int x, int baselineY) {
  if (!canvas || !canvas->font) return false;
  // Glyphs of more than 131072 pixels a side are refused: no canvas can
  // hold them, and wine's GDI overflows rendering them.
  constexpr LONG kMaxGlyphSide = 1 << 17;
  try {
    Font& font = *canvas->font;
    std::lock_guard<std::mutex> lock(font.mutex);
    const int face = FaceOf(font, code);
    const WORD glyph = code > 0xFFFF ? GlyphIndexOf(font, face, code) : 0;
    FaceSelection selection(canvas->dc, font, face);
    if (!selection.ok) return false;
    ABC abc;
    WORD index = glyph;
    const bool measured =
        code > 0xFFFF ? ::GetCharABCWidthsI(canvas->dc, 0, 1, &index, &abc) != 0
                      : ::GetCharABCWidthsW(canvas->dc, static_cast<UINT>(code), static_cast<UINT>(code), &abc) != 0;
    if (canvas->fontHeight > kMaxGlyphSide || !measured || abc.abcB > static_cast<UINT>(kMaxGlyphSide)) return false;
    bool drawn;
    if (code > 0xFFFF) {
      drawn = ::ExtTextOutW(canvas->dc, x, baselineY, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(&index), 1,
                            nullptr) != 0;
    } else {
      const WCHAR unit = static_cast<WCHAR>(code);
      drawn = ::TextOutW(canvas->dc, x, baselineY, &unit, 1) != 0;
    }
    ::GdiFlush();
    return drawn;
  } catch (...) {
    return false;
  }
}

}  // namespace iu::platform
