// File access by wide-character name.
//
// The component's interface takes every file name as a zero-terminated UTF-16
// string. On Windows the wide system calls are used on the NT family and the
// name is converted to the ANSI code page (at most 259 bytes) on the older
// family. On Linux the system is a wide one: names are converted to UTF-8, and
// a name that is not valid UTF-16 (a lone surrogate) fails like a missing file.
#ifndef IU_PLATFORM_FILES_H
#define IU_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/types.h"

namespace iu::platform {

// Size of the buffers narrow names are converted into (the system's maximum
// path length): a converted name holds at most 259 bytes and its terminator.
inline constexpr int kNarrowPathBytes = 260;

// True on a system whose file functions take wide names. Determined once per
// process (a version query on Windows) and never changed afterwards.
bool IsWideCharPlatform();

// Number of times the system version has been queried (test hook).
int VersionQueriesForTesting();

// Converts a zero-terminated wide string into `out` (ANSI code page on
// Windows, UTF-8 on Linux). Returns the bytes written including the
// terminator, or 0 on failure (too small a buffer, or invalid UTF-16 on Linux).
int WideToAnsi(const WCHAR* wide, char* out, int outSize);

// Opens a C stream by wide name and wide mode ("rb", "wb"); null on failure.
std::FILE* OpenFileStream(const WCHAR* path, const WCHAR* mode);

struct FileStatus {
  std::uint64_t size = 0;
};

// 0 on success, -1 on failure.
int QueryFileStatus(const WCHAR* path, FileStatus* status);

// A file handle as CreateFileW returns it; kInvalidFileHandle on failure.
using FileHandle = void*;
inline FileHandle const kInvalidFileHandle = reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(-1));

// Access, share, disposition and attribute values, as Windows defines them.
inline constexpr DWORD kGenericRead = 0x80000000u;
inline constexpr DWORD kGenericWrite = 0x40000000u;
inline constexpr DWORD kFileShareRead = 0x1u;
inline constexpr DWORD kFileShareWrite = 0x2u;
inline constexpr DWORD kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4, kTruncateExisting = 5;
inline constexpr DWORD kFileAttributeNormal = 0x80u;

FileHandle CreateFileHandle(const WCHAR* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                            DWORD flagsAndAttributes, FileHandle templateFile);
// Writes up to `size` bytes; false on failure. *written receives the count.
bool WriteFileHandle(FileHandle file, const void* data, DWORD size, DWORD* written);
// Flushes the file's data to the storage device.
bool FlushFileHandle(FileHandle file);
bool CloseFileHandle(FileHandle file);

// Test seam, standing in for a full disk: once `bytesBeforeFailure` more bytes
// have gone through WriteFileHandle, every write stops at that budget and
// reports failure. A negative value lifts the limit.
void SetWriteFailureForTesting(std::int64_t bytesBeforeFailure);

// Renames `from` to `to`, replacing an existing `to` in one step. On Windows
// an existing file is replaced with ReplaceFileW, which gives the new file the
// old one's attributes and security descriptor; MoveFileExW only moves a file
// to a name that nothing holds.
bool MoveFileReplacing(const WCHAR* from, const WCHAR* to);
bool DeleteFilePath(const WCHAR* path);

// --- Saves: a new file written beside the one it replaces ---

// The file that a save to `path` writes. Linux: the final target of a chain
// of symbolic links (at most 40), so that a link stays a link and the file it
// names gets the content; a link to nothing names the file to create. Windows:
// `path` itself. False for an invalid name or a chain too long.
bool ResolveSaveTarget(const WCHAR* path, std::basic_string<WCHAR>* target);

// Code units of `path` up to and including its last folder separator (0 for
// a bare name in the current folder).
std::size_t FolderPartLength(const WCHAR* path);

// False when `target` exists and the caller could not have opened it for
// writing (Linux: no write permission for the effective user; Windows: the
// read-only attribute), so that a save never replaces a file it could not
// have overwritten in place.
bool MayReplaceFile(const WCHAR* target);

// Creates `temporary`, a new file (never an existing one) open for writing,
// that will be moved over `target`. Linux: while `target` is a regular file
// the new one starts private and takes `target`'s permission bits, and its
// owner and group where the process may set them; when the group cannot be
// kept, the group bits become the bits for others, so nobody gains access by
// the change. Windows: `target`'s hidden, system, archive and not-indexed
// attributes (the move carries its security descriptor over).
FileHandle CreateReplacementFile(const WCHAR* temporary, const WCHAR* target);

}  // namespace iu::platform

#endif  // IU_PLATFORM_FILES_H
