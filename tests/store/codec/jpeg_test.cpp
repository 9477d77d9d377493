// The JPEG codec keeps one decompressor and one compressor per thread: what a
// file gets must not depend on what the thread coded before it, errors and
// the decompressor's renewal included. A new thread starts with new ones, so
// a file coded alone on a new thread gives the expected result.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "store/codec/codec.h"

namespace iu::store::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A smooth 37 x 19 picture with some detail (odd sizes: partial MCUs).
struct Pixels {
  static constexpr LONG kWidth = 37, kRows = 19;
  std::uint8_t bgrx[kWidth * kRows * 4];
  Pixels() {
    for (LONG y = 0; y < kRows; ++y)
      for (LONG x = 0; x < kWidth; ++x) {
        std::uint8_t* p = bgrx + (y * kWidth + x) * 4;
        p[0] = static_cast<std::uint8_t>(x * 7), p[1] = static_cast<std::uint8_t>(y * 13);
        p[2] = static_cast<std::uint8_t>((x * y) ^ 0x5A), p[3] = 0x80;
      }
  }
  Picture Of() const {
    Picture p;
    p.width = kWidth, p.rows = kRows, p.bitCount = 32, p.top = bgrx, p.step = kWidth * 4;
    return p;
  }
};

Bytes Encode(const Picture& picture, const EncodeSettings& s) {
  EncodedBlock block;
  if (EncodeImageWith(picture, s, &block) != EncodeResult::kOk) return {};
  return Bytes(block.data(), block.data() + block.size());
}

// The decoded section's bytes, or empty when the decoder refuses the file.
Bytes Decode(const Bytes& file, int bits) {
  Bitmap bitmap;
  if (!DecodeFileImage(file.data(), file.size(), bits, &bitmap)) return {};
  const auto* p = static_cast<const std::uint8_t*>(bitmap.bits());
  return Bytes(p, p + bitmap.info().bmiHeader.biSizeImage);
}

template <class F>
auto OnNewThread(F f) {
  decltype(f()) result;
  std::thread([&] { result = f(); }).join();
  return result;
}

// The file without its segments of marker `marker` (0xDB quantisation,
// 0xC4 Huffman tables).
Bytes WithoutSegments(const Bytes& file, std::uint8_t marker) {
  Bytes out(file.begin(), file.begin() + 2);
  std::size_t i = 2;
  while (i + 4 <= file.size() && file[i] == 0xFF && file[i + 1] != 0xDA) {
    const std::size_t length = (file[i + 2] << 8 | file[i + 3]) + 2u;
    if (file[i + 1] != marker) out.insert(out.end(), file.begin() + i, file.begin() + i + length);
    i += length;
  }
  out.insert(out.end(), file.begin() + i, file.end());
  return out;
}

EncodeSettings Jpeg(int quality, bool progressive, bool fullChroma, bool halfChroma) {
  EncodeSettings s;
  s.encoder = Encoder::kJpeg;
  s.quality = quality, s.progressive = progressive, s.fullChroma = fullChroma, s.halfChroma = halfChroma;
  return s;
}

TEST(JpegThreadCodec, EncodingDependsOnlyOnTheFile) {
  const Pixels pixels;
  Picture stated = pixels.Of();
  stated.xPelsPerMeter = stated.yPelsPerMeter = 11811;  // 300 dpi
  const struct {
    Picture picture;
    EncodeSettings settings;
  } cases[] = {
      {pixels.Of(), Jpeg(90, false, false, false)},
      {pixels.Of(), Jpeg(100, true, true, false)},
      {stated, Jpeg(30, false, false, true)},
      {pixels.Of(), Jpeg(1, true, false, false)},
  };
  std::vector<Bytes> alone;
  for (const auto& c : cases) {
    alone.push_back(OnNewThread([&] { return Encode(c.picture, c.settings); }));
    ASSERT_FALSE(alone.back().empty());
  }
  // Every order of two: each setting after each other one.
  for (std::size_t a = 0; a < std::size(cases); ++a)
    for (std::size_t b = 0; b < std::size(cases); ++b) {
      SCOPED_TRACE(testing::Message() << a << " then " << b);
      EXPECT_EQ(Encode(cases[a].picture, cases[a].settings), alone[a]);
      EXPECT_EQ(Encode(cases[b].picture, cases[b].settings), alone[b]);
    }
}

TEST(JpegThreadCodec, DecodingDependsOnlyOnTheFile) {
  const Pixels pixels;
  const Bytes baseline = Encode(pixels.Of(), Jpeg(75, false, false, false));
  const Bytes progressive = Encode(pixels.Of(), Jpeg(20, true, true, false));  // other tables, optimised
  ASSERT_FALSE(baseline.empty());
  ASSERT_FALSE(progressive.empty());
  Bytes truncated(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(baseline.size() / 2));
  // Without its Huffman tables a baseline file decodes with the standard
  // ones it was written with; without quantisation tables it is refused,
  // even after a file whose tables the decoder could have kept.
  const Bytes noHuffman = WithoutSegments(baseline, 0xC4), noQuant = WithoutSegments(baseline, 0xDB);
  ASSERT_LT(noHuffman.size(), baseline.size());
  ASSERT_LT(noQuant.size(), baseline.size());

  const Bytes files[] = {baseline, progressive, truncated, noHuffman, noQuant};
  std::vector<Bytes> alone[2];
  for (const Bytes& file : files)
    for (int i = 0; i < 2; ++i) alone[i].push_back(OnNewThread([&] { return Decode(file, i ? 32 : 24); }));
  EXPECT_FALSE(alone[0][0].empty());
  EXPECT_TRUE(alone[0][2].empty());
  EXPECT_EQ(alone[0][3], alone[0][0]);
  EXPECT_TRUE(alone[0][4].empty());

  // Enough rounds to outlast the decompressor's renewal several times.
  for (int round = 0; round < 12; ++round)
    for (std::size_t f = 0; f < std::size(files); ++f) {
      SCOPED_TRACE(testing::Message() << "round " << round << " file " << f);
      const int i = (round + static_cast<int>(f)) % 2;
      EXPECT_EQ(Decode(files[f], i ? 32 : 24), alone[i][f]);
    }
}

}  // namespace
}  // namespace iu::store::codec
