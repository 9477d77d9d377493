// File access by wide name on Linux: a wide system, names in UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/utf16.h"
#include "platform/files.h"
#include "platform/files_p.h"

namespace iu::platform {
namespace {

// -1 not yet known, 0 narrow-only, 1 wide.
std::atomic<int> g_wide{-1};
std::atomic<int> g_versionQueries{0};

int Fd(FileHandle h) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(h) - 1);
}
FileHandle Handle(int fd) {
  return reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(fd) + 1);
}

bool Narrow(const WCHAR* path, std::string* out) {
  return path && Utf16ToUtf8(path, out);
}

}  // namespace

bool IsWideCharPlatform() {
  int flag = g_wide.load(std::memory_order_acquire);
  if (flag < 0) {
    // The system's file functions take UTF-8 names: every name a host can
    // pass in UTF-16 is representable, so this is a wide system.
    g_versionQueries.fetch_add(1, std::memory_order_relaxed);
    flag = 1;
    g_wide.store(flag, std::memory_order_release);
  }
  return flag == 1;
}

int VersionQueriesForTesting() {
  return g_versionQueries.load();
}

int WideToAnsi(const WCHAR* wide, char* out, int outSize) {
  std::string narrow;
  if (!wide || !out || outSize <= 0 || !Utf16ToUtf8(wide, &narrow)) return 0;
  if (narrow.size() + 1 > static_cast<std::size_t>(outSize)) return 0;
  std::memcpy(out, narrow.c_str(), narrow.size() + 1);
  return static_cast<int>(narrow.size() + 1);
}

std::FILE* OpenFileStream(const WCHAR* path, const WCHAR* mode) {
  std::string narrowPath, narrowMode;
  IsWideCharPlatform();
  if (!Narrow(path, &narrowPath) || !Narrow(mode, &narrowMode)) return nullptr;
  return std::fopen(narrowPath.c_str(), narrowMode.c_str());
}

int QueryFileStatus(const WCHAR* path, FileStatus* status) {
  std::string narrow;
  if (!status || !Narrow(path, &narrow)) return -1;
  struct stat st {};
  if (::stat(narrow.c_str(), &st) != 0) return -1;
  status->size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

FileHandle CreateFileHandle(const WCHAR* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, FileHandle) {
  std::string narrow;
  if (!Narrow(path, &narrow)) return kInvalidFileHandle;
  int flags = O_CLOEXEC;
  const bool read = access & kGenericRead, write = access & kGenericWrite;
  flags |= read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case kCreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case kOpenExisting:
      break;
    case kOpenAlways:
      flags |= O_CREAT;
      break;
    case kTruncateExisting:
      flags |= O_TRUNC;
      break;
    default:
      return kInvalidFileHandle;
  }
  const int fd = ::open(narrow.c_str(), flags, 0666);
  return fd < 0 ? kInvalidFileHandle : Handle(fd);
}

bool WriteFileHandle(FileHandle file, const void* data, DWORD size, DWORD* written) {
  if (written) *written = 0;
  if (file == kInvalidFileHandle || !file) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  const DWORD allowed = TakeWriteAllowance(size);
  DWORD done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(Fd(file), p + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return done == size;
}

bool FlushFileHandle(FileHandle file) {
  return file != kInvalidFileHandle && file && ::fsync(Fd(file)) == 0;
}

bool CloseFileHandle(FileHandle file) {
  return file != kInvalidFileHandle && file && ::close(Fd(file)) == 0;
}

bool MoveFileReplacing(const WCHAR* from, const WCHAR* to) {
  std::string a, b;
  return Narrow(from, &a) && Narrow(to, &b) && ::rename(a.c_str(), b.c_str()) == 0;
}

bool DeleteFilePath(const WCHAR* path) {
  std::string narrow;
  return Narrow(path, &narrow) && ::unlink(narrow.c_str()) == 0;
}

}  // namespace iu::platform
