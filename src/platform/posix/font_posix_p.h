// Internals of the Linux font backend: choosing a font file with fontconfig,
// and the GDI rules for sizes and text metrics that FreeType's numbers go
// through. Declared here so that the tests can reach them.
#ifndef IU_PLATFORM_POSIX_FONT_POSIX_P_H
#define IU_PLATFORM_POSIX_FONT_POSIX_P_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The scalable faces whose full name is `name` (ignoring case), as GDI
// accepts a face's full name ("Liberation Sans Bold") for a face name.
std::vector<FaceCandidate> FullNameCandidates(const std::string& name, std::size_t limit);

// Makes a font file known to fontconfig for this process, as if installed.
bool AddFontFileForTesting(const char* path);

// ---- GDI rules (font_posix.cpp) ----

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

// The face values GDI's sizes and text metrics are computed from (font units).
struct FaceValues {
  int unitsPerEm = 0;
  int winAscent = 0;   // usWinAscent, or the hhea ascender when both win values are 0
  int winDescent = 0;  // |usWinDescent as signed|, or -(hhea descender) likewise
  int hheaAscender = 0;
  int hheaDescender = 0;
  int lineGap = 0;
  int avgCharWidth = 0;
  int xMin = 0, xMax = 0;  // head bounding box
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

}  // namespace iu::platform::font_detail

#endif  // IU_PLATFORM_POSIX_FONT_POSIX_P_H
