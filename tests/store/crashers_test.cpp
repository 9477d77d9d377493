// The must-fail files of tests/data/crashers (hand-made hostile files and
// inputs the fuzz targets found): describing them never crashes, loading
// them always fails and leaves nothing behind.
#include <gtest/gtest.h>

#include "component.h"
#include "file_support.h"

namespace iu::test {
namespace {

class Crashers : public ComponentTest {};

// Files that a system codec may accept: under wine, the imaging component's
// PNG decoder does not check chunk checksums.
bool SystemMayAccept(const std::string& name) {
  return kWindows && name == "png-bad-header-checksum.png";
}

TEST_F(Crashers, EveryFileIsRefused) {
  const std::vector<std::string> names = DataFolderNames("crashers");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const WidePath path = DataPath("crashers/" + name);
    BITMAPINFO info{};
    const HRESULT described = utility->GetImageFileInfo(P(path), &info);
    EXPECT_TRUE(described == S_OK || described == E_FAIL);
    for (const LONG bits : {24, 32}) {
      DibImage* image = utility->LoadImageFile(P(path), bits);
      if (!SystemMayAccept(name)) {
        EXPECT_EQ(image, nullptr) << bits;
      }
      if (image) utility->DestroyImage(image);
    }
  }
}

}  // namespace
}  // namespace iu::test
