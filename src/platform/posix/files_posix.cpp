// File access by wide name on Linux: a wide system, names in UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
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

// UTF-8 from the file system back to UTF-16; false for bytes that are not
// UTF-8 (no name a host could have passed).
bool Widen(const std::string& narrow, std::basic_string<WCHAR>* out) {
  const std::u16string wide = Utf8ToUtf16(narrow);
  std::string back;
  if (!Utf16ToUtf8(reinterpret_cast<const WCHAR*>(wide.c_str()), &back) || back != narrow) return false;
  out->assign(reinterpret_cast<const WCHAR*>(wide.c_str()), wide.size());
  return true;
}

// The kernel's own bound on the links followed in one name lookup.
constexpr int kMaxLinks = 40;

// The contents of the symbolic link `name`; false when it cannot be read.
bool ReadLink(const std::string& name, std::size_t sizeHint, std::string* out) {
  // st_size is the length of the contents, but 0 on some file systems.
  std::size_t capacity = sizeHint > 0 ? sizeHint + 1 : 256;
  for (;;) {
    out->resize(capacity);
    const ssize_t n = ::readlink(name.c_str(), out->data(), capacity);
    if (n <= 0) return false;
    if (static_cast<std::size_t>(n) < capacity) {
      out->resize(static_cast<std::size_t>(n));
      return true;
    }
    if (capacity >= (std::size_t{1} << 16)) return false;
    capacity *= 2;
  }
}

// Gives the new file `fd` the owner, group and mode of the file it replaces.
void KeepOwnerAndMode(int fd, const struct stat& replaced) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return;  // the file stays private
  bool owner = now.st_uid == replaced.st_uid, group = now.st_gid == replaced.st_gid;
  if (!owner || !group) {
    // Only a privileged process may give a file away, but any may choose a
    // group it belongs to; EPERM is the common answer and not a failure.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) == 0) {
      owner = group = true;
    } else if (!group && ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0) {
      group = true;
    }
  }
  mode_t mode = replaced.st_mode & 0777;
  if (!group) mode = (mode & 0707) | ((mode & 07) << 3);
  // Set-ID and sticky bits only where owner and group are the old ones.
  if (owner && group) mode |= replaced.st_mode & 07000;
  ::fchmod(fd, mode);  // on failure the file stays private, narrower still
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

bool ResolveSaveTarget(const WCHAR* path, std::basic_string<WCHAR>* target) {
  std::string name;
  if (!target || !Narrow(path, &name) || name.empty()) return false;
  for (int links = 0;; ++links) {
    struct stat st {};
    // Not a link (or nothing yet, or unreachable: the save then fails there).
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Widen(name, target);
    std::string link;
    if (links == kMaxLinks || !ReadLink(name, static_cast<std::size_t>(st.st_size), &link)) return false;
    // A relative link counts from the folder that holds it.
    if (link[0] == '/') {
      name = std::move(link);
    } else {
      name.erase(name.rfind('/') + 1);  // npos + 1 == 0: a bare name
      name += link;
    }
  }
}

std::size_t FolderPartLength(const WCHAR* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path && path[i]; ++i)
    if (path[i] == u'/') length = i + 1;
  return length;
}

bool MayReplaceFile(const WCHAR* target) {
  std::string name;
  if (!Narrow(target, &name)) return false;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return true;  // nothing to replace
  // The effective user's permission, as open() would check it.
  return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
}

FileHandle CreateReplacementFile(const WCHAR* temporary, const WCHAR* target) {
  std::string name, replacedName;
  if (!Narrow(temporary, &name) || !Narrow(target, &replacedName)) return kInvalidFileHandle;
  struct stat replaced {};
  const bool replacing = ::stat(replacedName.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
  // Replacing: private until it has the old file's mode, never wider while
  // it is written. A new file: the umask decides, as for any new file.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
  if (fd < 0) return kInvalidFileHandle;
  if (replacing) KeepOwnerAndMode(fd, replaced);
  return Handle(fd);
}

}  // namespace iu::platform
