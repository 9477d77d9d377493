// Test-side models of the effects folder's pixel rules, written naively and
// independently of the component.
#ifndef IU_TESTS_EFFECTS_EFFECTS_MODEL_H
#define IU_TESTS_EFFECTS_EFFECTS_MODEL_H

#include <cstdint>
#include "canary_image.h"
#include "cpu_levels.h"

namespace iu::test {

// The over rule on one pixel pair (BGRA bytes): d becomes s over d.
void OverModel(const std::uint8_t* s, std::uint8_t* d);

// The mean of the source window within `radius` columns and memory rows of
// (x, memoryRow), clipped to the image, summed pixel by pixel.
void WindowMeanModel(const CanaryImage& src, std::int64_t x, std::int64_t memoryRow, std::int64_t radius,
                     std::uint8_t* out);

}  // namespace iu::test

#endif  // IU_TESTS_EFFECTS_EFFECTS_MODEL_H
