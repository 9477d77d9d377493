// Fonts on Linux while no font engine is built in: every font fails to open,
// so the text methods report nothing laid out.
#include "platform/font.h"

namespace iu::platform {

struct Font {};
struct GlyphCanvas {};

Font* OpenFont(const LOGFONTW&) {
  return nullptr;
}
void CloseFont(Font*) {}
bool GetFontMetrics(Font*, TEXTMETRICA*) {
  return false;
}
bool GetCharExtent(Font*, WCHAR, SIZE*) {
  return false;
}
bool GetCharAbcWidths(Font*, WCHAR, ABC*) {
  return false;
}
GlyphCanvas* CreateGlyphCanvas(Font*, int, int) {
  return nullptr;
}
void DestroyGlyphCanvas(GlyphCanvas*) {}
std::uint8_t* CanvasPixels(GlyphCanvas*) {
  return nullptr;
}
int CanvasStride(const GlyphCanvas*) {
  return 0;
}
bool DrawCharOnCanvas(GlyphCanvas*, WCHAR, int, int) {
  return false;
}

}  // namespace iu::platform
