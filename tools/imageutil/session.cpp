/*
 * Reads, converts and writes pictures through the image component on behalf of the subcommands. A
 * Session opens the shared Component on first need and caches its interfaces; loading checks the
 * header, decodes into an Image that owns its handle, and turns top-down 32-bit results bottom-up.
 * Saving flattens transparent pictures for JPEG, then goes through IImageFiles when an option or
 * metadata needs it and through SaveImageFile otherwise. The flags set by Configure steer both
 * loading and saving, so it has to run before them. Component errors are thrown as Failure, wrong
 * command lines as UsageError.
 */
#include "session.h"

#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "component.h"

namespace imageutil {

// Destroys the image held so far before taking over the other's, which would leak if its pointer
// were overwritten first. Clearing other.image_ leaves one owner, so the handle is destroyed once.
// The self check keeps an assignment to itself from destroying its own image.
Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    Reset();
    utility_ = other.utility_;
    image_ = other.image_;
    metadata = std::move(other.metadata);
    other.image_ = nullptr;
  }
  return *this;
}

namespace {

// Accepts "-" and a format prefix such as "png:-". A bare ":-" is too short to carry a prefix, and
// anything with a slash or backslash, such as "dir/a:-", is taken as a file path.
bool IsStandardStream(const Arg& path) {
  return path.text == "-" || (path.text.size() > 2 && path.text.compare(path.text.size() - 2, 2, ":-") == 0 &&
                              path.text.find_first_of("/\\") == std::string::npos);
}

}  // namespace

// Both options switch something off: without them pictures are turned upright and their ICC
// profile and EXIF are kept.
void Session::Configure(const Parsed& parsed) {
  orient_ = !parsed.Has("keep-orientation");
  keepMetadata_ = !parsed.Has("strip");
}

// Fetches IImageFiles or fails with a message that opens with `feature`, the wording the user
// sees. Unlike the other two interfaces it may be null on an opened component, so callers that can
// do without it ask component_->files() themselves.
IImageFiles& Session::files(const std::string& feature) {
  Open();
  IImageFiles* files = component_->files();
  if (!files) throw Failure{feature + " needs a component that serves IImageFiles; this one is older"};
  return *files;
}

// Standard input can be consumed only once, yet Describe, UprightSize and Load each need its
// bytes. The first call reads it all into a buffer shared by every session and thread of the
// process; call_once makes concurrent callers wait for that read. A failed read is remembered too,
// so later calls throw the same Failure.
const std::vector<std::uint8_t>& Session::StandardInput() {
  static std::once_flag once;
  static std::vector<std::uint8_t> bytes;
  static bool ok = false;
  std::call_once(once, [] { ok = ReadStandardInput(&bytes); });
  if (!ok) throw Failure{"cannot read standard input"};
  return bytes;
}

// A DIB states a top-down row order by a negative height, so the sign is dropped to get the number
// of rows.
LONG Image::height() const {
  const LONG h = image_->info.bmiHeader.biHeight;
  return h < 0 ? -h : h;
}

// Clearing the pointer makes a second call do nothing, which matters because the destructor calls
// this again after an explicit Reset.
void Image::Reset() {
  if (image_) utility_->DestroyImage(image_);
  image_ = nullptr;
}

// Fills the cached interface pointers. Helpers that use utility_ directly rely on this having run,
// as it has after Describe, Load or utility().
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

// The Image destroys the handle through utility_, so the session must be open by the time a handle
// is adopted.
Image Session::Adopt(DibImage* image, const std::string& method) {
  if (!image) throw Failure{method + " returned no image"};
  return Image(utility_, image);
}

// Only failure codes throw. Success codes other than S_OK, such as S_FALSE, pass, and callers that
// give them a meaning compare `hr` themselves. An empty context leaves out the colon as well.
void Session::Check(HRESULT hr, const std::string& method, const std::string& context) {
  if (FAILED(hr)) throw Failure{method + " returned " + ResultName(hr) + (context.empty() ? "" : ": " + context)};
}

// Reads the header without decoding the picture. Failures are worded for the user: a cause found
// by ReadProblem comes first, and the component's result code is given only when there is none.
BITMAPINFOHEADER Session::Describe(const Arg& path, const std::string& what) {
  if (path.text == "-") {
    const std::vector<std::uint8_t>& bytes = StandardInput();
    ImageFileInfo info{};
    info.cbSize = sizeof info;
    const HRESULT hr =
        files("reading standard input").GetMemoryImageInfo(bytes.data(), static_cast<ULONG>(bytes.size()), 0, &info);
    if (FAILED(hr)) {
      throw Failure{
          "cannot read " + what + " from standard input: " +
          (bytes.empty() ? std::string("it is empty") : "not an image the component knows (" + ResultName(hr) + ")")};
    }
    // Only the fields copied here are set, so that both sources return the same type; the rest of
    // the header stays zero.
    BITMAPINFOHEADER h{};
    h.biWidth = info.width;
    h.biHeight = info.height;
    h.biBitCount = static_cast<WORD>(info.bitsPerPixel);
    h.biXPelsPerMeter = info.dpiX;
    h.biYPelsPerMeter = info.dpiY;
    return h;
  }
  const WCHAR* name = PathOf(path, what);
  Open();
  BITMAPINFO info{};
  const HRESULT hr = utility_->GetImageFileInfo(name, &info);
  // The file is examined for a cause only after the component has refused it.
  if (FAILED(hr)) {
    std::string why = ReadProblem(path.wide);
    if (why.empty()) why = "not an image file the component knows (GetImageFileInfo returned " + ResultName(hr) + ")";
    throw Failure{"cannot read " + what + " '" + path.text + "': " + why};
  }
  return info.bmiHeader;
}

// Gives the size that Load would produce by orientation, without decoding. A stored 4000x3000
// picture with orientation 6 comes back as 3000x4000; with orientation 3, or with
// keep-orientation, it stays 4000x3000.
SIZE Session::UprightSize(const Arg& path, const std::string& what) {
  // Runs first because it throws on unreadable input and opens the component, which the files()
  // call below depends on.
  const BITMAPINFOHEADER h = Describe(path, what);
  SIZE size{h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight};
  IImageFiles* files = component_->files();
  if (!orient_ || !files) return size;
  ImageFileInfo info{};
  info.cbSize = sizeof info;
  HRESULT hr;
  if (path.text == "-") {
    const std::vector<std::uint8_t>& bytes = StandardInput();
    hr = files->GetMemoryImageInfo(bytes.data(), static_cast<ULONG>(bytes.size()), 0, &info);
  } else {
    hr = files->GetFileImageInfo(path.wide.c_str(), 0, &info);
  }
  // Orientations 5 to 8 turn the picture a quarter.
  if (SUCCEEDED(hr) && info.orientation >= 5 && info.orientation <= 8) std::swap(size.cx, size.cy);
  return size;
}

// Decodes through IImageFiles where the component has it, else through LoadImageFile, which takes
// neither minSide nor the orientation and metadata flags.
Image Session::Load(const Arg& path, const std::string& what, LONG bitsPerPixel, LONG minSide) {
  const bool fromStdin = path.text == "-";
  // The result is dropped; the call is for its more exact error messages and because it opens the
  // session. It also throws for standard input when IImageFiles is lacking, so that case never
  // reaches the branches below.
  Describe(path, what);
  Image image;
  if (IImageFiles* files = component_->files()) {
    // Upright unless told otherwise, with the file's ICC profile and EXIF.
    ImageLoadOptions options{};
    options.cbSize = sizeof options;
    options.bitsPerPixel = bitsPerPixel;
    options.flags =
        (orient_ ? DWORD{IU_LOAD_APPLY_ORIENTATION} : 0u) | (keepMetadata_ ? DWORD{IU_LOAD_READ_METADATA} : 0u);
    options.minWidth = minSide;
    options.minHeight = minSide;
    ImageMetadata found{};
    found.cbSize = sizeof found;
    DibImage* loaded = nullptr;
    HRESULT hr;
    if (fromStdin) {
      const std::vector<std::uint8_t>& bytes = StandardInput();
      hr = files->LoadMemoryImage(bytes.data(), static_cast<ULONG>(bytes.size()), &options, &loaded, &found);
    } else {
      hr = files->LoadFileImage(path.wide.c_str(), &options, &loaded, &found);
    }
    if (SUCCEEDED(hr) && loaded) {
      image = Image(utility_, loaded);
      auto metadata = std::make_shared<Metadata>();
      // The profile and EXIF are copied into vectors because the component's own buffers are
      // released a few lines further down.
      if (found.icc) metadata->icc.assign(found.icc, found.icc + found.iccSize);
      if (found.exif) metadata->exif.assign(found.exif, found.exif + found.exifSize);
      // Records whether the pixels were already turned, so that Save can reset the orientation
      // tag; otherwise a viewer would turn the picture a second time.
      metadata->oriented = orient_;
      image.metadata = std::move(metadata);
    }
    // Released whether or not the load succeeded, as the buffers are the caller's to free through
    // the same interface.
    if (found.icc) files->FreeMemory(found.icc);
    if (found.exif) files->FreeMemory(found.exif);
  } else if (!fromStdin) {
    if (DibImage* loaded = utility_->LoadImageFile(path.wide.c_str(), bitsPerPixel)) image = Image(utility_, loaded);
  }
  if (!image) {
    std::string why = fromStdin ? "" : ReadProblem(path.wide);
    if (why.empty()) why = "the file is damaged or cut short (the component decoded no image)";
    throw Failure{"cannot decode " + what + " '" + path.text + "': " + why};
  }
  // A negative height marks a top-down image. Only 32-bit images are converted; a 24-bit one is
  // returned with the row order it was decoded in.
  if (image.bits() == 32 && image.get()->info.bmiHeader.biHeight < 0) {
    // An upright bottom-up copy: the copy maps rows by each image's orientation.
    Image upright = Adopt(utility_->CreateImage(image.width(), image.height(), 32), "CreateImage");
    Check(utility_->CopyImageRect(upright.get(), 0, 0, image.width(), image.height(), image.get(), 0, 0),
          "CopyImageRect", "turning '" + path.text + "' bottom-up");
    // CreateImage knows nothing of the source, so the resolution and metadata have to be carried
    // over by hand.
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

// Writes the picture to a file or standard output and, after a failure, looks for the likeliest
// cause in order: the format's size limit, an option that cannot be written, the file system, and
// last the bare result code.
void Session::Save(const Image& image, const Arg& path, const Output& output) {
  Open();
  Image flat;
  // Points at the caller's image or at `flat`, which is declared outside the if so that it lives
  // until the save is done.
  const Image* saved = &image;
  // Opaque scans the pixels, so it is asked last, once the format and depth have shown that alpha
  // could be lost.
  if (output.Flattens() && image.bits() == 32 && !Opaque(image)) {
    flat = Flattened(image, output.background);
    saved = &flat;
  }
  const Metadata* metadata = keepMetadata_ && image.metadata ? image.metadata.get() : nullptr;
  const bool hasMetadata = metadata && (!metadata->icc.empty() || !metadata->exif.empty());
  HRESULT hr;
  // SaveImageFile takes only a format and a quality selector, so anything beyond that needs
  // IImageFiles. Plain saves stay off it and still work with a component that lacks it.
  if (output.toStandardOutput || output.numericQuality || output.lossless || hasMetadata) {
    IImageFiles& f = files(output.toStandardOutput ? "writing standard output"
                           : output.numericQuality ? "a numeric --quality"
                           : output.lossless       ? "--lossless"
                                                   : "keeping the ICC profile and EXIF");
    ImageSaveOptions options{};
    options.cbSize = sizeof options;
    // Progressive JPEG is a format of its own among the selectors, but here it is JPEG plus a flag
    // set below.
    options.format = output.format == IU_FILE_FORMAT_JPEG_PROGRESSIVE ? LONG{IU_IMAGE_FORMAT_JPEG} : output.format;
    // The selectors' qualities: best 100, small 1, medium 51.
    static constexpr LONG kSelectorQuality[] = {100, 100, 1, 51};
    // A numeric quality wins; zero means none was given. Otherwise the selector indexes the table
    // directly, so selector 3 gives 51. Entry 0 is never read, as a selector outside 1 to 3 uses
    // entry 2.
    options.quality = output.numericQuality
                          ? output.numericQuality
                          : kSelectorQuality[output.quality >= 1 && output.quality <= 3 ? output.quality : 2];
    if (output.format == IU_FILE_FORMAT_JPEG_PROGRESSIVE) {
      options.flags |= IU_SAVE_PROGRESSIVE;
      options.chroma = IU_CHROMA_444;
    }
    if (output.lossless) options.flags |= IU_SAVE_LOSSLESS;
    options.compression = -1;
    const BITMAPINFOHEADER& h = saved->get()->info.bmiHeader;
    // Taken from the saved image's header; Flattened has copied the resolution there, so a
    // flattened picture keeps it.
    options.xPelsPerMeter = h.biXPelsPerMeter;
    options.yPelsPerMeter = h.biYPelsPerMeter;
    if (hasMetadata) {
      options.iccSize = static_cast<ULONG>(metadata->icc.size());
      // The options borrow these buffers, which belong to the image's metadata and outlive both
      // attempts. An empty block is passed as null with size 0.
      options.icc = metadata->icc.empty() ? nullptr : metadata->icc.data();
      options.exifSize = static_cast<ULONG>(metadata->exif.size());
      options.exif = metadata->exif.empty() ? nullptr : metadata->exif.data();
      if (metadata->oriented) options.flags |= IU_SAVE_RESET_ORIENTATION;
    }
    // One save through IImageFiles, to standard output or to the file.
    const auto attempt = [&]() -> HRESULT {
      // A lambda because the same save may run twice. It reads `options` by reference, so changes
      // made between the attempts take effect.
      if (!output.toStandardOutput) return f.SaveFileImage(PathOf(path, "OUT"), saved->get(), &options);
      void* data = nullptr;
      ULONG size = 0;
      // The encoded file is built in memory first. On failure nothing has reached standard output,
      // so a second attempt cannot leave two partial files in the stream.
      const HRESULT result = f.SaveMemoryImage(saved->get(), &options, &data, &size);
      if (FAILED(result)) return result;
      const bool written = WriteStandardOutput(data, size);
      // Freed before the check so that the throw below does not leak the buffer.
      f.FreeMemory(data);
      if (!written) throw Failure{"cannot write to standard output"};
      return result;
    };
    hr = attempt();
    if (hr == E_NOTIMPL && !output.numericQuality && !output.lossless) {
      // Options the user did not ask for (the selector's quality, progressive
      // or 4:4:4) are wishes: where the product cannot write them (Windows'
      // imaging component under wine) save with the format's defaults, as
      // the selector-taking save does there.
      options.quality = 0;
      options.chroma = 0;
      options.flags &= ~static_cast<DWORD>(IU_SAVE_PROGRESSIVE);
      hr = attempt();
    }
  } else {
    hr = utility_->SaveImageFile(PathOf(path, "OUT"), saved->get(), output.format, output.quality);
  }
  if (SUCCEEDED(hr)) return;
  std::string why;
  for (const Limit& limit : kLimits) {
    // A side equal to the limit is still allowed: a JPEG 65500 wide passes, one 65501 wide gets
    // this message.
    if (output.format == limit.format && (image.width() > limit.side || image.height() > limit.side)) {
      why = "the picture (" + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
            ") is too large for " + limit.name + ", which holds at most " + std::to_string(limit.side) +
            " pixels a side";
    }
  }
  if (why.empty() && hr == E_NOTIMPL) why = "this product's imaging component cannot write that option";
  if (why.empty() && !output.toStandardOutput) {
    // The size of the uncompressed pixels, handed to WriteProblem as the byte count. It is widened
    // to 64 bits before multiplying because stride times height can exceed 32 bits.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(saved->get()->stride) * static_cast<std::uint64_t>(image.height());
    why = WriteProblem(path.wide, bytes);
  }
  if (why.empty()) why = "the component returned " + ResultName(hr);
  throw Failure{"cannot write '" + path.text + "': " + why};
}

// Asks for the bounds of pixels with alpha 0 to 254, so a single pixel at 254 already makes the
// picture not opaque. Images of other depths are reported opaque without a scan.
bool Session::Opaque(const Image& image) {
  if (image.bits() != 32) return true;
  RECT r{};
  // S_FALSE: no pixel has an alpha below 255.
  const HRESULT hr = bounds().GetAlphaBounds(image.get(), 0, 0, image.width(), image.height(), 0, 254, &r);
  // S_FALSE is a success code and passes this check, which leaves the comparison below to tell the
  // two outcomes apart.
  Check(hr, "GetAlphaBounds", "looking for transparent pixels");
  return hr == S_FALSE;
}

// The canvas has to be filled before the blend, since the colour shows through wherever the
// picture is transparent. The result is still 32-bit, and `image` is left unchanged.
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

// The picture must be opaque: the new canvas is not filled first, so transparent pixels would mix
// with whatever it holds. Callers with transparency flatten beforehand.
Image Session::To24(const Image& image) {
  Image copy = Adopt(utility_->CreateImage(image.width(), image.height(), 24), "CreateImage");
  // Opaque pixels composite onto a 24-bit image as an exact copy.
  Check(utility_->BlendImage(copy.get(), 0, 0, image.width(), image.height(), image.get(), 0, 0), "BlendImage",
        "making a 24-bit copy");
  KeepResolution(image, copy);
  return copy;
}

// Carries over the metadata along with the pixels per metre, so a derived picture is saved with
// its source's profile and EXIF. The metadata object is shared, not duplicated. Does nothing if
// either image is empty or both are the same.
void KeepResolution(const Image& from, Image& to) {
  if (!from || !to || from.get() == to.get()) return;
  to.metadata = from.metadata;
  BITMAPINFOHEADER& h = to.get()->info.bmiHeader;
  h.biXPelsPerMeter = from.get()->info.bmiHeader.biXPelsPerMeter;
  h.biYPelsPerMeter = from.get()->info.bmiHeader.biYPelsPerMeter;
}

bool Output::Flattens() const {
  return format == IU_FILE_FORMAT_JPEG || format == IU_FILE_FORMAT_JPEG_PROGRESSIVE;
}

// Indexed by the selector itself. The assertion ties the table's length to the last selector but
// cannot check its order, so a new format needs its entry in the right place. Values out of range
// give "img".
const char* Output::Extension() const {
  // In selector order, IU_FILE_FORMAT_BMP to IU_FILE_FORMAT_JPEG_PROGRESSIVE.
  static constexpr const char* kExtensions[] = {"bmp", "jpg", "png", "tif", "webp", "jpg"};
  static_assert(std::size(kExtensions) == IU_FILE_FORMAT_JPEG_PROGRESSIVE + 1);
  return format >= IU_FILE_FORMAT_BMP && format <= IU_FILE_FORMAT_JPEG_PROGRESSIVE ? kExtensions[format] : "img";
}

// Settles the format from the first source that applies: a prefix as in "png:-", PNG for a bare
// "-" without --format, then --format, then OUT's extension. Quality, lossless and background
// follow, and contradictions throw UsageError before any picture is written.
Output OutputOptions(const Parsed& parsed, const Arg& out) {
  Output output;
  output.toStandardOutput = IsStandardStream(out);
  std::string prefix;
  // Drops the ":-", so "webp:-" leaves "webp". The prefix is matched as typed, without folding
  // case.
  if (output.toStandardOutput && out.text != "-") prefix = out.text.substr(0, out.text.size() - 2);
  if (!prefix.empty()) {
    static constexpr const char* kNames[] = {"bmp", "jpeg", "png", "tiff", "webp", "jpg", "tif"};
    static constexpr LONG kFormats[] = {IU_FILE_FORMAT_BMP,  IU_FILE_FORMAT_JPEG, IU_FILE_FORMAT_PNG,
                                        IU_FILE_FORMAT_TIFF, IU_FILE_FORMAT_WEBP, IU_FILE_FORMAT_JPEG,
                                        IU_FILE_FORMAT_TIFF};
    bool found = false;
    for (std::size_t i = 0; i < 7; ++i) {
      if (prefix == kNames[i]) {
        output.format = kFormats[i];
        found = true;
      }
    }
    if (!found) throw UsageError{"OUT: unknown format '" + prefix + "' in '" + out.text + "'"};
    // A prefix and --format together are refused even when they agree.
    if (parsed.Has("format")) throw UsageError{"OUT: give the format either as '" + out.text + "' or with --format"};
  } else if (out.text == "-" && !parsed.Has("format")) {
    output.format = IU_FILE_FORMAT_PNG;  // standard output without a format
  } else if (const Arg* format = parsed.Value("format")) {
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
    // The dot must come after the last separator, or it belongs to a directory: "dir.v2/out" has
    // no extension, while "dir/out.JPG" gives "jpg" after the lowering below.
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
    // A number 1 ... 100, or quality selectors 1, 2 and 3 of SaveImageFile.
    const std::string& q = quality->text;
    // Digits alone count as a number, so "-5" goes on to the word branch and gets the message that
    // names both forms. The lower bound of 1 keeps 0 free to mean that no number was given.
    if (!q.empty() && q.find_first_not_of("0123456789") == std::string::npos) {
      output.numericQuality = static_cast<LONG>(ParseInt(q, "--quality", 1, 100));
    } else {
      // Checked before ParseChoice so that the error can mention numbers as well as the three
      // words.
      const bool word = q == "best" || q == "small" || q == "medium";
      if (!word)
        throw UsageError{"--quality: expected a number from 1 to 100 or one of best, small, medium, got '" + q + "'"};
      output.quality = ParseChoice(
          q, "--quality", {{"best", IU_QUALITY_BEST}, {"small", IU_QUALITY_SMALLEST}, {"medium", IU_QUALITY_MEDIUM}});
    }
  }
  output.lossless = parsed.Has("lossless");
  // Has to come after the format is settled, since WebP may be chosen by prefix, option or
  // extension.
  if (output.lossless && output.format != IU_FILE_FORMAT_WEBP) throw UsageError{"--lossless applies to WebP only"};
  if (const Arg* background = parsed.Value("background")) {
    output.hasBackground = true;
    output.background = ParseColour(background->text, "--background");
  }
  return output;
}

// Marks each colour present in a bitmap of 2^24 bits (2 MB), then looks for a clear bit. The image
// must be 32-bit, as pixels are read in steps of four bytes. Alpha is ignored, so the colour of a
// fully transparent pixel counts as taken.
COLORREF UnusedColour(const DibImage* image) {
  std::vector<std::uint64_t> seen((1u << 24) / 64, 0);
  const LONG width = image->info.bmiHeader.biWidth;
  const LONG h = image->info.bmiHeader.biHeight;
  const std::int64_t rows = h < 0 ? -static_cast<std::int64_t>(h) : h;
  const auto* base = static_cast<const std::uint8_t*>(image->bits);
  for (std::int64_t row = 0; row < rows; ++row) {
    // The order of the rows does not matter, as all are visited. The 64-bit product keeps large
    // images from overflowing the offset.
    const std::uint8_t* p = base + row * static_cast<std::int64_t>(image->stride);
    for (LONG x = 0; x < width; ++x, p += 4) {
      // COLORREF order: red in the low byte.
      const std::uint32_t key = p[2] | (p[1] << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
      // The upper bits choose the word and the lower six the bit. Red 1, green 2, blue 3 make
      // 0x030201, or 197121, which is bit 1 of word 3080.
      seen[key >> 6] |= std::uint64_t{1} << (key & 63);
    }
  }
  // Start at a colour unlikely to matter visually if a caller ever shows it.
  for (std::uint32_t i = 0; i < (1u << 24); ++i) {
    // The mask wraps the search round: after 0xFFFFFF it goes on at 0, so all 2^24 colours are
    // tried once.
    const std::uint32_t key = (0xFF00FFu + i) & 0xFFFFFFu;
    if (!(seen[key >> 6] & (std::uint64_t{1} << (key & 63)))) return key;
  }
  return 0;  // every colour is taken, which needs 2^24 pixels or more
}

}  // namespace imageutil
