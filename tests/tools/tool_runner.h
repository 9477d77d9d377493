// Running the built command-line programs from a test, and reading the BMP
// files they write without the component (an independent decoder).
#ifndef IU_TESTS_TOOLS_TOOL_RUNNER_H
#define IU_TESTS_TOOLS_TOOL_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

namespace iu::test {

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` (a name in the test program's own folder, without ".exe")
// with UTF-8 arguments, capturing both output streams; standard input comes
// from the file `input` when one is named.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = "");

// The folder of the source tree's examples/ (from IU_TEST_DATA).
std::string ExamplesFolder();

// An empty folder of the test's own, removed by the destructor.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  // A path inside the folder (UTF-8).
  std::string operator/(const std::string& file) const { return path_ + "/" + file; }
  const std::string& path() const { return path_; }
  // The names of the files in the folder.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
};

bool FileExists(const std::string& utf8Path);

// A decoded picture: pixels 0xAARRGGBB, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  int bits = 0;  // 24 or 32
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads an uncompressed 24- or 32-bit BMP (BI_RGB or BI_BITFIELDS, either
// orientation). False with `error` set otherwise.
bool ReadBmp(const std::string& utf8Path, Picture* picture, std::string* error);

}  // namespace iu::test

#endif  // IU_TESTS_TOOLS_TOOL_RUNNER_H
