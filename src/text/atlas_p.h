// Private parts of the atlases, for tests.
#ifndef IU_TEXT_ATLAS_P_H
#define IU_TEXT_ATLAS_P_H

#include <array>
#include <cstdint>

namespace iu::text {

// Coverage of n ink pixels out of 49, rounding down: entry n = 255 * n / 49.
constexpr std::array<std::uint8_t, 50> MakeCoverageTable() {
  std::array<std::uint8_t, 50> table{};
  for (int n = 0; n < 50; ++n) table[n] = static_cast<std::uint8_t>(255 * n / 49);
  return table;
}
inline constexpr std::array<std::uint8_t, 50> kCoverageTable = MakeCoverageTable();

// Smallest power of two >= value (1 for values <= 1), and its log2.
struct CellWidth {
  int width;
  int shift;
};
constexpr CellWidth PowerOfTwoAtLeast(std::int64_t value) {
  int shift = 0;
  while ((std::int64_t{1} << shift) < value) ++shift;
  return CellWidth{1 << shift, shift};
}

// Shadow coverage of one cell: cell pixel (col, row) for col < cols, row <
// rows receives kCoverageTable[n], n being the number of zero (ink) bytes of
// the work buffer among columns col + 1 ... col + 6 and rows row ... row + 6
// (six columns by seven rows). The work buffer must hold cols + 6 columns and
// rows + 6 rows. Every byte of the cell's first `rows` rows is written.
void BoxCoverage(const std::uint8_t* work, int workStride, std::uint8_t* cell, int cellWidth, int cols, int rows);

}  // namespace iu::text

#endif  // IU_TEXT_ATLAS_P_H
