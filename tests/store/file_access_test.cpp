// File access by wide name: the platform flag, the narrow conversion, names
// outside the ANSI code page, and file images for reading (mapped or read).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "component.h"
#include "platform/file_image.h"
#include "platform/files.h"

namespace iu {
namespace {

using test::W;
using test::Wide;

// Eight threads race to make the first call. The counter is read only after every thread has
// joined, so the last check isolates the two later calls: they must answer from the stored result
// and leave the count as it was.
TEST(FileAccess, ThePlatformFlagIsDeterminedOnceAndIsWide) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { EXPECT_TRUE(platform::IsWideCharPlatform()); });
  for (auto& t : threads) t.join();
  const int queries = platform::VersionQueriesForTesting();
  EXPECT_TRUE(platform::IsWideCharPlatform());
  EXPECT_TRUE(platform::IsWideCharPlatform());
  EXPECT_EQ(platform::VersionQueriesForTesting(), queries);
}

// One name goes through create, status, read and delete, so every call has to convert it to the
// same file.
TEST(FileAccess, NamesOutsideTheAnsiCodePageOpen) {
  const std::string folder = test::TempFolder("names");
  // Greek, CJK and a character outside the basic plane (a surrogate pair).
  const std::u16string name = Wide(folder + "/\xCE\xB1\xCE\xB2-\xE6\xBC\xA2\xE5\xAD\x97-\xF0\x9F\x98\x80.bin");
  {
    std::FILE* f = platform::OpenFileStream(W(name), W(Wide("wb")));
    ASSERT_NE(f, nullptr);
    std::fwrite("abc", 1, 3, f);
    // Closing flushes the buffered bytes; before that the status query below could still see a
    // size of 0.
    std::fclose(f);
  }
  platform::FileStatus st;
  ASSERT_EQ(platform::QueryFileStatus(W(name), &st), 0);
  EXPECT_EQ(st.size, 3u);
  std::FILE* f = platform::OpenFileStream(W(name), W(Wide("rb")));
  ASSERT_NE(f, nullptr);
  // Asking for four bytes and getting three shows that the file ends there, and the zero left in
  // the last place terminates the string for the comparison.
  char buffer[4] = {};
  EXPECT_EQ(std::fread(buffer, 1, 4, f), 3u);
  std::fclose(f);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(platform::DeleteFilePath(W(name)));
  EXPECT_EQ(platform::QueryFileStatus(W(name), &st), -1);
  std::filesystem::remove_all(folder);
}

// Follows the save sequence: write a temporary file, flush, close, then move it over an existing
// target.
TEST(FileAccess, CreateWriteAndReplaceThroughHandles) {
  const std::string folder = test::TempFolder("handles");
  const std::u16string target = Wide(folder + "/target.bin"), temp = Wide(folder + "/temp.bin");
  platform::FileHandle h =
      platform::CreateFileHandle(W(temp), platform::kGenericWrite, platform::kFileShareWrite, nullptr,
                                 platform::kCreateAlways, platform::kFileAttributeNormal, nullptr);
  ASSERT_NE(h, platform::kInvalidFileHandle);
  DWORD written = 0;
  EXPECT_TRUE(platform::WriteFileHandle(h, "12345", 5, &written));
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(platform::FlushFileHandle(h));
  // The handle must be closed before the move, because Windows refuses to rename a file held open
  // without delete sharing.
  EXPECT_TRUE(platform::CloseFileHandle(h));
  { std::ofstream(std::filesystem::path(folder) / "target.bin") << "old"; }
  EXPECT_TRUE(platform::MoveFileReplacing(W(temp), W(target)));
  platform::FileStatus st;
  // The old target held 3 bytes and the new one holds 5, so the size alone tells which content
  // survived.
  ASSERT_EQ(platform::QueryFileStatus(W(target), &st), 0);
  EXPECT_EQ(st.size, 5u);
  EXPECT_EQ(platform::QueryFileStatus(W(temp), &st), -1);
  // Opening a missing file for reading fails as the system reports it.
  EXPECT_EQ(platform::CreateFileHandle(W(Wide(folder + "/missing")), platform::kGenericRead, 0, nullptr,
                                       platform::kOpenExisting, 0, nullptr),
            platform::kInvalidFileHandle);
  std::filesystem::remove_all(folder);
}

TEST(FileAccess, ConversionReportsItsLengthAndRefusesSmallBuffers) {
  char out[8];
  // The returned length counts the terminator: three letters give 4. The ten letters below need 11
  // bytes, more than the 8 available, and give 0 rather than a cut name.
  EXPECT_EQ(platform::WideToAnsi(W(Wide("abc")), out, sizeof(out)), 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(platform::WideToAnsi(W(Wide("abcdefghij")), out, sizeof(out)), 0);
}

// A file image holds the file's bytes whether it is mapped or read, at sizes
// around a page; an empty file opens with no bytes.
TEST(FileAccess, FileImagesMappedAndReadHoldTheSameBytes) {
  const std::string folder = test::TempFolder("image");
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4097}}) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string name = folder + "/f" + std::to_string(size);
    { std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), size); }
    for (const bool mapping : {true, false}) {
      SCOPED_TRACE(std::to_string(size) + (mapping ? " mapped" : " read"));
      // Forces the read path on the second pass; the file on disk is the same for both.
      platform::SetFileMappingFailureForTesting(!mapping);
      platform::FileImage image;
      const bool opened = image.Open(W(Wide(name)));
      // Reset before any assertion, since a failing ASSERT leaves the test at once and the switch
      // would stay on for later tests.
      platform::SetFileMappingFailureForTesting(false);
      ASSERT_TRUE(opened);
      ASSERT_EQ(image.size(), size);
      // With size 0 there is nothing to compare, and the empty vector's data pointer may be null,
      // which memcmp must not be given.
      if (size) {
#if defined(_WIN32)
        EXPECT_EQ(image.mapped(), mapping);
#else
        // Here the bytes are read into memory on both passes, even when mapping has not been made
        // to fail.
        EXPECT_FALSE(image.mapped());
#endif
        EXPECT_EQ(std::memcmp(image.data(), bytes.data(), size), 0);
      }
    }
  }
  platform::FileImage image;
  EXPECT_FALSE(image.Open(W(Wide(folder + "/missing"))));
  EXPECT_FALSE(image.Open(nullptr));
  // A folder is not a regular file.
  EXPECT_FALSE(image.Open(W(Wide(folder))));
  std::filesystem::remove_all(folder);
}

#if !defined(_WIN32)
// Another process may truncate the file while a call holds its image: the
// bytes read at open stay readable (a mapping would fault past the new end).
TEST(FileAccess, AFileTruncatedAfterOpeningKeepsItsBytes) {
  const std::string folder = test::TempFolder("truncated");
  const std::string name = folder + "/f";
  // 12293 bytes: three full 4096-byte pages and a partial fourth.
  std::vector<std::uint8_t> bytes(3 * 4096 + 5);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  { std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }
  platform::FileImage image;
  ASSERT_TRUE(image.Open(W(Wide(name))));
  // The image is still open here, so the size and bytes checked next can only come from what Open
  // read.
  std::filesystem::resize_file(name, 0);
  ASSERT_EQ(image.size(), bytes.size());
  EXPECT_EQ(std::memcmp(image.data(), bytes.data(), bytes.size()), 0);
  image.Close();
  std::filesystem::remove_all(folder);
}

// 0xD800 is the first half of a surrogate pair, but an x follows it, so the name has no valid
// conversion. The write modes used here would create a missing file, so their failure comes from
// the name itself.
TEST(FileAccess, ALoneSurrogateFailsLikeAMissingFile) {
  const char16_t name[] = {u'/', u't', u'm', u'p', u'/', 0xD800, u'x', 0};
  const auto* w = reinterpret_cast<const WCHAR*>(name);
  EXPECT_EQ(platform::OpenFileStream(w, W(Wide("wb"))), nullptr);
  platform::FileStatus st;
  EXPECT_EQ(platform::QueryFileStatus(w, &st), -1);
  EXPECT_EQ(platform::CreateFileHandle(w, platform::kGenericWrite, 0, nullptr, platform::kCreateAlways, 0, nullptr),
            platform::kInvalidFileHandle);
  char out[16];
  EXPECT_EQ(platform::WideToAnsi(w, out, sizeof(out)), 0);
}
#endif

}  // namespace
}  // namespace iu
