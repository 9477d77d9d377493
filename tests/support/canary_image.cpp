/*
 * Backs a DibImage record with one heap block and addresses it by memory row, row 0 being the
 * lowest address whatever the sign of the height. The constructor fixes the stride and byte count
 * that the other methods index with. Pixels() takes a tight copy without padding, which
 * SetPixels() can restore and FirstDifference() can compare, so a test can snapshot an image, run
 * an operation and look for changes.
 */
#include "canary_image.h"

#include <cstring>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define IU_ASAN 1
#endif

namespace iu::test {

CanaryImage::CanaryImage(LONG width, LONG height, int bitCount, std::size_t guardBytes) : guard_(guardBytes) {
  width_ = width;
  // Widened before the negation, because the lowest LONG has no positive counterpart in 32 bits.
  rows_ = height < 0 ? -static_cast<std::int64_t>(height) : height;
  pixelBytes_ = bitCount == 24 ? 3 : 4;
  // A negative width counts as zero for the layout, while the header below still gets the caller's
  // value.
  const std::int64_t w = width > 0 ? width : 0;
  // 24-bit rows round up to a multiple of 4: width 5 gives (15 + 3) & ~3 = 16, leaving one padding
  // byte.
  stride_ = bitCount == 24 ? (w * 3 + 3) & ~std::int64_t{3} : w * 4;
  bytes_ = static_cast<std::size_t>(stride_ * rows_);
  block_ = new std::uint8_t[bytes_ + 2 * guard_];
  std::memset(block_, kCanary, bytes_ + 2 * guard_);
  pixels_ = block_ + guard_;
  std::memset(pixels_, 0, bytes_);
  // Padding of 24-bit rows holds canaries too.
  for (std::int64_t r = 0; r < rows_; ++r)
    for (std::int64_t b = w * pixelBytes_; b < stride_; ++b) pixels_[r * stride_ + b] = kCanary;

  BITMAPINFOHEADER& h = record_.info.bmiHeader;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biSizeImage = static_cast<DWORD>(bytes_);
  record_.bits = pixels_;
  record_.stride = static_cast<DWORD>(stride_);
  // Must come last: the fills above write to the guards.
  Poison(true);
}

CanaryImage::~CanaryImage() {
  Poison(false);
  delete[] block_;
}

// Const because it changes only the sanitizer's view of the guards, not their bytes; without
// AddressSanitizer it does nothing.
void CanaryImage::Poison([[maybe_unused]] bool on) const {
#if defined(IU_ASAN)
  if (on) {
    ASAN_POISON_MEMORY_REGION(block_, guard_);
    ASAN_POISON_MEMORY_REGION(pixels_ + bytes_, guard_);
  } else {
    ASAN_UNPOISON_MEMORY_REGION(block_, guard_);
    ASAN_UNPOISON_MEMORY_REGION(pixels_ + bytes_, guard_);
  }
#endif
}

std::uint32_t CanaryImage::Get32(std::int64_t x, std::int64_t memoryRow) const {
  const std::uint8_t* p = At(x, memoryRow);
  std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  // The cast keeps the shift out of int's sign bit. At 24 bits the top byte stays zero, so bytes
  // 1, 2, 3 read as 0x030201.
  if (pixelBytes_ == 4) v |= static_cast<std::uint32_t>(p[3]) << 24;
  return v;
}

void CanaryImage::Set32(std::int64_t x, std::int64_t memoryRow, std::uint32_t bgra) {
  std::uint8_t* p = At(x, memoryRow);
  for (int i = 0; i < pixelBytes_; ++i) p[i] = static_cast<std::uint8_t>(bgra >> (8 * i));
}

void CanaryImage::FillRandom(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::int64_t r = 0; r < rows_; ++r)
    for (std::int64_t b = 0; b < std::int64_t{width_ > 0 ? width_ : 0} * pixelBytes_; ++b)
      pixels_[r * stride_ + b] = static_cast<std::uint8_t>(byte(rng));
}

void CanaryImage::Fill(std::uint32_t bgra) {
  for (std::int64_t r = 0; r < rows_; ++r)
    for (std::int64_t x = 0; x < width_; ++x) Set32(x, r, bgra);
}

bool CanaryImage::CanariesIntact() const {
  // The guards must be readable while they are checked. The loops stop through `ok` instead of
  // returning, so the guards are poisoned again on failure too.
  Poison(false);
  bool ok = true;
  for (std::size_t i = 0; i < guard_ && ok; ++i) ok = block_[i] == kCanary && pixels_[bytes_ + i] == kCanary;
  const std::int64_t used = std::int64_t{width_ > 0 ? width_ : 0} * pixelBytes_;
  for (std::int64_t r = 0; r < rows_ && ok; ++r)
    for (std::int64_t b = used; b < stride_ && ok; ++b) ok = pixels_[r * stride_ + b] == kCanary;
  Poison(true);
  return ok;
}

std::vector<std::uint8_t> CanaryImage::Pixels() const {
  std::vector<std::uint8_t> out;
  const std::int64_t used = std::int64_t{width_ > 0 ? width_ : 0} * pixelBytes_;
  out.reserve(static_cast<std::size_t>(used * rows_));
  for (std::int64_t r = 0; r < rows_; ++r) out.insert(out.end(), pixels_ + r * stride_, pixels_ + r * stride_ + used);
  return out;
}

void CanaryImage::SetPixels(const std::vector<std::uint8_t>& pixels) {
  const std::int64_t used = std::int64_t{width_ > 0 ? width_ : 0} * pixelBytes_;
  // A snapshot of another size is ignored and the image stays as it was.
  if (used == 0 || pixels.size() != static_cast<std::size_t>(used * rows_)) return;
  for (std::int64_t r = 0; r < rows_; ++r)
    std::memcpy(pixels_ + r * stride_, pixels.data() + r * used, static_cast<std::size_t>(used));
}

std::string CanaryImage::FirstDifference(const std::vector<std::uint8_t>& before) const {
  const std::vector<std::uint8_t> now = Pixels();
  if (now.size() != before.size()) return "size differs";
  const std::int64_t used = std::int64_t{width_ > 0 ? width_ : 0} * pixelBytes_;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != before[i]) {
      std::ostringstream s;
      // With 24-bit pixels and width 5, `used` is 15, so index 20 is row 1, column 5 / 3 = 1, byte
      // 2.
      const std::int64_t row = static_cast<std::int64_t>(i) / used;
      const std::int64_t col = (static_cast<std::int64_t>(i) % used) / pixelBytes_;
      s << "pixel (" << col << ", memory row " << row << ") byte " << (static_cast<std::int64_t>(i) % pixelBytes_)
        << ": " << int(before[i]) << " -> " << int(now[i]);
      return s.str();
    }
  }
  return "";
}

}  // namespace iu::test
