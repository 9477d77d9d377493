// Characters of the text that are not laid out on their own: surrogate
// pairs (one character in two code units) and combining marks.
#ifndef IU_TEXT_COMBINING_H
#define IU_TEXT_COMBINING_H

#include <cstdint>

namespace iu::text {

constexpr bool IsHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
// The code point of a high and a low surrogate.
constexpr char32_t CodePointOf(std::uint32_t high, std::uint32_t low) {
  return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

// A nonspacing or enclosing mark (general category Mn or Me): drawn over the
// character before it.
bool IsCombiningMark(char32_t code);

}  // namespace iu::text

#endif  // IU_TEXT_COMBINING_H
