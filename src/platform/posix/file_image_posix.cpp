// FileImage on Linux: open(O_NONBLOCK) + fstat, then read or mmap.
//
// Files up to kReadWholeBytes are read whole, not mapped: a mapped file that
// another process truncates raises SIGBUS on the next touch of a page past its
// new end, which would take the host down, and reading a file of that size
// costs little beside decoding it. Larger files are mapped, so that describing
// or decoding one costs the pages its decoder touches rather than its size;
// only those keep the truncation hazard. Windows refuses to truncate a mapped
// file, so the Windows backend maps every file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/utf16.h"
#include "platform/file_image.h"
#include "platform/file_image_p.h"

namespace iu::platform {
namespace {

constexpr std::size_t kAlignment = 32;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes from the start; returns the count read (less when
// the file shrank meanwhile).
std::size_t ReadAt(int fd, std::uint8_t* to, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The largest file read whole rather than mapped.
constexpr std::size_t kReadWholeBytes = std::size_t{256} << 20;

}  // namespace

bool FileImage::Open(const WCHAR* path) {
  Close();
  std::string narrow;
  if (!path || !Utf16ToUtf8(path, &narrow)) return false;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  Descriptor fd(::open(narrow.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxBytes) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return true;
  if (size > kReadWholeBytes && !MappingFailsForTesting()) {
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (view != MAP_FAILED) {
      data_ = static_cast<const std::uint8_t*>(view);
      size_ = length_ = size;
      mapped_ = true;
      return true;
    }
  }
  // Heap memory, 32-byte aligned: the allocator reuses its pages from call to
  // call, where fresh anonymous pages would fault in on every read (on a
  // virtual machine that costs more than decoding a small file).
  const std::size_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
  auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, rounded));
  if (!block) return false;
  data_ = block;
  length_ = size;
  size_ = ReadAt(fd.get(), block, size);
  return true;
}

void FileImage::Close() {
  if (mapped_)
    ::munmap(const_cast<std::uint8_t*>(data_), length_);
  else
    std::free(const_cast<std::uint8_t*>(data_));
  data_ = nullptr;
  size_ = length_ = 0;
  mapped_ = false;
}

}  // namespace iu::platform
