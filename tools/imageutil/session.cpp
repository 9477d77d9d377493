#include "session.h"

#include <cctype>
#include <cstdint>
#include <iterator>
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
  // A component opened by another session (the batch's threads share one).
  if (!component_->utility() && !component_->Open(&error)) throw Failure{error};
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
    std::string why = ReadProblem(path.wide);
    if (why.empty()) why = "not an image file the component knows (GetImageFileInfo returned " + ResultName(hr) + ")";
    throw Failure{"cannot read " + what + " '" + path.text + "': " + why};
  }
  return info.bmiHeader;
}

Image Session::Load(const Arg& path, const std::string& what, LONG bitsPerPixel) {
  Describe(path, what);
  DibImage* loaded = utility_->LoadImageFile(path.wide.c_str(), bitsPerPixel);
  if (!loaded) {
    std::string why = ReadProblem(path.wide);
    if (why.empty()) why = "the file is damaged or cut short (LoadImageFile returned no image)";
    throw Failure{"cannot decode " + what + " '" + path.text + "': " + why};
  }
  Image image(utility_, loaded);
  if (image.bits() == 32 && image.get()->info.bmiHeader.biHeight < 0) {
    // An upright bottom-up copy: the copy maps rows by each image's orientation.
    Image upright = Adopt(utility_->CreateImage(image.width(), image.height(), 32), "CreateImage");
    Check(utility_->CopyImageRect(upright.get(), 0, 0, image.width(), image.height(), image.get(), 0, 0),
          "CopyImageRect", "turning '" + path.text + "' bottom-up");
    KeepResolution(image, upright);
    return upright;
  }
  return image;
}

namespace {

// What the formats can hold, as their encoders state it.
struct Limit {
  LONG format;
  const char* name;
  LONG side;
};
constexpr Limit kLimits[] = {{IU_FILE_FORMAT_JPEG, "JPEG", 65500},
                             {IU_FILE_FORMAT_JPEG_PROGRESSIVE, "JPEG", 65500},
                             {IU_FILE_FORMAT_WEBP, "WebP", 16383}};

}  // namespace

void Session::Save(const Image& image, const Arg& path, const Output& output) {
  const WCHAR* name = PathOf(path, "OUT");
  Open();
  Image flat;
  const Image* saved = &image;
  if (output.Flattens() && image.bits() == 32 && !Opaque(image)) {
    flat = Flattened(image, output.background);
    saved = &flat;
  }
  const HRESULT hr = utility_->SaveImageFile(name, saved->get(), output.format, output.quality);
  if (SUCCEEDED(hr)) return;
  std::string why;
  for (const Limit& limit : kLimits) {
    if (output.format == limit.format && (image.width() > limit.side || image.height() > limit.side)) {
      why = "the picture (" + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
            ") is too large for " + limit.name + ", which holds at most " + std::to_string(limit.side) +
            " pixels a side";
    }
  }
  if (why.empty()) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(saved->get()->stride) * static_cast<std::uint64_t>(image.height());
    why = WriteProblem(path.wide, bytes);
  }
  if (why.empty()) why = "SaveImageFile returned " + ResultName(hr);
  throw Failure{"cannot write '" + path.text + "': " + why};
}

bool Session::Opaque(const Image& image) {
  if (image.bits() != 32) return true;
  RECT r{};
  // S_FALSE: no pixel has an alpha below 255.
  const HRESULT hr = bounds().GetAlphaBounds(image.get(), 0, 0, image.width(), image.height(), 0, 254, &r);
  Check(hr, "GetAlphaBounds", "looking for transparent pixels");
  return hr == S_FALSE;
}

Image Session::Flattened(const Image& image, COLORREF colour) {
  Image canvas = Adopt(utility_->CreateImage(image.width(), image.height(), 32), "CreateImage");
  Check(utility_->FillRect(canvas.get(), 0, 0, image.width(), image.height(), colour, 255), "FillRect",
        "filling the background");
  // A 32-bit composite leaves every pixel opaque.
  Check(utility_->BlendImage(canvas.get(), 0, 0, image.width(), image.height(), image.get(), 0, 0), "BlendImage",
        "flattening onto the background");
  KeepResolution(image, canvas);
  return canvas;
}

Image Session::To24(const Image& image) {
  Image copy = Adopt(utility_->CreateImage(image.width(), image.height(), 24), "CreateImage");
  // Opaque pixels composite onto a 24-bit image as an exact copy.
  Check(utility_->BlendImage(copy.get(), 0, 0, image.width(), image.height(), image.get(), 0, 0), "BlendImage",
        "making a 24-bit copy");
  KeepResolution(image, copy);
  return copy;
}

void KeepResolution(const Image& from, const Image& to) {
  if (!from || !to || from.get() == to.get()) return;
  BITMAPINFOHEADER& h = to.get()->info.bmiHeader;
  h.biXPelsPerMeter = from.get()->info.bmiHeader.biXPelsPerMeter;
  h.biYPelsPerMeter = from.get()->info.bmiHeader.biYPelsPerMeter;
}

bool Output::Flattens() const {
  return format == IU_FILE_FORMAT_JPEG || format == IU_FILE_FORMAT_JPEG_PROGRESSIVE;
}

const char* Output::Extension() const {
  // In selector order, IU_FILE_FORMAT_BMP to IU_FILE_FORMAT_JPEG_PROGRESSIVE.
  static constexpr const char* kExtensions[] = {"bmp", "jpg", "png", "tif", "webp", "jpg"};
  static_assert(std::size(kExtensions) == IU_FILE_FORMAT_JPEG_PROGRESSIVE + 1);
  return format >= IU_FILE_FORMAT_BMP && format <= IU_FILE_FORMAT_JPEG_PROGRESSIVE ? kExtensions[format] : "img";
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
  if (const Arg* background = parsed.Value("background")) {
    output.hasBackground = true;
    output.background = ParseColour(background->text, "--background");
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
