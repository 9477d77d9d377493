/*
 * Computes expected pixels in plain integer arithmetic, keeping no state between calls: one
 * function blends into its destination in place, the other averages a clipped window into a
 * separate output.
 */
#include "effects_model.h"

#include <algorithm>

namespace iu::test {

void OverModel(const std::uint8_t* s, std::uint8_t* d) {
  const int S = s[3], D = d[3];
  const int k = D - S * D / 256;
  // This is 0 only when both alphas are 0, and at most 256, as with S = 1 and D = 255; n / 255 can
  // then reach 256, hence the min.
  const int out = S + k;
  for (int c = 0; c < 3; ++c) {
    const int n = s[c] * S + d[c] * k;
    if (out > 255)
      d[c] = static_cast<std::uint8_t>(std::min(255, n / 255));
    else if (out > 0)
      d[c] = static_cast<std::uint8_t>(n / out);
    else
      d[c] = static_cast<std::uint8_t>((s[c] + d[c]) / 4);
  }
  d[3] = static_cast<std::uint8_t>(std::min(out, 255));
}

void WindowMeanModel(const CanaryImage& src, std::int64_t x, std::int64_t memoryRow, std::int64_t radius,
                     std::uint8_t* out) {
  std::uint64_t sum[4] = {0, 0, 0, 0}, count = 0;
  // Needs radius >= 0 and a centre inside the image, so that count is at least 1; 64-bit bounds
  // keep x + INT_MAX from overflowing.
  const std::int64_t x0 = std::max<std::int64_t>(x - radius, 0),
                     x1 = std::min<std::int64_t>(x + radius, src.width() - 1);
  const std::int64_t r0 = std::max<std::int64_t>(memoryRow - radius, 0);
  const std::int64_t r1 = std::min<std::int64_t>(memoryRow + radius, src.rows() - 1);
  for (std::int64_t r = r0; r <= r1; ++r)
    for (std::int64_t c = x0; c <= x1; ++c, ++count)
      for (int ch = 0; ch < 4; ++ch) sum[ch] += src.At(c, r)[ch];
  for (int ch = 0; ch < 4; ++ch) out[ch] = static_cast<std::uint8_t>(sum[ch] / count);
}

}  // namespace iu::test
