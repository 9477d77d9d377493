/*
 * Measures one font case with GDI on a memory device context. Text metrics come first, then
 * extents and ABC widths per code, and, if ink is wanted, each glyph drawn alone into a DIB
 * section and scanned there. A false `opened` in the result means the font, metrics or bitmap step
 * failed, even if other fields are already filled.
 */
#include "gdi_font_capture.h"

#include <windows.h>

namespace iu::test {
namespace {

// Deletes a GDI object when the scope ends.
struct GdiObject {
  HGDIOBJ handle = nullptr;
  ~GdiObject() {
    if (handle) DeleteObject(handle);
  }
};

struct MemoryDc {
  HDC dc = CreateCompatibleDC(nullptr);
  ~MemoryDc() {
    if (dc) DeleteDC(dc);
  }
};

}  // namespace

FontRecord CaptureWithGdi(const FontCase& c, bool ink) {
  FontRecord r;
  r.fontCase = c;
  LOGFONTW lf = LogFontOf(c);
  lf.lfQuality = NONANTIALIASED_QUALITY;
  MemoryDc memory;
  // Destroyed before `memory`, so each return below first selects the old font back: DeleteObject
  // fails on a font still selected into a DC.
  GdiObject font{CreateFontIndirectW(&lf)};
  if (!memory.dc || !font.handle) return r;
  HGDIOBJ previousFont = SelectObject(memory.dc, font.handle);
  TEXTMETRICA tm;
  if (!GetTextMetricsA(memory.dc, &tm)) {
    SelectObject(memory.dc, previousFont);
    return r;
  }
  r.opened = true;
  r.metrics = MetricsToArray(tm);
  for (int k = 0; k < kCodeCount; ++k) {
    const WCHAR code = CodeAt(k);
    GlyphRecord& g = r.glyphs[k];
    // A failed query leaves a -1 marker and the loop goes on.
    if (!GetTextExtentPoint32W(memory.dc, &code, 1, &g.extent)) g.extent = {-1, -1};
    if (!GetCharABCWidthsW(memory.dc, code, code, &g.abc)) g.abc = {-1, 0, -1};
  }
  if (!ink) {
    SelectObject(memory.dc, previousFont);
    return r;
  }

  // An 8-bit top-down DIB section with a grey palette: index i is grey i, so
  // black text lands as index 0.
  const CaptureCanvas canvas = CaptureCanvasFor(tm);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = canvas.width;
  info.header.biHeight = -canvas.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (int i = 0; i < 256; ++i) info.colors[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  void* bits = nullptr;
  GdiObject bitmap{
      CreateDIBSection(memory.dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0)};
  if (!bitmap.handle || !bits) {
    r.opened = false;
    SelectObject(memory.dc, previousFont);
    return r;
  }
  HGDIOBJ previousBitmap = SelectObject(memory.dc, bitmap.handle);
  SetBkMode(memory.dc, TRANSPARENT);
  SetTextAlign(memory.dc, TA_BASELINE);
  SetTextColor(memory.dc, RGB(0, 0, 0));
  // DIB rows are padded to four bytes: a width of 13 gives a stride of 16.
  const int stride = (canvas.width + 3) & ~3;
  auto* pixels = static_cast<std::uint8_t*>(bits);
  for (int k = 0; k < kCodeCount; ++k) {
    const WCHAR code = CodeAt(k);
    // Repainting the background removes the previous glyph's ink.
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) pixels[y * stride + x] = BackgroundAt(x, y);
    // GDI may batch drawing, so flush before touching the pixels directly and again before reading
    // them.
    GdiFlush();
    TextOutW(memory.dc, canvas.originX, canvas.baseline, &code, 1);
    GdiFlush();
    CollectInk(pixels, stride, canvas, &r.glyphs[k]);
  }
  SelectObject(memory.dc, previousBitmap);
  SelectObject(memory.dc, previousFont);
  return r;
}

}  // namespace iu::test
