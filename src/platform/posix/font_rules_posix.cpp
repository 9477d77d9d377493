// The rules GDI applies to a TrueType face's numbers: the em size for a
// height, the VDMX lookup, and the text metrics. Plain integers, so that the
// tests reach every rule without a font file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dib/bytes.h"
#include "platform/posix/font_posix_p.h"

namespace iu::platform::font_detail {
namespace {

// TrueType tables are big-endian.
int U16(const std::uint8_t* p) {
  return LoadBE16(p);
}
int S16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(LoadBE16(p));
}

// GDI's ANSI metrics: the default character when OS/2 names none, and the
// break character likewise.
constexpr unsigned kDefaultDefaultChar = 0x1F;
constexpr unsigned kDefaultBreakChar = 0x20;
// The weight GDI reports for a face it emboldens.
constexpr LONG kSyntheticBoldWeight = 700;
// The logical resolution GDI reports for a screen DC.
constexpr LONG kDigitizedAspect = 96;
// DEFAULT_CHARSET, which resolves to ANSI_CHARSET.
constexpr BYTE kDefaultCharset = 1;

// tmPitchAndFamily: bit 0 variable pitch, then the vector and TrueType bits,
// and the family from the PANOSE classification.
BYTE PitchAndFamily(const FaceValues& v) {
  constexpr BYTE kVariablePitch = 1, kVector = 2, kTrueType = 4;
  constexpr BYTE kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kScript = 0x40, kDecorative = 0x50;
  BYTE pf = static_cast<BYTE>((v.fixedPitch ? 0 : kVariablePitch) | kVector | kTrueType);
  switch (v.panoseFamily) {
    case 3:  // script
      pf |= kScript;
      break;
    case 4:  // decorative
    case 5:  // pictorial
      pf |= kDecorative;
      break;
    case 0:  // any
    case 1:  // no fit
    case 2:  // text and display
      if (v.fixedPitch) {
        pf |= kModern;
      } else if (v.panoseSerif >= 11 && v.panoseSerif <= 13) {  // sans-serif styles
        pf |= kSwiss;
      } else if (v.panoseSerif >= 2) {
        pf |= kRoman;
      }
      break;
    default:
      break;
  }
  return pf;
}

}  // namespace

int PpemForHeight(const FaceValues& face, int height) {
  if (height == 0) height = kDefaultHeight;
  if (height < 0) return height >= -kMaxPpem ? -height : 1;
  const int units = face.winAscent + face.winDescent;
  int ppem = MulDiv(face.unitsPerEm, height, units);
  // Rounding may give a font taller than asked for: take the size below.
  if (ppem > 1 && MulDiv(units, ppem, face.unitsPerEm) > height) --ppem;
  if (ppem > kMaxPpem || ppem < 0) ppem = 1;
  return ppem;
}

bool LookUpVdmx(const std::uint8_t* table, std::size_t size, int height, VdmxEntry* entry) {
  if (!table || size < 6 || height == 0) return false;
  const std::size_t ratios = static_cast<std::size_t>(U16(table + 4));
  if (6 + ratios * 6 > size) return false;
  // The group for a 1:1 device, or the group for every ratio (0:0-0).
  std::size_t group = 0;
  bool found = false;
  for (std::size_t i = 0; i < ratios && !found; ++i) {
    const std::uint8_t* r = table + 6 + i * 4;
    const bool any = r[1] == 0 && r[2] == 0 && r[3] == 0;
    if (any || (r[1] == 1 && r[2] <= 1 && r[3] >= 1)) {
      group = static_cast<std::size_t>(U16(table + 6 + ratios * 4 + i * 2));
      found = true;
    }
  }
  if (!found || group + 4 > size) return false;
  const std::uint8_t* g = table + group;
  const std::size_t records = std::min<std::size_t>(static_cast<std::size_t>(U16(g)), (size - group - 4) / 6);
  const int first = g[2], last = g[3];
  auto at = [g](std::size_t i) {
    const std::uint8_t* e = g + 4 + i * 6;
    return VdmxEntry{U16(e), S16(e + 2), S16(e + 4)};
  };
  if (height > 0) {
    for (std::size_t i = 0; i < records; ++i) {
      const VdmxEntry e = at(i);
      const int h = e.yMax - e.yMin;
      if (h == height) return (*entry = e).yMax != 0;
      if (h > height) {
        if (i == 0) return false;
        return (*entry = at(i - 1)).yMax != 0;
      }
    }
    return false;
  }
  if (height < -255) return false;
  const int ppem = -height;
  if (ppem < first || ppem > last) return false;
  for (std::size_t i = 0; i < records; ++i) {
    const VdmxEntry e = at(i);
    if (e.ppem > ppem) return false;
    if (e.ppem == ppem) return (*entry = e).yMax != 0;
  }
  return false;
}

FaceMetrics ComputeFaceMetrics(const FaceValues& v, const VdmxEntry* vdmx, int ppem, bool fakeBold,
                               const LOGFONTW& request) {
  // Font units scale by ppem / unitsPerEm in 16.16, each field rounded on its own.
  const std::int64_t scale = ScaleFactor(ppem, 1 << 16, v.unitsPerEm);
  auto S = [scale](std::int64_t units) { return static_cast<LONG>(ScaleUnits(units, scale)); };
  FaceMetrics out;
  TEXTMETRICA& tm = out.tm;
  std::memset(&tm, 0, sizeof tm);
  if (vdmx) {
    tm.tmAscent = vdmx->yMax;
    tm.tmDescent = -vdmx->yMin;
    tm.tmInternalLeading = tm.tmAscent + tm.tmDescent - ppem;
  } else {
    tm.tmAscent = S(v.winAscent);
    tm.tmDescent = S(v.winDescent);
    tm.tmInternalLeading = S(v.winAscent + v.winDescent - v.unitsPerEm);
  }
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmExternalLeading =
      std::max<LONG>(0, S(v.lineGap - ((v.winAscent + v.winDescent) - (v.hheaAscender - v.hheaDescender))));
  tm.tmAveCharWidth = std::max<LONG>(1, S(v.avgCharWidth));
  tm.tmMaxCharWidth = S(v.xMax - v.xMin);
  tm.tmWeight = fakeBold ? kSyntheticBoldWeight : v.weightClass;
  // lfWidth asks for an average width: the widths scale by its ratio to the
  // font's own, unless that is out of all proportion to the height.
  const std::int64_t aveWidth = std::abs(std::int64_t{request.lfWidth});
  if (aveWidth != 0 && tm.tmHeight > 0 && (aveWidth + tm.tmHeight - 1) / tm.tmHeight <= kMaxWidthToHeight) {
    const double ratio = static_cast<double>(aveWidth) / tm.tmAveCharWidth;
    // Rounded half up; kept within 32 bits for fonts with absurd proportions.
    auto round = [](double x) {
      return static_cast<LONG>(std::clamp(std::floor(x + 0.5), -2147483647.0, 2147483647.0));
    };
    tm.tmAveCharWidth = round(tm.tmAveCharWidth * ratio);
    tm.tmMaxCharWidth = round(tm.tmMaxCharWidth * ratio);
    // Truncated, as GDI does.
    if (ratio != 1.0) out.widthScale = static_cast<std::int64_t>(std::min(ratio * 65536.0, 2147483647.0));
  }
  if (fakeBold) ++tm.tmAveCharWidth, ++tm.tmMaxCharWidth;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = kDigitizedAspect;
  tm.tmDigitizedAspectY = kDigitizedAspect;
  // The narrow character range of GDI's ANSI metrics.
  const unsigned defaultChar =
      v.os2Version >= 2 && v.defaultChar ? static_cast<unsigned>(v.defaultChar) : kDefaultDefaultChar;
  const unsigned breakChar = v.os2Version >= 2 && v.breakChar ? static_cast<unsigned>(v.breakChar) : kDefaultBreakChar;
  tm.tmFirstChar = static_cast<BYTE>(defaultChar - 1);
  tm.tmLastChar = static_cast<BYTE>(std::min<unsigned>(static_cast<unsigned>(v.lastCharIndex), 0xFF));
  tm.tmDefaultChar = static_cast<BYTE>(defaultChar);
  tm.tmBreakChar = static_cast<BYTE>(breakChar);
  tm.tmItalic = request.lfItalic || v.italicStyle ? 255 : 0;
  tm.tmUnderlined = request.lfUnderline ? 255 : 0;
  tm.tmStruckOut = request.lfStrikeOut ? 255 : 0;
  tm.tmPitchAndFamily = PitchAndFamily(v);
  tm.tmCharSet = request.lfCharSet == kDefaultCharset ? 0 : request.lfCharSet;
  return out;
}

}  // namespace iu::platform::font_detail
