// Private parts of the rasteriser, for tests.
#ifndef IU_TEXT_RASTERIZER_P_H
#define IU_TEXT_RASTERIZER_P_H

namespace iu::text {

// With `on`, every cell is sampled pixel by pixel with bounds tests, also
// where the unrotated shortcut applies; the images must not change.
void SetGeneralSamplingForTesting(bool on);

}  // namespace iu::text

#endif  // IU_TEXT_RASTERIZER_P_H
