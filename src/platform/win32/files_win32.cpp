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

bool MoveFileReplacing(const WCHAR* from, const WCHAR* to) {
  if (IsWideCharPlatform()) return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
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

}  // namespace iu::platform
