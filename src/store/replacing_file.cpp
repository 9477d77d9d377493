#include "store/replacing_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace iu::store {
namespace {

// Suffixes of temporary names: a counter started from the clock, so that two
// processes are unlikely to meet; a name that exists is skipped anyway.
std::atomic<std::uint32_t> g_counter{
    static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};

constexpr int kAttempts = 16;

// The folder part of `target` + ".iu" + 8 hex digits + ".tmp": the same
// folder, so that the rename stays on one file system, and a short name of
// its own, so that a target whose name is at the file system's limit still
// has a temporary one.
std::basic_string<WCHAR> TemporaryName(const std::basic_string<WCHAR>& target, std::uint32_t n) {
  std::basic_string<WCHAR> name(target, 0, platform::FolderPartLength(target.c_str()));
  static const char kHex[] = "0123456789abcdef";
  for (const char c : {'.', 'i', 'u'}) name += static_cast<WCHAR>(c);
  for (int i = 7; i >= 0; --i) name += static_cast<WCHAR>(kHex[(n >> (i * 4)) & 0xF]);
  for (const char c : {'.', 't', 'm', 'p'}) name += static_cast<WCHAR>(c);
  return name;
}

}  // namespace

ReplacingFile::~ReplacingFile() {
  Discard();
}

void ReplacingFile::Discard() {
  if (file_ != platform::kInvalidFileHandle) platform::CloseFileHandle(file_);
  file_ = platform::kInvalidFileHandle;
  if (!temporary_.empty()) platform::DeleteFilePath(temporary_.c_str());
  temporary_.clear();
}

bool ReplacingFile::Open() {
  if (!path_ || !*path_ || file_ != platform::kInvalidFileHandle) return false;
  // Through a symbolic link the file it names is replaced, not the link.
  if (!platform::ResolveSaveTarget(path_, &target_)) return false;
  // A file that the caller could not overwrite is not replaced either.
  if (!platform::MayReplaceFile(target_.c_str())) return false;
  for (int i = 0; i < kAttempts; ++i) {
    std::basic_string<WCHAR> name = TemporaryName(target_, g_counter.fetch_add(1));
    // A new file only: never one that someone else holds.
    platform::FileHandle file = platform::CreateReplacementFile(name.c_str(), target_.c_str());
    if (file != platform::kInvalidFileHandle) {
      file_ = file;
      temporary_ = std::move(name);
      return true;
    }
  }
  return false;
}

bool ReplacingFile::Write(const void* data, std::size_t size) {
  if (file_ == platform::kInvalidFileHandle || failed_) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  constexpr std::size_t kChunk = 1u << 30;
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < kChunk ? size : kChunk);
    DWORD written = 0;
    if (!platform::WriteFileHandle(file_, p, chunk, &written) || written != chunk) {
      failed_ = true;
      return false;
    }
    p += chunk;
    size -= chunk;
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (file_ == platform::kInvalidFileHandle || failed_) return false;
  const bool flushed = platform::FlushFileHandle(file_);
  const bool closed = platform::CloseFileHandle(file_);
  file_ = platform::kInvalidFileHandle;
  if (!flushed || !closed || !platform::MoveFileReplacing(temporary_.c_str(), target_.c_str())) {
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

bool WriteFileReplacing(const WCHAR* path, const void* data, std::size_t size) {
  ReplacingFile file(path);
  return file.Open() && file.Write(data, size) && file.Commit();
}

}  // namespace iu::store
