#include "session.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "component.h"

namespace imageutil {

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    Reset();
    utility_ = other.utility_;
    image_ = other.image_;
    other.image_ = nullptr;
  }
  return *this;
}

LONG Image::height() const {
  const LONG h = image_->info.bmiHeader.biHeight;
  return h < 0 ? -h : h;
}

void Image::Reset() {
  if (image_) utility_->DestroyImage(image_);
  image_ = nullptr;
}

void Session::Open() {
  if (utility_) return;
  std::string error;
  if (!component_->Open(&error)) throw Failure{error};
  utility_ = component_->utility();
  bounds_ = component_->bounds();
}

IImageUtility& Session::utility() {
  Open();
  return *utility_;
}

IImageBounds& Session::bounds() {
  Open();
  return *bounds_;
}

Image Session::Adopt(DibImage* image, const std::string& method) {
  if (!image) throw Failure{method + " returned no image"};
  return Image(utility_, image);
}

void Session::Check(HRESULT hr, const std::string& method, const std::string& context) {
  if (FAILED(hr)) throw Failure{method + " returned " + ResultName(hr) + (context.empty() ? "" : ": " + context)};
}

BITMAPINFOHEADER Session::Describe(const Arg& path, const std::string& what) {
  const WCHAR* name = PathOf(path, what);
  Open();
  BITMAPINFO info{};
  const HRESULT hr = utility_->GetImageFileInfo(name, &info);
  if (FAILED(hr)) {
    std::string why;
    if (!PathExists(path.wide)) {
      why = "no such file";
    } else if (IsDirectory(path.wide)) {
      why = "it is a folder";
    } else {
      why = "GetImageFileInfo returned " + ResultName(hr) + " (unreadable, or not an image file the component knows)";
    }
    throw Failure{"cannot read " + what + " '" + path.text + "': " + why};
  }
  return info.bmiHeader;
}

Image Session::Load(const Arg& path, const std::string& what, LONG bitsPerPixel) {
  Describe(path, what);
  DibImage* loaded = utility_->LoadImageFile(path.wide.c_str(), bitsPerPixel);
  if (!loaded) throw Failure{"cannot decode " + what + " '" + path.text + "': LoadImageFile returned no image"};
  Image image(utility_, loaded);
  if (image.bits() == 32 && image.get()->info.bmiHeader.biHeight < 0) {
    // An upright bottom-up copy: the copy maps rows by each image's orientation.
    Image upright = Adopt(utility_->CreateImage(image.width(), image.height(), 32), "CreateImage");
    Check(utility_->CopyImageRect(upright.get(), 0, 0, image.width(), image.height(), image.get(), 0, 0),
          "CopyImageRect", "turning '" + path.text + "' bottom-up");
    return upright;
  }
  return image;
}

void Session::Save(const Image& image, const Arg& path, const Output& output) {
  const WCHAR* name = PathOf(path, "OUT");
  Open();
  const HRESULT hr = utility_->SaveImageFile(name, image.get(), output.format, output.quality);
  if (FAILED(hr)) {
    std::string why = "SaveImageFile returned " + ResultName(hr);
    if (IsDirectory(path.wide)) why += " (it is a folder)";
    throw Failure{"cannot write '" + path.text + "': " + why};
  }
}

Output OutputOptions(const Parsed& parsed, const Arg& out) {
  Output output;
  if (const Arg* format = parsed.Value("format")) {
    output.format = ParseChoice(format->text, "--format",
                                {{"bmp", IU_FILE_FORMAT_BMP},
                                 {"jpeg", IU_FILE_FORMAT_JPEG},
                                 {"png", IU_FILE_FORMAT_PNG},
                                 {"tiff", IU_FILE_FORMAT_TIFF},
                                 {"webp", IU_FILE_FORMAT_WEBP},
                                 {"jpeg-progressive", IU_FILE_FORMAT_JPEG_PROGRESSIVE}});
  } else {
    std::string extension;
    const auto dot = out.text.rfind('.');
    const auto slash = out.text.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      for (char c : out.text.substr(dot + 1))
        extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    struct Known {
      const char* extension;
      LONG format;
    };
    static constexpr Known kKnown[] = {
        {"bmp", IU_FILE_FORMAT_BMP},   {"dib", IU_FILE_FORMAT_BMP},   {"jpg", IU_FILE_FORMAT_JPEG},
        {"jpeg", IU_FILE_FORMAT_JPEG}, {"jpe", IU_FILE_FORMAT_JPEG},  {"png", IU_FILE_FORMAT_PNG},
        {"tif", IU_FILE_FORMAT_TIFF},  {"tiff", IU_FILE_FORMAT_TIFF}, {"webp", IU_FILE_FORMAT_WEBP}};
    bool found = false;
    for (const Known& known : kKnown) {
      if (extension == known.extension) {
        output.format = known.format;
        found = true;
      }
    }
    if (!found) {
      throw UsageError{"OUT: cannot tell the file format from '" + out.text +
                       "'; name it .bmp, .jpg, .png, .tif or .webp, or give --format"};
    }
  }
  if (const Arg* quality = parsed.Value("quality")) {
    output.quality =
        ParseChoice(quality->text, "--quality",
                    {{"best", IU_QUALITY_BEST}, {"small", IU_QUALITY_SMALLEST}, {"medium", IU_QUALITY_MEDIUM}});
  }
  return output;
}

COLORREF UnusedColour(const DibImage* image) {
  std::vector<std::uint64_t> seen((1u << 24) / 64, 0);
  const LONG width = image->info.bmiHeader.biWidth;
  const LONG h = image->info.bmiHeader.biHeight;
  const std::int64_t rows = h < 0 ? -static_cast<std::int64_t>(h) : h;
  const auto* base = static_cast<const std::uint8_t*>(image->bits);
  for (std::int64_t row = 0; row < rows; ++row) {
    const std::uint8_t* p = base + row * static_cast<std::int64_t>(image->stride);
    for (LONG x = 0; x < width; ++x, p += 4) {
      // COLORREF order: red in the low byte.
      const std::uint32_t key = p[2] | (p[1] << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
      seen[key >> 6] |= std::uint64_t{1} << (key & 63);
    }
  }
  // Start at a colour unlikely to matter visually if a caller ever shows it.
  for (std::uint32_t i = 0; i < (1u << 24); ++i) {
    const std::uint32_t key = (0xFF00FFu + i) & 0xFFFFFFu;
    if (!(seen[key >> 6] & (std::uint64_t{1} << (key & 63)))) return key;
  }
  return 0;  // every colour is taken, which needs 2^24 pixels or more
}

}  // namespace imageutil
