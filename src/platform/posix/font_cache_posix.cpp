// What the Linux font backend keeps between calls: the face chosen per face
// request, and closed fonts (with what they measured and rendered) for the
// next request with the same LOGFONTW. The text methods open the same font
// for every call, so both save fontconfig and FreeType most of their work.
//
// The face choices and fallback lists are asked for only when a font is
// opened afresh, so one lock each serves. Closed fonts are kept per thread:
// every text call opens and closes a font, and a shared pool would make
// threads queue for its lock and, once more threads draw than it holds,
// close and reopen fonts (and render their glyphs again) all the time.
#include <list>
#include <map>
#include <mutex>

#include "base/thread_owned.h"
#include "platform/posix/font_face_posix_p.h"

namespace iu::platform::font_detail {
namespace {

constexpr std::size_t kRememberedFaces = 256;
constexpr std::size_t kPooledFonts = 8;  // per thread

std::mutex g_facesMutex;
std::map<std::string, FaceCandidate>& Faces() {
  static auto* faces = new std::map<std::string, FaceCandidate>();
  return *faces;
}

// Fallback lists are long (every installed face with its character set), so
// few are kept.
constexpr std::size_t kRememberedFallbackLists = 16;
constexpr std::size_t kFallbackFacesPerList = 512;
std::mutex g_fallbackMutex;
std::map<std::string, std::shared_ptr<const FallbackFaces>>& FallbackLists() {
  static auto* lists = new std::map<std::string, std::shared_ptr<const FallbackFaces>>();
  return *lists;
}

// This thread's closed fonts, most recent first; they close when the thread
// ends. Null once it has ended (or without memory): fonts are then not kept.
using FontPool = std::list<std::unique_ptr<Font>>;
FontPool* Pool() {
  return ThreadOwned<FontPool>();
}

}  // namespace

std::string RequestKey(const LOGFONTW& request) {
  LOGFONTW copy = request;
  bool ended = false;
  for (WCHAR& c : copy.lfFaceName) {
    ended = ended || c == 0;
    if (ended) c = 0;
  }
  return std::string(reinterpret_cast<const char*>(&copy), sizeof copy);
}

bool RememberedFace(const std::string& faceKey, FaceCandidate* face) {
  std::lock_guard<std::mutex> lock(g_facesMutex);
  auto it = Faces().find(faceKey);
  if (it == Faces().end()) return false;
  *face = it->second;
  return true;
}

void RememberFace(const std::string& faceKey, const FaceCandidate& face) {
  std::lock_guard<std::mutex> lock(g_facesMutex);
  if (Faces().size() >= kRememberedFaces) Faces().clear();
  Faces()[faceKey] = face;
}

std::shared_ptr<const FallbackFaces> RememberedFallbacks(const std::string& faceKey, const FaceRequest& want) {
  {
    std::lock_guard<std::mutex> lock(g_fallbackMutex);
    auto it = FallbackLists().find(faceKey);
    if (it != FallbackLists().end()) return it->second;
  }
  std::shared_ptr<const FallbackFaces> list = FallbackFacesFor(want, kFallbackFacesPerList);
  std::lock_guard<std::mutex> lock(g_fallbackMutex);
  if (FallbackLists().size() >= kRememberedFallbackLists) FallbackLists().clear();
  FallbackLists()[faceKey] = list;
  return list;
}

std::unique_ptr<Font> TakePooledFont(const std::string& requestKey) {
  FontPool* pool = Pool();
  if (!pool) return nullptr;
  for (auto it = pool->begin(); it != pool->end(); ++it)
    if ((*it)->requestKey == requestKey) {
      std::unique_ptr<Font> font = std::move(*it);
      pool->erase(it);
      return font;
    }
  return nullptr;
}

void PoolFont(std::unique_ptr<Font> font) {
  FontPool* pool = Pool();
  if (!pool) return;  // the font closes here
  pool->push_front(std::move(font));
  if (pool->size() > kPooledFonts) pool->pop_back();
}

}  // namespace iu::platform::font_detail
