// The pinned fonts of the end-to-end text tests (DejaVu Sans 2.37, Liberation
// 2, installed by scripts/deps.sh).
#ifndef IU_TESTS_TEXT_REAL_FONTS_H
#define IU_TESTS_TEXT_REAL_FONTS_H

#include <gtest/gtest.h>

#include <cstring>

#include <imageutility/imageutility.h>

namespace iu::test {

inline LOGFONTW MakeFont(const char16_t* face, LONG height, LONG weight = 400, bool italic = false) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  return lf;
}

}  // namespace iu::test

#endif  // IU_TESTS_TEXT_REAL_FONTS_H
