// The holder of an image being made: destroyed on every path but Release().
#include "store/new_image.h"

#include <gtest/gtest.h>

#include "component.h"

namespace iu::store {
namespace {

class NewImageTest : public test::ComponentTest {};

TEST_F(NewImageTest, DestroysThroughTheInterfaceUnlessReleased) {
  HBITMAP dropped = nullptr;
  {
    NewImage image(*utility, utility->CreateImage(3, 2, 32));
    ASSERT_TRUE(image);
    dropped = utility->GetImageBitmap(image.get());
  }
  // The holder deleted the bitmap with the image: a second delete is refused.
  EXPECT_EQ(utility->DeleteDibBitmap(dropped), 0);

  DibImage* kept = nullptr;
  {
    NewImage image(*utility, utility->CreateImage(3, 2, 24));
    kept = image.Release();
    EXPECT_FALSE(image);
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(utility->FillRect(kept, 0, 0, 3, 2, 0x123456, 255), S_OK);  // still a live image
  EXPECT_EQ(utility->DestroyImage(kept), S_OK);

  NewImage none(*utility, nullptr);
  EXPECT_FALSE(none);
}

TEST_F(NewImageTest, DestroysARecordBuiltDirectlyWithOrWithoutItsBitmap) {
  // Nothing to observe but the sanitizer build's leak check and no crash on
  // a record whose bitmap was never made.
  { NewImage bare(AllocateRecord()); }
  HBITMAP bitmap = nullptr;
  {
    NewImage made(NewImageRecord(4, 4, 32, /*zeroFill=*/false));
    ASSERT_TRUE(made);
    bitmap = made.get()->bitmap;
  }
  EXPECT_EQ(utility->DeleteDibBitmap(bitmap), 0);
}

}  // namespace
}  // namespace iu::store
