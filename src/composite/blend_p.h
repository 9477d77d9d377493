// Scalar models of the 16-bit lane arithmetic that the SIMD blend kernels
// use. They exist so that tests can check each form against BlendChannel on
// every input; the kernels themselves never call them.
#ifndef IU_COMPOSITE_BLEND_P_H
#define IU_COMPOSITE_BLEND_P_H

#include <cstdint>

namespace iu {

// (d * (256 - a) + s * a) >> 8 in unsigned 16 bits (the sum never exceeds
// 255 * 256, so nothing wraps); equals BlendChannel(d, s, a) for a in 0 ... 256.
constexpr std::uint8_t BlendChannelUnsigned16(int d, int s, int a) {
  const auto sum = static_cast<std::uint16_t>(d * (256 - a) + s * a);
  return static_cast<std::uint8_t>(sum >> 8);
}

// The kernels' form for the channel in the high byte of a 16-bit lane: the
// low 16 bits of a * (s - d), computed with wrapping, hold
// floor(a * (s - d) / 256) mod 256 in their high byte (m). The kernels get
// it as 0 - m and add it back as ((0 - m) xor 0xFF) = m - 1 onto d + 1, all
// modulo 256; the sum is the blend, since the true result lies in 0 ... 255.
constexpr std::uint8_t BlendHighChannelOfLane(int d, int s, int a) {
  const auto product = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s - d) * a);
  const auto negated = static_cast<std::uint8_t>(0 - (product >> 8));
  return static_cast<std::uint8_t>((d + 1) + (negated ^ 0xFF));
}

// The kernels' form for the channel in the low byte of a 16-bit lane, whose
// neighbour (the high byte) is `dHigh`/`sHigh`: the whole lanes are
// subtracted and multiplied, which adds a * (sHigh - dHigh) to the high byte;
// the neighbour's own product (its low byte) is subtracted again.
constexpr std::uint8_t BlendLowChannelOfLane(int d, int s, int dHigh, int sHigh, int a) {
  const auto laneDiff = static_cast<std::uint16_t>(((sHigh << 8) | s) - ((dHigh << 8) | d));
  const auto me = static_cast<std::uint16_t>(laneDiff * a);
  const auto mo = static_cast<std::uint16_t>(static_cast<std::uint16_t>(sHigh - dHigh) * a);
  return static_cast<std::uint8_t>(d + (me >> 8) - mo);
}

}  // namespace iu

#endif  // IU_COMPOSITE_BLEND_P_H
