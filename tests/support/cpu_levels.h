// The CPU levels a test can run its kernels at: their names, the levels this
// build and machine run, a scoped cap on the level chosen at run time, and a
// runner of a test body at every runnable level.
#ifndef IU_TESTS_SUPPORT_CPU_LEVELS_H
#define IU_TESTS_SUPPORT_CPU_LEVELS_H

#include <gtest/gtest.h>

#include <vector>

#include "base/cpu.h"

namespace iu::test {

inline const char* LevelName(cpu::Level level) {
  switch (level) {
    case cpu::Level::kScalar:
      return "scalar";
    case cpu::Level::kSSE2:
      return "SSE2";
    case cpu::Level::kAVX2:
      return "AVX2";
  }
  return "?";
}

// Every level this build has kernels for and this CPU runs, scalar first.
inline std::vector<cpu::Level> RunnableLevels() {
  std::vector<cpu::Level> levels;
  for (cpu::Level l : {cpu::Level::kScalar, cpu::Level::kSSE2, cpu::Level::kAVX2})
    if (static_cast<int>(l) <= static_cast<int>(cpu::Supported())) levels.push_back(l);
  return levels;
}

// The runnable levels above the scalar reference.
inline std::vector<cpu::Level> SimdLevels() {
  std::vector<cpu::Level> levels = RunnableLevels();
  levels.erase(levels.begin());
  return levels;
}

// Caps the kernels chosen at run time for the life of the object.
class LevelCap {
 public:
  explicit LevelCap(cpu::Level level) : previous_(cpu::SetCapForTesting(level)) {}
  ~LevelCap() { cpu::SetCapForTesting(previous_); }
  LevelCap(const LevelCap&) = delete;
  LevelCap& operator=(const LevelCap&) = delete;

 private:
  cpu::Level previous_;
};

// Runs body(level) at every runnable level, scalar first, under a cap and
// with the level's name in failure messages; stops after a fatal failure.
template <class Body>
void AtEveryLevel(const Body& body) {
  for (cpu::Level level : RunnableLevels()) {
    SCOPED_TRACE(LevelName(level));
    LevelCap cap(level);
    body(level);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace iu::test

#endif  // IU_TESTS_SUPPORT_CPU_LEVELS_H
