// Fonts on Windows: GDI. Every font is created non-antialiased, so glyphs come
// out bi-level on every DIB depth without touching the system's smoothing.
#include <windows.h>

#include <cstdint>
#include <mutex>
#include <new>

#include "platform/font.h"

namespace iu::platform {

struct Font {
  HFONT font = nullptr;
  HDC dc = nullptr;  // a memory DC with the font selected, for measuring
  HGDIOBJ previous = nullptr;
  std::mutex mutex;  // a DC serves one thread at a time
};

struct GlyphCanvas {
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

bool GetCharExtent(Font* font, WCHAR code, SIZE* extent) {
  if (!font || !extent) return false;
  std::lock_guard<std::mutex> lock(font->mutex);
  return ::GetTextExtentPoint32W(font->dc, &code, 1, extent) != 0;
}

bool GetCharAbcWidths(Font* font, WCHAR code, ABC* abc) {
  if (!font || !abc) return false;
  std::lock_guard<std::mutex> lock(font->mutex);
  return ::GetCharABCWidthsW(font->dc, code, code, abc) != 0;
}

GlyphCanvas* CreateGlyphCanvas(Font* font, int width, int height) {
  if (!font || width < 1 || height < 1) return nullptr;
  const std::int64_t stride = (std::int64_t{width} + 3) & ~std::int64_t{3};
  if (stride * height > INT32_MAX) return nullptr;

  GreyBitmapInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biSizeImage = static_cast<DWORD>(stride * height);
  info.header.biXPelsPerMeter = 100;
  info.header.biYPelsPerMeter = 100;
  for (int i = 0; i < 256; ++i) {
    const BYTE v = static_cast<BYTE>(i);
    info.colors[i] = RGBQUAD{v, v, v, 0};
  }

  GlyphCanvas* canvas = new (std::nothrow) GlyphCanvas;
  if (!canvas) return nullptr;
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

bool DrawCharOnCanvas(GlyphCanvas* canvas, WCHAR code, int x, int baselineY) {
  if (!canvas) return false;
  // Glyphs of more than 131072 pixels a side are refused: no canvas can
  // hold them, and wine's GDI overflows rendering them.
  constexpr LONG kMaxGlyphSide = 1 << 17;
  ABC abc;
  if (canvas->fontHeight > kMaxGlyphSide || !::GetCharABCWidthsW(canvas->dc, code, code, &abc) ||
      abc.abcB > static_cast<UINT>(kMaxGlyphSide))
    return false;
  const bool drawn = ::TextOutW(canvas->dc, x, baselineY, &code, 1) != 0;
  ::GdiFlush();
  return drawn;
}

}  // namespace iu::platform
