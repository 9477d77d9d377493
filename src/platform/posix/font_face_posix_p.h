// The Linux font backend's objects: a FreeType face set up for one LOGFONTW,
// and the Font the platform interface hands out. Shared by the faces and
// drawing (font_posix.cpp) and the caches (font_cache_posix.cpp).
#ifndef IU_PLATFORM_POSIX_FONT_FACE_POSIX_P_H
#define IU_PLATFORM_POSIX_FONT_FACE_POSIX_P_H

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/types.h"
#include "platform/posix/font_posix_p.h"

namespace iu::platform {

namespace font_detail {

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

// Extent and ABC widths of one character, as GDI reports them.
struct CharMetrics {
  bool ok = false;
  int advance = 0;
  ABC abc{};
};

// A rendered glyph: its box relative to the pen (pixels; top above the
// baseline) and its mono rows, most significant bit first.
struct GlyphImage {
  bool ok = false;
  long left = 0, top = 0;
  int width = 0, rows = 0, pitch = 0;
  std::vector<unsigned char> bits;
};

// One face at the em size GDI gives the request, with its synthetic styles,
// its metrics and what it has measured and rendered.
struct Face {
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

  std::unordered_map<char32_t, CharMetrics> charMetrics;
  std::unordered_map<char32_t, std::shared_ptr<const GlyphImage>> images;
  std::size_t imageBytes = 0;

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

}  // namespace font_detail

struct Font {
  std::mutex mutex;        // guards the faces and their caches
  std::string requestKey;  // the LOGFONTW it was opened for, to be reused by the same request
  LOGFONTW request{};      // fallback faces are set up for it too
  font_detail::FaceRequest want;
  std::string faceKey;
  // Declared before the faces: they are done before their library.
  font_detail::LibraryPtr library;
  font_detail::Face primary;
  font_detail::FaceCandidate primaryFile;

  // Fallback: the faces fontconfig would fall back to (asked for at the first
  // character the primary face lacks), those opened so far, and the face
  // each character met so far comes from.
  std::shared_ptr<const font_detail::FallbackFaces> fallbackList;
  struct OpenedFallback {
    font_detail::FaceCandidate file;
    std::unique_ptr<font_detail::Face> face;  // null: it would not set up
  };
  std::vector<OpenedFallback> fallbacks;
  std::unordered_map<char32_t, font_detail::Face*> faceOf;
};

namespace font_detail {

// ---- Caches (font_cache_posix.cpp) ----

// The request's bytes, the face name's unused tail cleared: fonts are pooled
// by it.
std::string RequestKey(const LOGFONTW& request);

// The face fontconfig and the name rules chose for a face request, kept so
// that they are asked once per request.
bool RememberedFace(const std::string& faceKey, FaceCandidate* face);
void RememberFace(const std::string& faceKey, const FaceCandidate& face);

// The fallback faces for a face request, from fontconfig once per face key.
std::shared_ptr<const FallbackFaces> RememberedFallbacks(const std::string& faceKey, const FaceRequest& want);

// Closed fonts wait, most recent first, for a request with the same LOGFONTW
// from the thread that closed them.
std::unique_ptr<Font> TakePooledFont(const std::string& requestKey);
void PoolFont(std::unique_ptr<Font> font);

}  // namespace font_detail

}  // namespace iu::platform

#endif  // IU_PLATFORM_POSIX_FONT_FACE_POSIX_P_H
