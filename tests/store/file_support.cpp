/*
 * Helpers for the tests: finding test data, keeping scratch files in a throwaway folder, moving
 * whole files in and out of memory, and making and reading pictures with known pixels.
 * PatternImage fills an image from PatternPixel, and PicturePixel reads one back; both count rows
 * from the top of the picture, so bottom-up and top-down images compare directly. Environment
 * variables choose the data folder and whether written files are also kept as seeds. Most file
 * system calls take an error code, so a failure shows up as an empty list or a missing file, not
 * an exception.
 */
#include "file_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#if defined(_WIN32)
#include <windows.h>
// windows.h first.
#include <psapi.h>
#endif

namespace iu::test {
namespace fs = std::filesystem;

namespace {

std::string DataRoot() {
  const char* root = std::getenv("IU_TEST_DATA");
  std::string r = root ? root : "tests/data";
  // Wine maps drive Z: to the Unix root, so "/src/data" becomes "Z:/src/data".
  if (kWindows && !r.empty() && r[0] == '/') r = "Z:" + r;
  return r;
}

}  // namespace

WidePath DataPath(const std::string& relative) {
  return (fs::path(DataRoot()) / relative).u16string();
}

std::vector<std::string> DataFolderNames(const std::string& relative) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(DataRoot()) / relative, ec))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

TestFolder::TestFolder(const std::string& name) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = ".";
  std::random_device device;
  // The random number keeps runs that use the same name apart.
  const fs::path folder = base / ("iu-files-" + name + "-" + std::to_string(device()));
  fs::create_directories(folder, ec);
  folder_ = folder.u16string();
}

TestFolder::~TestFolder() {
  std::error_code ec;
  fs::remove_all(fs::path(folder_), ec);
}

WidePath TestFolder::Path(const std::u16string& name) const {
  return (fs::path(folder_) / fs::path(name)).u16string();
}

WidePath TestFolder::Path(const std::string& name) const {
  return Path(fs::path(name).u16string());
}

// Lists subfolders as well as files, so a leftover temporary file shows up; sorted so tests can
// compare with a fixed list.
std::vector<std::u16string> TestFolder::Names() const {
  std::vector<std::u16string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(folder_), ec))
    names.push_back(entry.path().filename().u16string());
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadAll(const WidePath& path, Bytes* out) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteAll(const WidePath& path, const Bytes& bytes) {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Each channel stays within a byte: blue runs 20 to 220, green 230 down to 50, red from 60 to
// below 210. The divisor of 1 covers a single column or row.
std::uint32_t PatternPixel(int x, int y, int width, int height) {
  const int b = 20 + (x * 200) / (width > 1 ? width - 1 : 1);
  const int g = 230 - (y * 180) / (height > 1 ? height - 1 : 1);
  const int r = 60 + ((x + y) * 150) / (width + height);
  // Alpha steps through 0 ... 255 along the picture, both ends included.
  const int n = width * height;
  // For 13 x 7 pixels, index 0 gives 0 and index 90 gives 90 * 255 / 90 = 255. A single pixel is
  // opaque, which avoids dividing by zero.
  const int a = n > 1 ? ((y * width + x) * 255) / (n - 1) : 255;
  return static_cast<std::uint32_t>(b) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(a) << 24);
}

DibImage* PatternImage(IImageUtility* utility, LONG width, LONG height, int bitCount) {
  DibImage* image = utility->CreateImage(width, height, bitCount);
  if (!image) return nullptr;
  const int rows = height < 0 ? -height : height;
  const int bytes = bitCount / 8;
  for (int y = 0; y < rows; ++y) {
    // A positive height means bottom-up: with 7 rows, picture row 0 lands in memory row 6.
    const int memoryRow = height < 0 ? y : rows - 1 - y;
    auto* row = static_cast<std::uint8_t*>(image->bits) + static_cast<std::size_t>(memoryRow) * image->stride;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = PatternPixel(x, y, width, rows);
      // Low byte first: blue, green, red, then alpha, which 24-bit images drop.
      for (int i = 0; i < bytes; ++i) row[x * bytes + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }
  return image;
}

std::uint32_t PicturePixel(const DibImage* image, int x, int y) {
  const BITMAPINFOHEADER& h = image->info.bmiHeader;
  const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const int memoryRow = h.biHeight < 0 ? y : rows - 1 - y;
  const int bytes = h.biBitCount / 8;
  // Rows of 24 bits are padded to four bytes: width 13 gives 39, rounded up to 40.
  const std::size_t stride =
      bytes == 4 ? std::size_t(h.biWidth) * 4 : (std::size_t(h.biWidth) * 3 + 3) & ~std::size_t{3};
  const auto* p = static_cast<const std::uint8_t*>(image->bits) + memoryRow * stride + x * bytes;
  // Pixels without alpha read as opaque.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(bytes == 4 ? p[3] : 255) << 24);
}

void SaveSeed(const std::string& kind, const std::string& name, const Bytes& bytes) {
  const char* root = std::getenv("IU_SEED_CORPUS");
  if (!root || !*root) return;
  std::error_code ec;
  const fs::path folder = fs::path(root) / kind;
  fs::create_directories(folder, ec);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t PeakMemory(bool reset) {
#if defined(_WIN32)
  (void)reset;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PeakWorkingSetSize : 0;
#else
  // Writing 5 resets the kernel's peak resident size for this process.
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  // Reached when no VmHWM line is found.
  return 0;
#endif
}

}  // namespace iu::test
