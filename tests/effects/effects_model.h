// Test-side models of the effects folder's pixel rules, written naively and
// independently of the component, and helpers to run a test at every CPU
// level the machine has.
#ifndef IU_TESTS_EFFECTS_EFFECTS_MODEL_H
#define IU_TESTS_EFFECTS_EFFECTS_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/cpu.h"
#include "canary_image.h"

namespace iu::test {

// The levels this build and CPU run, scalar first.
std::vector<cpu::Level> AvailableLevels();
std::string LevelName(cpu::Level level);

// Caps the kernel choice for the lifetime of the guard.
class LevelCap {
 public:
  explicit LevelCap(cpu::Level level) : previous_(cpu::SetCapForTesting(level)) {}
  ~LevelCap() { cpu::SetCapForTesting(previous_); }
  LevelCap(const LevelCap&) = delete;
  LevelCap& operator=(const LevelCap&) = delete;

 private:
  cpu::Level previous_;
};

// The over rule on one pixel pair (BGRA bytes): d becomes s over d.
void OverModel(const std::uint8_t* s, std::uint8_t* d);

// The mean of the source window within `radius` columns and memory rows of
// (x, memoryRow), clipped to the image, summed pixel by pixel.
void WindowMeanModel(const CanaryImage& src, std::int64_t x, std::int64_t memoryRow, std::int64_t radius,
                     std::uint8_t* out);

}  // namespace iu::test

#endif  // IU_TESTS_EFFECTS_EFFECTS_MODEL_H
