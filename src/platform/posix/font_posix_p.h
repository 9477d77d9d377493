// Internals of the Linux font backend: choosing a font file with fontconfig,
// and the GDI rules for sizes and text metrics that FreeType's numbers go
// through (plain integer rules, no FreeType). Declared here so that the tests
// can reach them.
#ifndef IU_PLATFORM_POSIX_FONT_POSIX_P_H
#define IU_PLATFORM_POSIX_FONT_POSIX_P_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/types.h"

namespace iu::platform::font_detail {

// ---- Font choice (font_select_posix.cpp) ----

struct FaceRequest {
  std::string family;  // UTF-8; empty: the default family for pitchAndFamily
  bool bold = false;
  bool italic = false;
  int pitchAndFamily = 0;
};

struct FaceCandidate {
  std::string path;
  int index = 0;
  // The requested name is one of the names fontconfig knows the face's
  // family by (it was not reached through an alias or a fallback).
  bool familyListed = false;
};

// The scalable faces fontconfig offers for `request`, best first (at most
// `limit`). Serialised: fontconfig is called under one lock.
std::vector<FaceCandidate> FaceCandidates(const FaceRequest& request, std::size_t limit);

// The scalable faces fontconfig falls back to for `request`, best first (at
// most `limit`), with the characters each covers.
struct FallbackFaces;
std::shared_ptr<const FallbackFaces> FallbackFacesFor(const FaceRequest& request, std::size_t limit);
// The first face of `faces` from position `from` on that covers `code`, and
// its position; false when none does.
bool NextCoveringFace(const FallbackFaces& faces, char32_t code, std::size_t from, FaceCandidate* face,
                      std::size_t* at);

// The scalable faces whose full name is `name` (ignoring case), as GDI
// accepts a face's full name ("Liberation Sans Bold") for a face name.
std::vector<FaceCandidate> FullNameCandidates(const std::string& name, std::size_t limit);

// Makes a font file known to fontconfig for this process, as if installed.
bool AddFontFileForTesting(const char* path);

// ---- GDI rules (font_rules_posix.cpp; no FreeType) ----

// lfWeight above this asks for the bold face (or synthetic bold).
inline constexpr int kBoldWeightAbove = 550;
// The em size of lfHeight 0, and the largest em size GDI makes.
inline constexpr int kDefaultHeight = 16;
inline constexpr int kMaxPpem = 0xFFFF;
// Synthetic bold widens outlines by ppem / 24 pixels.
inline constexpr int kEmboldenDivisor = 24;
// lfWidth is ignored when it is more than this many times the height.
inline constexpr int kMaxWidthToHeight = 100;

// MulDiv as Windows computes it: the 64-bit product divided with rounding
// half away from zero; -1 for a zero divisor or a result beyond +-(2^31 - 1).
constexpr int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t n = std::int64_t{a} * b;
  std::int64_t d = c;
  if (d < 0) n = -n, d = -d;
  const std::int64_t q = n >= 0 ? (n + d / 2) / d : (n - d / 2) / d;
  return q > 2147483647 || q < -2147483647 ? -1 : static_cast<int>(q);
}

// FreeType's 16.16 scale factor a * b / c (magnitudes, rounded half up, the
// sign of the product; 0x7FFFFFFF for a zero divisor), and its 16.16 product
// (rounded half away from zero), as the metrics are scaled.
constexpr std::int64_t ScaleFactor(std::int64_t a, std::int64_t b, std::int64_t c) {
  const bool negative = ((a < 0) != (b < 0)) != (c < 0);
  const std::uint64_t ua = a < 0 ? -a : a, ub = b < 0 ? -b : b, uc = c < 0 ? -c : c;
  const auto d = static_cast<std::int64_t>(uc > 0 ? (ua * ub + (uc >> 1)) / uc : 0x7FFFFFFF);
  return negative ? -d : d;
}
constexpr std::int64_t ScaleUnits(std::int64_t units, std::int64_t scale) {
  const std::int64_t ab = units * scale;
  return (ab + 0x8000 - (ab < 0)) >> 16;
}

// The face values GDI's sizes and text metrics are computed from (font units
// and OS/2 fields).
struct FaceValues {
  int unitsPerEm = 0;
  int winAscent = 0;   // usWinAscent, or the hhea ascender when both win values are 0
  int winDescent = 0;  // |usWinDescent as signed|, or -(hhea descender) likewise
  int hheaAscender = 0;
  int hheaDescender = 0;
  int lineGap = 0;
  int avgCharWidth = 0;
  int xMin = 0, xMax = 0;  // head bounding box
  int weightClass = 400;
  int os2Version = 0;
  int defaultChar = 0, breakChar = 0, lastCharIndex = 0;
  int panoseFamily = 0, panoseSerif = 0;  // PANOSE bytes 0 and 1
  bool fixedPitch = false;
  bool italicStyle = false;  // the face itself is italic
};

// The em size in pixels for an lfHeight without a VDMX entry: -height for a
// negative height, the largest size whose ascent + descent stays within a
// positive one; 0 counts as 16 and out-of-range heights give 1.
int PpemForHeight(const FaceValues& face, int height);

// An entry of a VDMX table: the em size and the pixel ascent and descent it has.
struct VdmxEntry {
  int ppem = 0;
  int yMax = 0;
  int yMin = 0;
};
// Looks the height up in the 1:1 group of a VDMX table: a negative height by
// its em size, a positive one by the tallest entry not above it. False when
// the table is malformed or does not answer for the height.
bool LookUpVdmx(const std::uint8_t* table, std::size_t size, int height, VdmxEntry* entry);

// What GDI reports for a TrueType face at `ppem` (with the VDMX entry when
// one answered), and the horizontal 16.16 scale lfWidth asks glyphs to take
// (0x10000 when none).
struct FaceMetrics {
  TEXTMETRICA tm{};
  std::int64_t widthScale = 0x10000;
};
FaceMetrics ComputeFaceMetrics(const FaceValues& face, const VdmxEntry* vdmx, int ppem, bool fakeBold,
                               const LOGFONTW& request);

}  // namespace iu::platform::font_detail

#endif  // IU_PLATFORM_POSIX_FONT_POSIX_P_H
