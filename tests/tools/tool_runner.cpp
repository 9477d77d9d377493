/*
 * Starts a program from the test program's own folder, sends its output streams to temporary
 * files, waits for it to end and returns the exit status with the text of both files. A second
 * part decodes BMP files by hand, so that a test can check pictures without using the component
 * that wrote them. Callers pass names as UTF-8 strings, and PathOf and Utf8Of convert between
 * these and file system paths. ScratchFolder makes its folder in the constructor and deletes it
 * with all its contents in the destructor.
 */
#include "tool_runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace iu::test {
namespace {

namespace fs = std::filesystem;

// Goes through char8_t because a path built from plain char is read in the platform's narrow
// encoding, which on Windows need not be UTF-8.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The generic form has forward slashes on Windows too, which matches the separator that
// ScratchFolder's operator/ adds.
std::string Utf8Of(const fs::path& path) {
  const std::u8string s = path.generic_u8string();
  return std::string(s.begin(), s.end());
}

std::string ReadAll(const fs::path& path) {
  // Binary mode keeps line ends and BMP offsets as they are in the file. A file that cannot be
  // opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path ProgramFolder() {
#if defined(_WIN32)
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  return fs::path(std::wstring(buffer, n)).parent_path();
#else
  return fs::canonical("/proc/self/exe").parent_path();
#endif
}

#if defined(_WIN32)
std::wstring Widen(const std::string& utf8) {
  // MultiByteToWideChar rejects a length of zero, so the empty string is answered here. The first
  // call below measures, the second fills; with an explicit length no terminator is counted.
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Quotes one argument so that the C runtime's parser gives it back unchanged.
std::wstring Quote(const std::wstring& arg) {
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Backslashes are held back until the next character is known, because the parser treats them
  // specially only before a quote. One backslash followed by a quote becomes three backslashes and
  // the quote; before any other character the run is copied unchanged.
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote follows these, so they are doubled: an argument ending in one backslash ends
  // in two, and the quote still closes it.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}
#endif

}  // namespace

ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  // The status stays -1 if no child process could be started or, on POSIX, if a signal ended it.
  ToolResult result;
  static int serial = 0;
  const fs::path capture = fs::temp_directory_path() /
                           ("iu-tool-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++serial));
  const fs::path outFile = capture.string() + ".out";
  const fs::path errFile = capture.string() + ".err";
#if defined(_WIN32)
  const fs::path exe = ProgramFolder() / (program + ".exe");
  // The program's own path comes first because the child's C runtime takes argv[0] from the
  // command line.
  std::wstring command = Quote(exe.wstring());
  for (const std::string& arg : args) command += L" " + Quote(Widen(arg));
  // The handles must be marked inheritable here, and CreateProcessW must be told to inherit, for
  // the child to write to them.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileW(outFile.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE err = CreateFileW(errFile.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE in = input.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(PathOf(input).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  startup.hStdInput = input.empty() ? GetStdHandle(STD_INPUT_HANDLE) : in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // The command line is passed through data() because CreateProcessW may write to that buffer.
  if (CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    // There is no time limit: a program that hangs also hangs the test.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // These handles do not share delete access, so they must be closed before the files can be
  // removed below.
  CloseHandle(out);
  CloseHandle(err);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
#else
  const fs::path exe = ProgramFolder() / program;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    if (!input.empty()) {
      const int in = open(input.c_str(), O_RDONLY);
      // The child leaves with _exit so that it does not flush stdio buffers or run exit handlers
      // copied from the test program. Status 126 means the input file could not be opened, 127
      // that the program could not be run.
      if (in < 0) _exit(126);
      dup2(in, 0);
    }
    std::vector<char*> argv;
    std::string path = exe.string();
    argv.push_back(path.data());
    // execv takes pointers to non-const characters and a null at the end. The copies own the text
    // and must not change once their pointers are taken.
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
#endif
  result.out = ReadAll(outFile);
  result.err = ReadAll(errFile);
  std::error_code ec;
  // The error_code overload keeps a file that cannot be deleted from throwing and losing the
  // result.
  fs::remove(outFile, ec);
  fs::remove(errFile, ec);
  return result;
}

std::string ExamplesFolder() {
  const char* data = std::getenv("IU_TEST_DATA");
  // Goes up two levels: "src/tests/data" gives "src/examples", and the default gives "examples"
  // relative to the current folder. A trailing slash would count as a level.
  return Utf8Of(PathOf(data ? data : "tests/data").parent_path().parent_path() / "examples");
}

ScratchFolder::ScratchFolder(const std::string& name) {
  const fs::path folder =
      fs::temp_directory_path() / ("iu-tools-" + name + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  path_ = Utf8Of(folder);
}

ScratchFolder::~ScratchFolder() {
  // An exception must not leave a destructor, so a failed removal is ignored.
  std::error_code ec;
  fs::remove_all(PathOf(path_), ec);
}

std::vector<std::string> ScratchFolder::Files() const {
  std::vector<std::string> names;
  // Lists direct entries only, subfolders included, in no particular order; sort before comparing
  // with a list.
  for (const auto& entry : fs::directory_iterator(PathOf(path_))) names.push_back(Utf8Of(entry.path().filename()));
  return names;
}

bool FileExists(const std::string& utf8Path) {
  std::error_code ec;
  return fs::exists(PathOf(utf8Path), ec);
}

bool ReadBmp(const std::string& utf8Path, Picture* picture, std::string* error) {
  const std::string data = ReadAll(PathOf(utf8Path));
  const auto u8 = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])); };
  const auto u16 = [&](std::size_t at) { return u8(at) | (u8(at + 1) << 8); };
  const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  // 54 bytes are the 14-byte file header plus the smallest accepted info header of 40, which
  // covers the fixed fields read below. The comma makes each such return set the message and yield
  // false.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return *error = "not a BMP file", false;
  const std::uint32_t offset = u32(10), headerSize = u32(14);
  const auto width = static_cast<std::int32_t>(u32(18));
  const auto height = static_cast<std::int32_t>(u32(22));
  const std::uint32_t bits = u16(28), compression = u32(30);
  if (headerSize < 40 || width <= 0 || height == 0 || (bits != 24 && bits != 32)) {
    return *error = "unsupported BMP header", false;
  }
  // Channel masks: the standard layout unless the file gives its own.
  std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, bits == 32 ? 0xFF000000u : 0};
  if (compression == 3) {
    // Headers of 52 bytes or more hold the masks themselves, at 14 + 40 = 54. After a shorter
    // header the masks follow it; with 40 bytes that is also 54. The alpha mask is read only from
    // 56 bytes up, otherwise the default stays.
    const std::size_t at = headerSize >= 52 ? 54 : 14 + headerSize;
    for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i) masks[i] = u32(at + 4 * i);
  } else if (compression != 0) {
    return *error = "compressed BMP", false;
  }
  // Widened before the sign change, since the lowest 32-bit value has no positive counterpart.
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes and are stored in
  // 12.
  const std::int64_t stride = (std::int64_t{width} * bits / 8 + 3) & ~std::int64_t{3};
  if (static_cast<std::int64_t>(offset) + stride * rows > static_cast<std::int64_t>(data.size())) {
    return *error = "truncated BMP", false;
  }
  const auto channel = [](std::uint32_t v, std::uint32_t mask) -> std::uint32_t {
    // A picture without an alpha mask, such as a 24-bit one, reads as opaque. The test also keeps
    // the shift loop from running for ever on a zero mask.
    if (!mask) return 255;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return (v & mask) >> shift;
  };
  picture->width = width;
  picture->height = static_cast<int>(rows);
  picture->bits = static_cast<int>(bits);
  picture->pixels.assign(static_cast<std::size_t>(width * rows), 0);
  for (std::int64_t y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first: with 4 rows, picture row 0 is file
    // row 3.
    const std::int64_t fileRow = height > 0 ? rows - 1 - y : y;
    const std::size_t base = offset + static_cast<std::size_t>(fileRow * stride);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::size_t p = base + static_cast<std::size_t>(x) * bits / 8;
      const std::uint32_t v = bits == 32 ? u32(p) : (u8(p) | (u8(p + 1) << 8) | (u8(p + 2) << 16));
      const std::uint32_t argb = (channel(v, masks[3]) << 24) | (channel(v, masks[0]) << 16) |
                                 (channel(v, masks[1]) << 8) | channel(v, masks[2]);
      picture->pixels[static_cast<std::size_t>(y * width + x)] = argb;
    }
  }
  return true;
}

}  // namespace iu::test
