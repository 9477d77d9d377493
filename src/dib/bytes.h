// Integers stored in byte buffers, little- or big-endian, without alignment
// assumptions: the plain loads and stores for buffers whose size the caller
// has checked, and a reader that checks every offset itself.
#ifndef IU_DIB_BYTES_H
#define IU_DIB_BYTES_H

#include <cstddef>
#include <cstdint>

namespace iu {

constexpr std::uint16_t LoadLE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t LoadLE32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
constexpr std::uint16_t LoadBE16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr std::uint32_t LoadBE32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
constexpr void StoreLE16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void StoreLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

enum class Endian { kLittle, kBig };

// Reads unsigned integers of one byte order at offsets into a buffer of known
// size. A read that does not lie wholly inside the buffer gives 0, so a
// parser that forgets a Has() check reads zeros, never past the end.
class ByteReader {
 public:
  constexpr ByteReader(const std::uint8_t* data, std::size_t size, Endian endian)
      : data_(data), size_(size), big_(endian == Endian::kBig) {}

  // True when bytes [at, at + count) lie inside the buffer (no overflow).
  constexpr bool Has(std::size_t at, std::size_t count) const { return at <= size_ && count <= size_ - at; }

  constexpr std::uint32_t U8(std::size_t at) const { return Has(at, 1) ? data_[at] : 0; }
  constexpr std::uint32_t U16(std::size_t at) const {
    if (!Has(at, 2)) return 0;
    return big_ ? LoadBE16(data_ + at) : LoadLE16(data_ + at);
  }
  constexpr std::uint32_t U24(std::size_t at) const {
    if (!Has(at, 3)) return 0;
    const std::uint32_t b0 = data_[at], b1 = data_[at + 1], b2 = data_[at + 2];
    return big_ ? (b0 << 16) | (b1 << 8) | b2 : b0 | (b1 << 8) | (b2 << 16);
  }
  constexpr std::uint32_t U32(std::size_t at) const {
    if (!Has(at, 4)) return 0;
    return big_ ? LoadBE32(data_ + at) : LoadLE32(data_ + at);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool big_;
};

}  // namespace iu

#endif  // IU_DIB_BYTES_H
