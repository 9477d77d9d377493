// Saves over an existing file: what the replacement keeps of the old one
// (mode, owner and group on Linux; attributes on Windows), symbolic and hard
// links, files the saver may not write, and names at the file system's limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "component.h"
#include "file_support.h"

namespace iu::test {
namespace {

namespace fs = std::filesystem;

const Bytes kOld = {'o', 'l', 'd'};

class ReplacingSave : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    image = PatternImage(utility, 5, 3, 24);
    TestFolder folder("replacing-reference");
    ASSERT_EQ(Save(folder.Path("reference.bmp")), S_OK);
    ASSERT_TRUE(ReadAll(folder.Path("reference.bmp"), &saved));
  }
  void TearDown() override {
    utility->DestroyImage(image);
    ComponentTest::TearDown();
  }
  HRESULT Save(const WidePath& path) {
    return utility->SaveImageFile(P(path), image, IU_FILE_FORMAT_BMP, IU_QUALITY_BEST);
  }
  // True when the file at `path` holds what Save writes.
  bool HoldsSave(const WidePath& path) {
    Bytes now;
    return ReadAll(path, &now) && now == saved;
  }

  DibImage* image = nullptr;
  Bytes saved;
};

// A file name of `count` copies of the UTF-8 sequence `unit`.
std::string Repeated(const std::string& unit, int count) {
  std::string name;
  for (int i = 0; i < count; ++i) name += unit;
  return name;
}

// The temporary name is short, so names up to the file system's limit of
// 255 bytes save; one byte more fails as the system refuses it.
TEST_F(ReplacingSave, NamesUpToTheFileSystemLimit) {
  TestFolder folder("long-names");
  for (const std::string& name :
       {Repeated("a", 242), Repeated("b", 255), Repeated("\xC3\xA9", 127) + "x" /* 255 bytes in UTF-8 */}) {
    SCOPED_TRACE(name.size());
    const WidePath path = folder.Path(Wide(name));
    ASSERT_EQ(Save(path), S_OK);  // a new file
    ASSERT_EQ(Save(path), S_OK);  // and its replacement
    EXPECT_TRUE(HoldsSave(path));
    EXPECT_EQ(folder.Names(), std::vector<std::u16string>{fs::path(path).filename().u16string()});
    fs::remove(fs::path(path));
  }
  EXPECT_EQ(Save(folder.Path(Wide(Repeated("c", 256)))), E_FAIL);
  EXPECT_TRUE(folder.Names().empty());
}

#if defined(_WIN32)

DWORD Attributes(const WidePath& path) {
  return ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()));
}
bool SetAttributes(const WidePath& path, DWORD attributes) {
  return ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()), attributes) != 0;
}

TEST_F(ReplacingSave, ReplacementKeepsAttributesAndReadOnlyFilesAreRefused) {
  TestFolder folder("attributes");
  const WidePath path = folder.Path("picture.bmp");
  // A new file is a plain one (the temporary's hidden-looking name does not stay).
  ASSERT_EQ(Save(path), S_OK);
  EXPECT_EQ(Attributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(WriteAll(path, kOld));
  ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(Save(path), S_OK);
  EXPECT_TRUE(HoldsSave(path));
  EXPECT_NE(Attributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
  // Read-only: refused, as the system refuses to open or replace it.
  ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(WriteAll(path, kOld));
  ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Save(path), E_FAIL);
  Bytes now;
  ASSERT_TRUE(ReadAll(path, &now));
  EXPECT_EQ(now, kOld);
  EXPECT_NE(Attributes(path) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(folder.Names(), std::vector<std::u16string>{u"picture.bmp"});
  ASSERT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_NORMAL));
}

#else

mode_t ModeOf(const WidePath& path) {
  struct stat st {};
  return ::stat(fs::path(path).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
};
Owner OwnerOf(const WidePath& path) {
  struct stat st {};
  EXPECT_EQ(::stat(fs::path(path).c_str(), &st), 0);
  return {st.st_uid, st.st_gid};
}

constexpr uid_t kNobody = 65534;
const bool kRoot = ::geteuid() == 0;

// Saves as an unprivileged user for the object's life: under root the
// effective ids become nobody's; otherwise the tests already run as one.
class Unprivileged {
 public:
  Unprivileged() {
    if (!kRoot) return;
    EXPECT_EQ(::setegid(kNobody), 0);
    EXPECT_EQ(::seteuid(kNobody), 0);
  }
  ~Unprivileged() {
    if (!kRoot) return;
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
};

// A folder that an unprivileged saver may write in.
void OpenToAll(const TestFolder& folder) {
  fs::permissions(fs::path(folder.Path("")), fs::perms::all);
}

TEST_F(ReplacingSave, ReplacementKeepsModeOwnerAndGroup) {
  TestFolder folder("mode");
  const WidePath path = folder.Path("picture.bmp");
  // A new file gets the umask's mode, as any new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(Save(path), S_OK);
  EXPECT_EQ(ModeOf(path), 0666 & ~mask);
  for (const mode_t mode : {0600, 0640, 0604, 0751, 0444}) {
    if (mode == 0444 && !kRoot) continue;  // refused: see below
    SCOPED_TRACE(mode);
    ASSERT_TRUE(WriteAll(path, kOld));
    ASSERT_EQ(::chmod(fs::path(path).c_str(), mode), 0);
    ASSERT_EQ(Save(path), S_OK);
    EXPECT_TRUE(HoldsSave(path));
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(folder.Names(), std::vector<std::u16string>{u"picture.bmp"});
  }
  if (!kRoot) GTEST_SKIP() << "giving a file to another owner needs root";
  // Owner, group and the set-group-ID bit (which chown would clear) stay.
  ASSERT_EQ(::chown(fs::path(path).c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(fs::path(path).c_str(), 02640), 0);
  ASSERT_EQ(Save(path), S_OK);
  EXPECT_TRUE(HoldsSave(path));
  EXPECT_EQ(OwnerOf(path), (Owner{kNobody, kNobody}));
  EXPECT_EQ(ModeOf(path), 02640u);
}

// A file that the saver could not open for writing is refused, as on
// Windows; one it may write but not own is replaced, owned by the saver.
TEST_F(ReplacingSave, UnprivilegedSaver) {
  TestFolder folder("unprivileged");
  OpenToAll(folder);
  const WidePath readOnly = folder.Path("read-only.bmp"), shared = folder.Path("shared.bmp");
  ASSERT_TRUE(WriteAll(readOnly, kOld));
  ASSERT_EQ(::chmod(fs::path(readOnly).c_str(), 0444), 0);
  if (kRoot) {
    ASSERT_EQ(::chown(fs::path(readOnly).c_str(), kNobody, kNobody), 0);
    // Root's own file of others' group: writable by others only.
    ASSERT_TRUE(WriteAll(shared, kOld));
    ASSERT_EQ(::chmod(fs::path(shared).c_str(), 0662), 0);
  }
  {
    Unprivileged saver;
    EXPECT_EQ(Save(readOnly), E_FAIL);
    if (kRoot) {
      EXPECT_EQ(Save(shared), S_OK);
    }
  }
  Bytes now;
  ASSERT_TRUE(ReadAll(readOnly, &now));
  EXPECT_EQ(now, kOld);
  EXPECT_EQ(ModeOf(readOnly), 0444u);
  if (kRoot) {
    // The old group could not be kept: its bits became the others' bits, so
    // the saver's group gains nothing.
    EXPECT_TRUE(HoldsSave(shared));
    EXPECT_EQ(OwnerOf(shared), (Owner{kNobody, kNobody}));
    EXPECT_EQ(ModeOf(shared), 0622u);
  }
  const std::vector<std::u16string> names = kRoot ? std::vector<std::u16string>{u"read-only.bmp", u"shared.bmp"}
                                                  : std::vector<std::u16string>{u"read-only.bmp"};
  EXPECT_EQ(folder.Names(), names);
}

TEST_F(ReplacingSave, SymbolicLinksAreFollowedHardLinksSplit) {
  TestFolder real("links-real"), links("links-names");
  const fs::path target = fs::path(real.Path("target.bmp")), dir = fs::path(links.Path(""));
  ASSERT_TRUE(WriteAll(target.u16string(), kOld));
  // abs -> (absolute) rel -> (relative) ../links-real/target.bmp
  fs::create_symlink(fs::relative(target, dir), dir / "rel");
  fs::create_symlink(dir / "rel", dir / "abs");
  fs::create_symlink(fs::relative(target.parent_path() / "new.bmp", dir), dir / "dangling");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  const std::vector<std::u16string> linkNames = {u"abs", u"dangling", u"loop1", u"loop2", u"rel"};

  ASSERT_EQ(Save((dir / "abs").u16string()), S_OK);
  EXPECT_TRUE(HoldsSave(target.u16string()));
  // A link to nothing: the file it names is made.
  ASSERT_EQ(Save((dir / "dangling").u16string()), S_OK);
  EXPECT_TRUE(HoldsSave(real.Path("new.bmp")));
  EXPECT_EQ(Save((dir / "loop1").u16string()), E_FAIL);
  for (const auto& name : linkNames) EXPECT_TRUE(fs::is_symlink(dir / fs::path(name))) << fs::path(name);
  EXPECT_EQ(links.Names(), linkNames);
  EXPECT_EQ(real.Names(), (std::vector<std::u16string>{u"new.bmp", u"target.bmp"}));

  // The temporary file goes beside the target: a link's own folder need not
  // be writable.
  OpenToAll(real);
  ASSERT_TRUE(WriteAll(target.u16string(), kOld));
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  {
    Unprivileged saver;
    EXPECT_EQ(Save((dir / "rel").u16string()), S_OK);
  }
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_TRUE(HoldsSave(target.u16string()));

  // A hard link is split: the other name keeps the old content.
  const WidePath other = real.Path("other.bmp");
  ASSERT_TRUE(WriteAll(target.u16string(), kOld));
  fs::create_hard_link(target, fs::path(other));
  ASSERT_EQ(Save(target.u16string()), S_OK);
  EXPECT_TRUE(HoldsSave(target.u16string()));
  Bytes now;
  ASSERT_TRUE(ReadAll(other, &now));
  EXPECT_EQ(now, kOld);
}

#endif

}  // namespace
}  // namespace iu::test
