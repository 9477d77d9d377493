// The soft shadow's geometry, named once for layout, atlases and rasteriser.
//
// The shadow atlas counts ink in a window of kShadowWindowColumns x
// kShadowWindowRows pixels (columns col + 1 ... col + 6, rows row ... row + 6
// of a work buffer whose glyph sits kShadowMargin pixels in), so each shadow
// cell is kShadowMargin wider and taller than its glyph. The shadow lies
// ShadowReach(height) pixels right and down of the glyph; the same rule, of
// the box and the block, gives a shadowed text its room.
#ifndef IU_TEXT_SHADOW_H
#define IU_TEXT_SHADOW_H

#include <cstdint>

namespace iu::text {

inline constexpr int kShadowMargin = 6;
inline constexpr int kShadowWindowColumns = 6;
inline constexpr int kShadowWindowRows = 7;

// value / 36 + 3, the division truncating toward zero.
constexpr std::int64_t ShadowReach(std::int64_t value) {
  return value / 36 + 3;
}

}  // namespace iu::text

#endif  // IU_TEXT_SHADOW_H
