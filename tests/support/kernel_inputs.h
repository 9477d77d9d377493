// Random kernel inputs rich in the values that matter: edge alphas, key
// colours, and runs of clear and opaque pixels.
#ifndef IU_TESTS_SUPPORT_KERNEL_INPUTS_H
#define IU_TESTS_SUPPORT_KERNEL_INPUTS_H

#include <cstdint>
#include <random>
#include <vector>

namespace iu::test {

// Alphas at which weights and rounding change.
inline constexpr std::uint8_t kEdgeAlphas[] = {0, 1, 2, 127, 128, 253, 254, 255};

// `pixels` pixels of `bytes` bytes: random, with about a third of the
// colours equal to `keyColour` (0x00RRGGBB word form) and a third of the
// alphas (32-bit) taken from kEdgeAlphas.
inline std::vector<std::uint8_t> RandomPixels(std::mt19937& rng, std::size_t pixels, int bytes,
                                              std::uint32_t keyColour) {
  std::vector<std::uint8_t> out(pixels * static_cast<std::size_t>(bytes));
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 8);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t* p = out.data() + i * static_cast<std::size_t>(bytes);
    for (int b = 0; b < bytes; ++b) p[b] = static_cast<std::uint8_t>(byte(rng));
    if (pick(rng) < 3)
      for (int b = 0; b < 3; ++b) p[b] = static_cast<std::uint8_t>(keyColour >> (8 * b));
    if (bytes == 4 && pick(rng) < 3) p[3] = kEdgeAlphas[pick(rng) % 8];
  }
  return out;
}

// Rewrites the alphas of the 32-bit pixels at `first` onward in runs of 1 ...
// 24 pixels, each run all 0, all 255 or random, so that whole vector blocks
// of clear or opaque pixels occur, and end, at every alignment.
inline void AlphaRuns(std::mt19937& rng, std::vector<std::uint8_t>& pixels, std::size_t first = 0) {
  std::uniform_int_distribution<int> length(1, 24), kind(0, 2), byte(0, 255);
  for (std::size_t p = first; p + 4 <= pixels.size();) {
    const int k = kind(rng);
    for (int n = length(rng); n > 0 && p + 4 <= pixels.size(); --n, p += 4)
      pixels[p + 3] = static_cast<std::uint8_t>(k == 0 ? 0 : k == 1 ? 255 : byte(rng));
  }
}

}  // namespace iu::test

#endif  // IU_TESTS_SUPPORT_KERNEL_INPUTS_H
