// Font choice with fontconfig: family from the face name, bold and italic as
// GDI asks for them, scalable faces only.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/posix/font_posix_p.h"

namespace iu::platform::font_detail {
namespace {

// fontconfig's configuration is shared by the process; every call into it
// goes through this lock.
std::mutex g_fontconfig;

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// The generic family GDI falls back to for an empty face name.
const char* GenericFamily(int pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case 0x10:  // FF_ROMAN
      return "serif";
    case 0x30:  // FF_MODERN
      return "monospace";
    case 0x40:  // FF_SCRIPT
      return "cursive";
    case 0x50:  // FF_DECORATIVE
      return "fantasy";
    default:
      return (pitchAndFamily & 3) == 1 ? "monospace" : "sans-serif";  // FIXED_PITCH
  }
}

struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};

// The file and face index of a scalable outline face.
bool Usable(FcPattern* font, FaceCandidate* c) {
  FcBool scalable = FcFalse, outline = FcFalse;
  FcChar8* file = nullptr;
  if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) return false;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return false;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &c->index) != FcResultMatch) c->index = 0;
  c->path = reinterpret_cast<const char*>(file);
  return true;
}

bool ListsFamily(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
  return false;
}

// fontconfig's sorted list of fonts for the request: the family (or the
// generic family for an empty name) with the weight and slant asked for,
// through the configuration's substitutions. Null on failure. The caller
// holds the lock.
std::unique_ptr<FcFontSet, FontSetDeleter> SortedFonts(const FaceRequest& request, const std::string& family) {
  if (!FcInit()) return nullptr;
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  if (!pattern) return nullptr;
  // GDI chooses between the regular and the bold face of a family (lfWeight
  // above 550 asks for bold), so the weight is asked for as one of the two.
  if (!FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())) ||
      !FcPatternAddInteger(pattern.get(), FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) ||
      !FcPatternAddInteger(pattern.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN) ||
      !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
    return nullptr;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  return std::unique_ptr<FcFontSet, FontSetDeleter>(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
}

std::string FamilyOf(const FaceRequest& request) {
  return request.family.empty() ? GenericFamily(request.pitchAndFamily) : request.family;
}

}  // namespace

std::vector<FaceCandidate> FaceCandidates(const FaceRequest& request, std::size_t limit) {
  std::vector<FaceCandidate> out;
  const std::string family = FamilyOf(request);
  std::lock_guard<std::mutex> lock(g_fontconfig);
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts = SortedFonts(request, family);
  if (!fonts) return out;
  for (int i = 0; i < fonts->nfont && out.size() < limit; ++i) {
    FaceCandidate c;
    if (!Usable(fonts->fonts[i], &c)) continue;
    c.familyListed = !request.family.empty() && ListsFamily(fonts->fonts[i], family);
    out.push_back(std::move(c));
  }
  return out;
}

struct FallbackFaces {
  struct Entry {
    FaceCandidate face;
    FcCharSet* charset;
  };
  std::vector<Entry> entries;
  ~FallbackFaces() {
    for (Entry& e : entries) FcCharSetDestroy(e.charset);
  }
};

std::shared_ptr<const FallbackFaces> FallbackFacesFor(const FaceRequest& request, std::size_t limit) {
  auto out = std::make_shared<FallbackFaces>();
  const std::string family = FamilyOf(request);
  std::lock_guard<std::mutex> lock(g_fontconfig);
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts = SortedFonts(request, family);
  if (!fonts) return out;
  out->entries.reserve(std::min<std::size_t>(limit, static_cast<std::size_t>(fonts->nfont)));
  for (int i = 0; i < fonts->nfont && out->entries.size() < limit; ++i) {
    FaceCandidate c;
    FcCharSet* charset = nullptr;
    if (!Usable(fonts->fonts[i], &c) ||
        FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch || !charset)
      continue;
    out->entries.push_back({std::move(c), FcCharSetCopy(charset)});
  }
  return out;
}

bool NextCoveringFace(const FallbackFaces& faces, char32_t code, std::size_t from, FaceCandidate* face,
                      std::size_t* at) {
  for (std::size_t i = from; i < faces.entries.size(); ++i)
    if (FcCharSetHasChar(faces.entries[i].charset, code)) {
      *face = faces.entries[i].face;
      *at = i;
      return true;
    }
  return false;
}

std::vector<FaceCandidate> FullNameCandidates(const std::string& name, std::size_t limit) {
  std::vector<FaceCandidate> out;
  if (name.empty()) return out;
  std::lock_guard<std::mutex> lock(g_fontconfig);
  if (!FcInit()) return out;
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FULLNAME, FC_FILE, FC_INDEX, FC_SCALABLE, FC_OUTLINE, nullptr));
  if (!pattern || !objects ||
      !FcPatternAddString(pattern.get(), FC_FULLNAME, reinterpret_cast<const FcChar8*>(name.c_str())))
    return out;
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return out;
  for (int i = 0; i < fonts->nfont && out.size() < limit; ++i) {
    FaceCandidate c;
    if (Usable(fonts->fonts[i], &c)) out.push_back(std::move(c));
  }
  return out;
}

bool AddFontFileForTesting(const char* path) {
  std::lock_guard<std::mutex> lock(g_fontconfig);
  return FcInit() && FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path));
}

}  // namespace iu::platform::font_detail
