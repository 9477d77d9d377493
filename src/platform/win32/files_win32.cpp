// File access by wide name on Windows: wide calls on the NT family, names
// converted to the ANSI code page (260-byte buffers) on the older family.
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/files.h"
#include "platform/files_p.h"

namespace iu::platform {
namespace {

// -1 not yet known, 0 narrow-only, 1 wide. Written only after the version
// query has finished, so a reader sees the answer or "not yet known".
std::atomic<int> g_wide{-1};
std::atomic<int> g_versionQueries{0};

}  // namespace

bool IsWideCharPlatform() {
  int flag = g_wide.load(std::memory_order_acquire);
  if (flag == 0 || flag == 1) return flag == 1;
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof(version));
  version.dwOSVersionInfoSize = 148;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ::GetVersionExA(&version);  // a failing call leaves the structure zero
#pragma GCC diagnostic pop
  g_versionQueries.fetch_add(1, std::memory_order_relaxed);
  flag = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
  g_wide.store(flag, std::memory_order_release);
  return flag == 1;
}

int VersionQueriesForTesting() {
  return g_versionQueries.load();
}

int WideToAnsi(const WCHAR* wide, char* out, int outSize) {
  return ::WideCharToMultiByte(CP_ACP, 0, wide, -1, out, outSize, nullptr, nullptr);
}

std::FILE* OpenFileStream(const WCHAR* path, const WCHAR* mode) {
  if (IsWideCharPlatform()) return ::_wfopen(path, mode);
  char narrowPath[kNarrowPathBytes], narrowMode[kNarrowPathBytes];
  if (!WideToAnsi(path, narrowPath, sizeof(narrowPath)) || !WideToAnsi(mode, narrowMode, sizeof(narrowMode)))
    return nullptr;
  return std::fopen(narrowPath, narrowMode);
}

int QueryFileStatus(const WCHAR* path, FileStatus* status) {
  struct _stati64 st {};
  int result;
  if (IsWideCharPlatform()) {
    result = ::_wstati64(path, &st);
  } else {
    char narrow[kNarrowPathBytes];
    if (!WideToAnsi(path, narrow, sizeof(narrow))) return -1;
    result = ::_stati64(narrow, &st);
  }
  if (result != 0) return -1;
  status->size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

FileHandle CreateFileHandle(const WCHAR* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                            DWORD flagsAndAttributes, FileHandle templateFile) {
  auto* sa = static_cast<LPSECURITY_ATTRIBUTES>(security);
  if (IsWideCharPlatform())
    return ::CreateFileW(path, access, shareMode, sa, disposition, flagsAndAttributes, templateFile);
  char narrow[kNarrowPathBytes];
  if (!WideToAnsi(path, narrow, sizeof(narrow))) return INVALID_HANDLE_VALUE;
  return ::CreateFileA(narrow, access, shareMode, sa, disposition, flagsAndAttributes, templateFile);
}

bool WriteFileHandle(FileHandle file, const void* data, DWORD size, DWORD* written) {
  const DWORD allowed = TakeWriteAllowance(size);
  DWORD done = 0;
  const BOOL ok = ::WriteFile(file, data, allowed, &done, nullptr);
  if (written) *written = done;
  return ok && done == size;
}

bool FlushFileHandle(FileHandle file) {
  return ::FlushFileBuffers(file) != 0;
}

bool CloseFileHandle(FileHandle file) {
  return ::CloseHandle(file) != 0;
}

namespace {

// GetFileAttributes by wide name (converted on the older family).
DWORD AttributesOf(const WCHAR* path) {
  if (IsWideCharPlatform()) return ::GetFileAttributesW(path);
  char narrow[kNarrowPathBytes];
  if (!WideToAnsi(path, narrow, sizeof(narrow))) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesA(narrow);
}

}  // namespace

bool MoveFileReplacing(const WCHAR* from, const WCHAR* to) {
  if (IsWideCharPlatform()) {
    const DWORD attributes = AttributesOf(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // No merge-error flag: a replacement that cannot take the old file's
      // security descriptor fails rather than end up with wider access.
      if (::ReplaceFileW(to, from, nullptr, 0, nullptr, nullptr)) return true;
      // Only a target that went away since is moved to instead.
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    }
    return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
  }
  // The older family has no ReplaceFile.
  char a[kNarrowPathBytes], b[kNarrowPathBytes];
  if (!WideToAnsi(from, a, sizeof(a)) || !WideToAnsi(to, b, sizeof(b))) return false;
  return ::MoveFileExA(a, b, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool DeleteFilePath(const WCHAR* path) {
  if (IsWideCharPlatform()) return ::DeleteFileW(path) != 0;
  char narrow[kNarrowPathBytes];
  if (!WideToAnsi(path, narrow, sizeof(narrow))) return false;
  return ::DeleteFileA(narrow) != 0;
}

bool ResolveSaveTarget(const WCHAR* path, std::basic_string<WCHAR>* target) {
  if (!path || !*path || !target) return false;
  target->assign(path);
  return true;
}

std::size_t FolderPartLength(const WCHAR* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path && path[i]; ++i)
    if (path[i] == L'\\' || path[i] == L'/' || (i == 1 && path[i] == L':')) length = i + 1;
  return length;
}

bool MayReplaceFile(const WCHAR* target) {
  const DWORD attributes = AttributesOf(target);
  // A read-only file cannot be opened for writing, nor replaced by
  // MoveFileExW or ReplaceFileW.
  return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

FileHandle CreateReplacementFile(const WCHAR* temporary, const WCHAR* target) {
  // The replaced file's own attributes from the start: ReplaceFileW merges
  // them too, but wine's does not.
  constexpr DWORD kKept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD replaced = AttributesOf(target);
  DWORD attributes = kFileAttributeNormal;
  if (replaced != INVALID_FILE_ATTRIBUTES && !(replaced & FILE_ATTRIBUTE_DIRECTORY) && (replaced & kKept))
    attributes = replaced & kKept;
  return CreateFileHandle(temporary, kGenericWrite, 0, nullptr, kCreateNew, attributes, nullptr);
}

}  // namespace iu::platform
