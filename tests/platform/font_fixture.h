// A font made for the tests: DejaVu Sans renamed "Vdmx Test Sans", with a
// VDMX table whose pixel ascents and descents are smaller than the glyphs,
// so that the VDMX size rules and the clipping of glyphs to the ascent and
// descent show. It is written to a temporary folder and made known to the
// process's font system (fontconfig, or GDI as a private font).
#ifndef IU_TESTS_PLATFORM_FONT_FIXTURE_H
#define IU_TESTS_PLATFORM_FONT_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace iu::test {

inline constexpr const char* kVdmxFamily = "Vdmx Test Sans";

// The VDMX entries of the 1:1 group (em sizes 6 ... 60 except 13 and 27).
struct VdmxRow {
  int ppem, yMax, yMin;
};
std::vector<VdmxRow> FixtureVdmxRows();

// The font's VDMX table: a 2:1 group (twice as tall, to be ignored) before
// the 1:1 group of FixtureVdmxRows.
std::vector<std::uint8_t> FixtureVdmxTable();

// The font file's bytes built from `dejavuSans` (the bytes of DejaVuSans.ttf);
// empty when those are not a font.
std::vector<std::uint8_t> BuildVdmxFont(const std::vector<std::uint8_t>& dejavuSans);

// Builds the font (once per process) and installs it; false with a reason.
bool InstallFixtureFonts(std::string* error);

}  // namespace iu::test

#endif  // IU_TESTS_PLATFORM_FONT_FIXTURE_H
