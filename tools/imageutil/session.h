// What every subcommand shares: the component's interfaces, images that are
// destroyed when they go out of scope, loading and saving with plain-worded
// errors.
#ifndef IMAGEUTIL_SESSION_H
#define IMAGEUTIL_SESSION_H

#include <string>

#include <imageutility/imageutility.h>

#include "cli.h"

namespace imageutil {

// Owns one DibImage and destroys it through the component.
class Image {
 public:
  Image() = default;
  Image(IImageUtility* utility, DibImage* image) : utility_(utility), image_(image) {}
  Image(Image&& other) noexcept : utility_(other.utility_), image_(other.image_) { other.image_ = nullptr; }
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { Reset(); }

  DibImage* get() const { return image_; }
  explicit operator bool() const { return image_ != nullptr; }
  LONG width() const { return image_->info.bmiHeader.biWidth; }
  // Rows, whatever the orientation.
  LONG height() const;
  int bits() const { return image_->info.bmiHeader.biBitCount; }
  void Reset();

 private:
  IImageUtility* utility_ = nullptr;
  DibImage* image_ = nullptr;
};

// File format and quality selectors of SaveImageFile, and the colour that
// formats without alpha are flattened onto.
struct Output {
  LONG format = IU_FILE_FORMAT_BMP;
  LONG quality = IU_QUALITY_BEST;
  bool hasBackground = false;
  COLORREF background = 0xFFFFFF;
  // The format keeps no alpha: transparent pictures are laid over the
  // background before they are saved.
  bool Flattens() const;
  // The usual extension of the format, for names made from inputs.
  const char* Extension() const;
};

class Component;

class Session {
 public:
  explicit Session(Component* component) : component_(component) {}

  // The component's interfaces; the library is loaded on first use.
  IImageUtility& utility();
  IImageBounds& bounds();

  // Takes ownership of a handle that a creating method returned; a null one
  // is a failure naming the method.
  Image Adopt(DibImage* image, const std::string& method);

  // The file's header as GetImageFileInfo describes it.
  BITMAPINFOHEADER Describe(const Arg& path, const std::string& what);
  // Loads a file. 32-bit images are returned bottom-up, so that every
  // rectangle the tool passes counts rows from the top of the picture.
  Image Load(const Arg& path, const std::string& what, LONG bitsPerPixel);
  // Saves `image` (flattened first where the format keeps no alpha). After a
  // failure the message says why, as far as the file system tells.
  void Save(const Image& image, const Arg& path, const Output& output);

  // True when every pixel of a 32-bit image is opaque (24-bit: always).
  bool Opaque(const Image& image);
  // The picture laid over a canvas of `colour`, opaque.
  Image Flattened(const Image& image, COLORREF colour);
  // A 24-bit copy of an opaque 32-bit image.
  Image To24(const Image& image);

  // Failure unless `hr` succeeded: "<method> returned <code>: <context>".
  static void Check(HRESULT hr, const std::string& method, const std::string& context);

 private:
  void Open();

  Component* component_;
  IImageUtility* utility_ = nullptr;
  IImageBounds* bounds_ = nullptr;
};

// The output selectors from --format / --quality, else from OUT's extension,
// and --background.
Output OutputOptions(const Parsed& parsed, const Arg& out);

// Copies the resolution of `from` into the header of `to`, so that an image
// the component made states the resolution of the picture it came from.
void KeepResolution(const Image& from, const Image& to);

// A colour that no pixel of a 32-bit image has, for keyed methods asked to
// treat every pixel as content.
COLORREF UnusedColour(const DibImage* image);

}  // namespace imageutil

#endif  // IMAGEUTIL_SESSION_H
