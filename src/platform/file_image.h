// A file's bytes in memory for reading, opened by wide name.
//
// Only regular files are opened, and opening never waits: a FIFO, a device,
// a pipe or a folder is refused at once instead of blocking or reading a
// stream. The size comes from the open file, not from its name. On Windows
// the bytes are mapped read-only, so a call costs only the pages its decoder
// touches (the system refuses to truncate a mapped file). On Linux, where
// another process truncating a mapped file would raise SIGBUS in the host,
// files up to 256 MiB are read whole into page-aligned memory and only larger
// ones are mapped. Where mapping fails the file is read whole.
#ifndef IU_PLATFORM_FILE_IMAGE_H
#define IU_PLATFORM_FILE_IMAGE_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"

namespace iu::platform {

class FileImage {
 public:
  FileImage() = default;
  ~FileImage() { Close(); }
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  // Opens the regular file at `path`; false when it cannot be opened, is not
  // a regular file, is larger than kMaxBytes, or neither mapping nor reading
  // succeeds. An empty file opens with no bytes (data() null).
  bool Open(const WCHAR* path);
  void Close();

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // True when the bytes are a mapping of the file rather than a copy.
  bool mapped() const { return mapped_; }

  // The largest file opened: 4 GiB - 33 bytes, so that sizes stay within the
  // 32 bits every decoder backend takes.
  static constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFu - 32;

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t length_ = 0;  // bytes mapped or allocated, for the release
  bool mapped_ = false;
};

// Test seam: while set, mapping fails and every FileImage is read instead.
void SetFileMappingFailureForTesting(bool fail);

}  // namespace iu::platform

#endif  // IU_PLATFORM_FILE_IMAGE_H
