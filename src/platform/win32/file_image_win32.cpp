// FileImage on Windows: CreateFile + GetFileType, then a read-only view of a
// file mapping, or ReadFile into virtual memory.
#include <windows.h>

#include "platform/file_image.h"
#include "platform/file_image_p.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace iu::platform {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() {
    if (h_) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::size_t ReadWhole(HANDLE file, std::uint8_t* to, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!::ReadFile(file, to + done, ask, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

bool FileImage::Open(const WCHAR* path) {
  Close();
  if (!path) return false;
  // Others may keep reading and writing the file; a writer cannot shrink it
  // under a mapped view.
  Handle file(CreateFileHandle(path, kGenericRead, kFileShareRead | kFileShareWrite | FILE_SHARE_DELETE, nullptr,
                               kOpenExisting, kFileAttributeNormal, nullptr));
  if (!file.get()) return false;
  // Disk files only: pipes, consoles and devices could block or stream.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER bytes{};
  if (!::GetFileSizeEx(file.get(), &bytes) || bytes.QuadPart < 0) return false;
  if (static_cast<std::uint64_t>(bytes.QuadPart) > kMaxBytes || static_cast<std::uint64_t>(bytes.QuadPart) > SIZE_MAX)
    return false;
  const auto size = static_cast<std::size_t>(bytes.QuadPart);
  if (size == 0) return true;
  if (!MappingFailsForTesting()) {
    Handle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    void* view = mapping.get() ? ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size) : nullptr;
    if (view) {
      // The view keeps the mapping and the file alive after both handles close.
      data_ = static_cast<const std::uint8_t*>(view);
      size_ = length_ = size;
      mapped_ = true;
      return true;
    }
  }
  auto* block = static_cast<std::uint8_t*>(AllocateVirtual(size));
  if (!block) return false;
  data_ = block;
  length_ = size;
  size_ = ReadWhole(file.get(), block, size);
  return true;
}

void FileImage::Close() {
  if (data_) {
    if (mapped_)
      ::UnmapViewOfFile(data_);
    else
      ReleaseVirtual(const_cast<std::uint8_t*>(data_), length_);
  }
  data_ = nullptr;
  size_ = length_ = 0;
  mapped_ = false;
}

}  // namespace iu::platform
