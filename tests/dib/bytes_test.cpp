// Integers in byte buffers: both byte orders, and a checked reader that never
// reads past its buffer.
#include "dib/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace iu {
namespace {

constexpr std::uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0xFE};

TEST(ByteOrder, LoadsAndStoresPutTheLowByteWhereTheOrderSays) {
  EXPECT_EQ(LoadLE16(kBytes), 0x0201u);
  EXPECT_EQ(LoadBE16(kBytes), 0x0102u);
  EXPECT_EQ(LoadLE32(kBytes + 1), 0xFE040302u);  // a high top bit stays unsigned
  EXPECT_EQ(LoadBE32(kBytes + 1), 0x020304FEu);
  std::uint8_t out[6] = {};
  StoreLE32(out, 0xA1B2C3D4u);
  StoreLE16(out + 4, 0xE5F6u);
  EXPECT_EQ(LoadLE32(out), 0xA1B2C3D4u);
  EXPECT_EQ(LoadLE16(out + 4), 0xE5F6u);
  EXPECT_EQ(out[0], 0xD4);
}

TEST(ByteReader, ReadsEachWidthInItsOrder) {
  const ByteReader little(kBytes, sizeof(kBytes), Endian::kLittle), big(kBytes, sizeof(kBytes), Endian::kBig);
  EXPECT_EQ(little.U8(4), 0xFEu);
  EXPECT_EQ(little.U16(1), 0x0302u);
  EXPECT_EQ(big.U16(1), 0x0203u);
  EXPECT_EQ(little.U24(2), 0xFE0403u);
  EXPECT_EQ(big.U24(2), 0x0304FEu);
  EXPECT_EQ(little.U32(1), 0xFE040302u);
  EXPECT_EQ(big.U32(0), 0x01020304u);
}

TEST(ByteReader, ReadsCrossingTheEndGiveZeroAndHasNeverWraps) {
  // A heap buffer of exactly five bytes, so that the sanitizer build would
  // report any byte read after it.
  const std::vector<std::uint8_t> data(kBytes, kBytes + sizeof(kBytes));
  const ByteReader r(data.data(), data.size(), Endian::kBig);
  EXPECT_EQ(r.U32(1), 0x020304FEu);  // the last four bytes still read
  EXPECT_EQ(r.U32(2), 0u);
  EXPECT_EQ(r.U24(3), 0u);
  EXPECT_EQ(r.U16(4), 0u);
  EXPECT_EQ(r.U8(5), 0u);
  constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
  EXPECT_TRUE(r.Has(5, 0));
  EXPECT_FALSE(r.Has(6, 0));
  EXPECT_FALSE(r.Has(1, kHuge));  // at + count would wrap to a small number
  EXPECT_FALSE(r.Has(kHuge, 2));
  EXPECT_EQ(r.U16(kHuge), 0u);
}

}  // namespace
}  // namespace iu
