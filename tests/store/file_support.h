// Support for the image-file tests: wide paths for test folders and data
// files, whole-file reads and writes, test pictures, and the fuzz seed corpus.
#ifndef IU_TESTS_STORE_FILE_SUPPORT_H
#define IU_TESTS_STORE_FILE_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

namespace iu::test {

using Bytes = std::vector<std::uint8_t>;
using WidePath = std::u16string;

// True in the Windows builds (the imaging component backs the codecs there).
#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// A committed file under tests/data (IU_TEST_DATA); on Windows a Unix path
// is reached through wine's drive Z:.
WidePath DataPath(const std::string& relative);
// The names of the files in a folder under tests/data, sorted.
std::vector<std::string> DataFolderNames(const std::string& relative);

// A new empty folder for one test, removed by the destructor.
class TestFolder {
 public:
  explicit TestFolder(const std::string& name);
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  WidePath Path(const std::u16string& name) const;
  WidePath Path(const std::string& name) const;
  // Names of the files now in the folder, sorted.
  std::vector<std::u16string> Names() const;

 private:
  WidePath folder_;
};

bool ReadAll(const WidePath& path, Bytes* out);
bool WriteAll(const WidePath& path, const Bytes& bytes);
inline const WCHAR* P(const WidePath& path) {
  return reinterpret_cast<const WCHAR*>(path.c_str());
}

// Pixel of the test pictures at picture (x, y), y from the top, as BGRA:
// smooth colours (so lossy codecs keep them close) and alpha running through
// 0 ... 255 with 0 and 255 present.
std::uint32_t PatternPixel(int x, int y, int width, int height);

// A new image whose picture is the test pattern; 24-bit images get the
// pattern's colours. Negative height: top-down.
DibImage* PatternImage(IImageUtility* utility, LONG width, LONG height, int bitCount);

// Picture pixel (x, y from the top) of a record, as BGRA (alpha 255 at 24 bits).
std::uint32_t PicturePixel(const DibImage* image, int x, int y);

// Peak resident memory of the process in bytes, or 0 where unknown. With
// `reset` the peak is first lowered to the current use where the system
// allows (Linux), so that earlier tests do not hide growth.
std::uint64_t PeakMemory(bool reset);

// When IU_SEED_CORPUS names a folder, stores `bytes` there under
// <kind>/<name> for the fuzz targets.
void SaveSeed(const std::string& kind, const std::string& name, const Bytes& bytes);

}  // namespace iu::test

#endif  // IU_TESTS_STORE_FILE_SUPPORT_H
