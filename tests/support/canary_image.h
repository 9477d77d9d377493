// Test images whose buffers are fenced: guard bytes before and after the
// pixels, and canary bytes in the padding at the end of every 24-bit row.
// Under AddressSanitizer the guards are also poisoned, so a read outside the
// pixels is reported at once; in every build CanariesIntact() tells whether
// anything was written outside them.
#ifndef IU_TESTS_SUPPORT_CANARY_IMAGE_H
#define IU_TESTS_SUPPORT_CANARY_IMAGE_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

namespace iu::test {

inline constexpr std::uint8_t kCanary = 0xA5;

class CanaryImage {
 public:
  // width may be 0 or negative and height 0 (the buffer then holds no pixel);
  // bitCount is 24 or 32 (other values give a 32-bit-sized buffer and keep
  // the bit count in the header, for refusal tests).
  CanaryImage(LONG width, LONG height, int bitCount, std::size_t guardBytes = 64);
  ~CanaryImage();
  CanaryImage(const CanaryImage&) = delete;
  CanaryImage& operator=(const CanaryImage&) = delete;

  BITMAPINFOHEADER* header() { return &record_.info.bmiHeader; }
  const BITMAPINFOHEADER* header() const { return &record_.info.bmiHeader; }
  std::uint8_t* bits() { return pixels_; }
  const std::uint8_t* bits() const { return pixels_; }
  // A record pointing at these pixels (no bitmap), usable as a handle.
  DibImage* record() { return &record_; }

  LONG width() const { return width_; }
  std::int64_t rows() const { return rows_; }
  bool topDown() const { return record_.info.bmiHeader.biHeight < 0; }
  int pixelBytes() const { return pixelBytes_; }
  std::int64_t stride() const { return stride_; }
  std::size_t pixelByteCount() const { return bytes_; }

  std::uint8_t* At(std::int64_t x, std::int64_t memoryRow) { return pixels_ + memoryRow * stride_ + x * pixelBytes_; }
  const std::uint8_t* At(std::int64_t x, std::int64_t memoryRow) const {
    return pixels_ + memoryRow * stride_ + x * pixelBytes_;
  }
  // Pixel (x, picture row counted from the top).
  std::uint8_t* AtTop(std::int64_t x, std::int64_t rowFromTop) {
    return At(x, topDown() ? rowFromTop : rows_ - 1 - rowFromTop);
  }
  std::uint32_t Get32(std::int64_t x, std::int64_t memoryRow) const;
  void Set32(std::int64_t x, std::int64_t memoryRow, std::uint32_t bgra);

  void FillRandom(std::mt19937& rng);
  // Fills every pixel with `bgra` (the low three bytes at 24 bits).
  void Fill(std::uint32_t bgra);

  // True when the guards and the 24-bit row padding still hold kCanary.
  bool CanariesIntact() const;
  // The pixel bytes (padding excluded), row after row.
  std::vector<std::uint8_t> Pixels() const;
  // Replaces the pixel bytes with `pixels` (as Pixels() returns them).
  void SetPixels(const std::vector<std::uint8_t>& pixels);
  // Describes the first difference of pixel bytes with `before`, or "".
  std::string FirstDifference(const std::vector<std::uint8_t>& before) const;

 private:
  void Poison(bool on) const;

  DibImage record_{};
  LONG width_ = 0;
  std::int64_t rows_ = 0;
  int pixelBytes_ = 4;
  std::int64_t stride_ = 0;
  std::size_t bytes_ = 0;
  std::size_t guard_ = 0;
  std::uint8_t* block_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
};

}  // namespace iu::test

#endif  // IU_TESTS_SUPPORT_CANARY_IMAGE_H
