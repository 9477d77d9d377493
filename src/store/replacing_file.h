// Files written so that an existing file is never damaged: the bytes go to a
// temporary file in the same folder, every write is checked, the file is
// flushed and closed, and only then renamed over the target in one step. Any
// failure removes the temporary file and leaves the target as it was.
//
// The replacement keeps what the platform lets it keep of the old file (its
// permission bits, owner and group on Linux; attributes and security
// descriptor on Windows). A symbolic link is followed to the file it names,
// which is replaced; a hard link is split (the other names keep the old
// content), as any replacement in one step must. A file that the caller may
// not write is refused rather than replaced.
#ifndef IU_STORE_REPLACING_FILE_H
#define IU_STORE_REPLACING_FILE_H

#include <cstddef>
#include <string>

#include "base/types.h"
#include "platform/files.h"

namespace iu::store {

class ReplacingFile {
 public:
  explicit ReplacingFile(const WCHAR* path) : path_(path) {}
  ~ReplacingFile();  // a temporary file not committed is closed and removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file next to the target; false when the target
  // may not be replaced.
  bool Open();
  // Writes all `size` bytes; false on any failure or short write.
  bool Write(const void* data, std::size_t size);
  // Flushes, closes and renames the temporary file over the target.
  bool Commit();

 private:
  void Discard();

  const WCHAR* path_;
  std::basic_string<WCHAR> target_;  // path_ with symbolic links followed
  std::basic_string<WCHAR> temporary_;
  platform::FileHandle file_ = platform::kInvalidFileHandle;
  bool failed_ = false;
};

// Writes `size` bytes as the whole content of the file at `path`.
bool WriteFileReplacing(const WCHAR* path, const void* data, std::size_t size);

}  // namespace iu::store

#endif  // IU_STORE_REPLACING_FILE_H
