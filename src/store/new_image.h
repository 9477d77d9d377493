// The one holder for an image being made by a creating method. It owns the
// image until Release() hands it to the caller; on every other path it
// destroys it, so a failing method never leaves a half-made image behind.
//
// An image made through the interface (CreateImage, DuplicateImage) is
// destroyed through that interface with DestroyImage; a record the method
// builds itself (from a bitmap, from a file) is destroyed directly.
#ifndef IU_STORE_NEW_IMAGE_H
#define IU_STORE_NEW_IMAGE_H

#include <utility>

#include "base/types.h"
#include "store/dib_image.h"

namespace iu::store {

class NewImage {
 public:
  // Holds `image`, made through `self` (null: nothing is held).
  NewImage(IImageUtility& self, DibImage* image) : self_(&self), image_(image) {}
  // Holds a record built directly, with or without its bitmap yet.
  explicit NewImage(DibImage* record) : image_(record) {}
  ~NewImage() {
    if (!image_) return;
    if (self_)
      self_->DestroyImage(image_);
    else
      DestroyRecord(image_);
  }
  NewImage(const NewImage&) = delete;
  NewImage& operator=(const NewImage&) = delete;

  explicit operator bool() const { return image_ != nullptr; }
  DibImage* get() const { return image_; }
  void* bits() const { return image_->bits; }
  BITMAPINFOHEADER* header() const { return &image_->info.bmiHeader; }
  DibImage* Release() { return std::exchange(image_, nullptr); }

 private:
  IImageUtility* self_ = nullptr;
  DibImage* image_;
};

}  // namespace iu::store

#endif  // IU_STORE_NEW_IMAGE_H
