/*
 * Creates the tested object through its class factory, as a COM client would, and ties its
 * lifetime to one test. SetUp() obtains both interfaces, and TearDown() releases them before
 * asking whether the module could unload, which turns a forgotten reference into a test failure.
 * The record helpers reach pixels by memory row, with a stride worked out from the header and not
 * read from the record.
 */
#include "component.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/utf16.h"

namespace iu::test {

IImageUtility* CreateUtility() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return nullptr;
  IImageUtility* utility = nullptr;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
  // Released whether or not an object was made, since a factory still held would fail the unload
  // check in TearDown().
  factory->Release();
  return utility;
}

void ComponentTest::SetUp() {
  utility = CreateUtility();
  ASSERT_NE(utility, nullptr);
  ASSERT_EQ(utility->QueryInterface(IID_IImageBounds, reinterpret_cast<void**>(&bounds)), S_OK);
}

void ComponentTest::TearDown() {
  // Either pointer may be null here, because GoogleTest runs TearDown() even after a fatal failure
  // in SetUp().
  if (bounds) bounds->Release();
  if (utility) utility->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK) << "an object, class factory or server lock was leaked";
}

namespace {
std::int64_t Stride(const DibImage* image) {
  const BITMAPINFOHEADER& h = image->info.bmiHeader;
  // Width 2 at 24 bits gives (6 + 3) & ~3 = 8 bytes; 32-bit rows need no rounding.
  return h.biBitCount == 32 ? std::int64_t{h.biWidth} * 4 : (std::int64_t{h.biWidth} * 3 + 3) & ~std::int64_t{3};
}
}  // namespace

// Rows come out in memory order without padding, so a bottom-up image starts with the picture's
// bottom row.
std::vector<std::uint8_t> RecordPixels(const DibImage* image) {
  const BITMAPINFOHEADER& h = image->info.bmiHeader;
  const std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  const std::int64_t used = std::int64_t{h.biWidth} * (h.biBitCount / 8);
  const auto* p = static_cast<const std::uint8_t*>(image->bits);
  std::vector<std::uint8_t> out;
  for (std::int64_t r = 0; r < rows; ++r) out.insert(out.end(), p + r * Stride(image), p + r * Stride(image) + used);
  return out;
}

std::uint32_t RecordPixel(const DibImage* image, std::int64_t x, std::int64_t memoryRow) {
  const int bytes = image->info.bmiHeader.biBitCount / 8;
  const auto* p = static_cast<const std::uint8_t*>(image->bits) + memoryRow * Stride(image) + x * bytes;
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

void SetRecordPixel(DibImage* image, std::int64_t x, std::int64_t memoryRow, std::uint32_t bgra) {
  const int bytes = image->info.bmiHeader.biBitCount / 8;
  auto* p = static_cast<std::uint8_t*>(image->bits) + memoryRow * Stride(image) + x * bytes;
  // At 24 bits the top byte of `bgra` is dropped.
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(bgra >> (8 * i));
}

std::u16string Wide(const std::string& utf8) {
  return Utf8ToUtf16(utf8);
}

std::string TempFolder(const std::string& name) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  // With no system temporary folder, the current directory is used.
  if (ec) base = ".";
  const std::filesystem::path folder = base / ("iu-test-" + name + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(folder, ec);
  return folder.string();
}

}  // namespace iu::test
