// Loading and saving PNG, JPEG, WebP and TIFF, and loading GIF, through the
// component, beside the codec libraries called directly with the same
// settings and the same output, at two sizes (1920 x 1080; 256 x 256, where per-call setup shows) and in two
// forms:
//
// - file: LoadImageFile / SaveImageFile. The direct load reads the file whole
//   first; the direct save writes a temporary file beside the target, flushes
//   it to the disk and renames it over the target, as the component's saves do.
// - memory: IImageFiles LoadMemoryImage / SaveMemoryImage against the library
//   on the same bytes in memory.
//
// The direct calls: libpng's reader (BGR order, rows bottom-up through row
// pointers, as our records are) and writer (the same zlib level and filters);
// TurboJPEG's tjDecompress2 into BGRA or BGR bottom-up (TJFLAG_BOTTOMUP; BGRA
// has alpha 255, as our 32-bit loads) and tjCompress2 from the bottom-up rows,
// each with one TurboJPEG handle made before the runs; libwebp's WebPDecode
// into BGRA flipped bottom-up and WebPEncode from the BGRA rows (quality 51,
// as SaveImageFile's IU_QUALITY_MEDIUM); libtiff's scanline reader into BGRA
// bottom-up (the file's alpha is unassociated, so it stays as stored) and its
// LZW scanline writer (the same tags and strips as ours, so the same bytes);
// giflib's line reader through the colour map into BGRA bottom-up. The direct
// loads allocate their pixels each run, as a load must. After the runs a table
// gives each component median as a ratio to its direct twin, with the spread
// (coefficient of variation) of both.
//
//   taskset -c N file_bench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true
//
// Rows move by 10 % or more between runs on a shared machine: compare
// alternating whole runs, not one table.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#include "support/median_reporter.h"

// Draws a synthetic picture per size, stores it in each format in a temporary folder, and times
// the component against the codec libraries on the same data. Register gives every operation a
// component and a direct benchmark through Pair, which also notes both names in g_rows. S() builds
// the shared pictures and files on first use, which CheckSameOutput makes happen before the timed
// runs. The reporter then collects medians and spreads by benchmark name, and PrintTable joins
// them through g_rows. The component is reached through this entry point, declared here by hand.
extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

namespace fs = std::filesystem;

// The quality serves JPEG and WebP alike. The file saves pass IU_QUALITY_MEDIUM and not these
// numbers, so a change here alone would make the direct twins work with other settings than the
// component.
constexpr int kJpegQuality = 51, kZlibLevel = 4;  // SaveImageFile's IU_QUALITY_MEDIUM

struct Size {
  int width, height;
};
// Pair uses the position in this table as the index into Setup::cases, which is filled in the same
// order.
constexpr Size kSizes[] = {{1920, 1080}, {256, 256}};

// Goes through the class factory as a COM client would, and drops the factory once the object
// exists. The caller owns the returned reference; null means that the class object could not be
// had or no object was created.
IImageUtility* MakeUtility() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return nullptr;
  IImageUtility* utility = nullptr;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
  factory->Release();
  return utility;
}

// Borrows the string's buffer, so the pointer holds only while the string lives unchanged. The
// cast needs a 16-bit WCHAR.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Reads a file whole. A file that cannot be opened, a short read and an empty file all give an
// empty vector, which the decoders then reject.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    // The size comes from seeking to the end, so the vector is allocated once.
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
  }
  return bytes;
}

// Replaces `path` as the component's saves do: a temporary file beside it,
// flushed to the disk, then renamed over it.
bool WriteReplacing(const std::string& path, const void* data, std::size_t size) {
  // Being in the target's folder, the temporary file is on the same file system, which rename
  // needs. The name is fixed, so two writers of one path would collide.
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  // fflush has to precede fsync: fsync flushes what the kernel holds and knows nothing of bytes
  // still in the stdio buffer.
  bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  // fclose stands first in the condition so that the file is closed after a failed write too.
  ok = std::fclose(f) == 0 && ok;
  // The rename happens only after a complete write; until then the old target stays as it was.
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// A growable memory file for libtiff (reads, writes and seeks) and giflib.
struct MemoryFile {
  // Holds the written bytes; when `data` is set it stays empty and the borrowed `data` and `size`
  // describe the file instead.
  std::vector<unsigned char> bytes;
  const unsigned char* data = nullptr;  // reading: the file; writing: null, `bytes` grows
  std::size_t size = 0;
  // The next offset to read or write. A seek may put it past the end, and the size grows only when
  // something is written there.
  std::uint64_t position = 0;
  const unsigned char* Bytes() const { return data ? data : bytes.data(); }
  std::size_t Size() const { return data ? size : bytes.size(); }
};

// Appends without using `position`, since giflib writes strictly forwards. Returning the full
// count tells giflib that the write succeeded.
int GifWrite(GifFileType* gif, const GifByteType* data, int count) {
  auto* f = static_cast<MemoryFile*>(gif->UserData);
  f->bytes.insert(f->bytes.end(), data, data + count);
  return count;
}

// The picture as a GIF through giflib: colours cut to 3-3-2 bits (256
// entries), one frame covering the screen, rows top first.
std::vector<unsigned char> EncodeGif(const DibImage* image) {
  // Expects a 32-bit image with a positive height, that is with its bottom row first in memory.
  const int width = image->info.bmiHeader.biWidth, height = image->info.bmiHeader.biHeight;
  MemoryFile file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, GifWrite, &error);
  if (!gif) return {};
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  // An index is RRRGGGBB, and each part is stretched so that its highest level becomes 255. Index
  // 204 (binary 110 011 00) has red 6, green 3 and blue 0, which gives the colour 218, 109, 0.
  for (int i = 0; i < 256; ++i) {
    map->Colors[i].Red = static_cast<GifByteType>(((i >> 5) & 7) * 255 / 7);
    map->Colors[i].Green = static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7);
    map->Colors[i].Blue = static_cast<GifByteType>((i & 3) * 255 / 3);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  // The map is the global one, and the frame passes null for a local map, so its indices refer to
  // the global map. The false means not interlaced, which lets the lines go out in order.
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int y = 0; y < height && ok; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(image->bits) + std::size_t(height - 1 - y) * image->stride;
    for (int x = 0; x < width; ++x)
      line[x] = static_cast<GifPixelType>((row[x * 4 + 2] >> 5) << 5 | (row[x * 4 + 1] >> 5) << 2 | row[x * 4] >> 6);
    ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
  }
  // Closing comes first in the condition because it has to happen after a failed line as well; it
  // writes the trailer and frees `gif`.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  // giflib took its own copy of the map for the screen, so this one is still ours to free.
  GifFreeMapObject(map);
  return ok ? file.bytes : std::vector<unsigned char>();
}

// One size's pictures and files. A photograph-like picture: smooth shading,
// some texture and a little noise, so that both codecs work as they would on
// camera pictures; the 32-bit version has a smooth alpha ramp.
struct Case {
  // Copies of a Case share the two images, because the pointers are plain; Setup's destructor
  // destroys them once, from its `cases`.
  Size size{};
  std::string tag;  // "1920x1080"
  DibImage* image32 = nullptr;
  DibImage* image24 = nullptr;
  // Plain names are the pictures that the loads read, `out` names are the component's save targets
  // and `direct` names those of the library twins. Saves thus never overwrite a file that a load
  // needs.
  std::string png, jpeg, webp, tiff, gif, outPng, outJpeg, outWebp, outTiff, directPng, directJpeg, directWebp,
      directTiff;
  // The same paths in UTF-16 for the component's calls. The direct targets have none, since they
  // are opened through stdio.
  std::u16string pngWide, jpegWide, webpWide, tiffWide, gifWide, outPngWide, outJpegWide, outWebpWide, outTiffWide;
  // The picture files' contents, the input of the memory form.
  std::vector<unsigned char> pngBytes, jpegBytes, webpBytes, tiffBytes, gifBytes;
};

// Owns the component's two interfaces, the images and the folder for the whole process.
struct Setup {
  IImageUtility* utility = MakeUtility();
  IImageFiles* files = nullptr;
  // The random number keeps concurrent runs out of each other's files. The flushes of the saves
  // cost what the file system of the temporary directory makes them cost.
  fs::path folder = fs::temp_directory_path() / ("iu-file-bench-" + std::to_string(std::random_device()()));
  std::vector<Case> cases;

  Setup() {
    // A second interface of the same object, with a reference of its own that the destructor
    // releases.
    utility->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&files));
    fs::create_directories(folder);
    for (const Size size : kSizes) cases.push_back(Make(size));
  }
  ~Setup() {
    for (Case& c : cases) {
      // The images go back through the utility that created them, so this must precede its
      // Release.
      utility->DestroyImage(c.image32);
      utility->DestroyImage(c.image24);
    }
    files->Release();
    utility->Release();
    // With an error code remove_all reports a failure instead of throwing, and an exception must
    // not leave a destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Draws both images from the same colours, then writes the picture files and reads them back.
  // The component writes all but the GIF, so the direct loads decode the component's own files.
  Case Make(Size size) {
    Case c;
    c.size = size;
    c.tag = std::to_string(size.width) + "x" + std::to_string(size.height);
    c.image32 = utility->CreateImage(size.width, size.height, 32);
    c.image24 = utility->CreateImage(size.width, size.height, 24);
    // A fixed seed makes the pictures, and so the amount of codec work, the same in every process.
    std::mt19937 rng(7);
    for (int y = 0; y < size.height; ++y) {
      // Rows are stepped by the image's own stride, because a 24-bit row may be padded.
      auto* row32 = static_cast<std::uint8_t*>(c.image32->bits) + static_cast<std::size_t>(y) * c.image32->stride;
      auto* row24 = static_cast<std::uint8_t*>(c.image24->bits) + static_cast<std::size_t>(y) * c.image24->stride;
      for (int x = 0; x < size.width; ++x) {
        // A wave between -40 and 40 that enters the channels with different signs and weights, so
        // that the hue changes along with the brightness.
        const double t = std::sin(x * 0.013) * std::cos(y * 0.021) * 40;
        // One draw of -3 ... 3 per pixel, shared by the three colours.
        const int noise = static_cast<int>(rng() % 7) - 3;
        // The clamp is needed: at x = 1919 the ramp gives 60 + 153.5, and with a wave of 40 and
        // noise of 3 the sum reaches 256, which would wrap to 0 in a byte.
        const int b = std::clamp(static_cast<int>(60 + x * 0.08 + t) + noise, 0, 255);
        const int g = std::clamp(static_cast<int>(90 + y * 0.12 - t) + noise, 0, 255);
        const int r = std::clamp(static_cast<int>(140 + (x + y) * 0.03 + t * 0.5) + noise, 0, 255);
        // Falls from 255 at the left edge to 56 at the right (255 - 199), at both widths. No pixel
        // becomes fully transparent, so no codec can discard colours hidden under alpha 0.
        const int a = 255 - (x * 200) / size.width;
        const std::uint8_t px[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                    static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(a)};
        // The bytes are in B, G, R, A order, so the 24-bit image takes the first three and leaves
        // out the alpha.
        std::memcpy(row32 + x * 4, px, 4);
        std::memcpy(row24 + x * 3, px, 3);
      }
    }
    const auto name = [&](const char* stem) { return folder / (c.tag + stem); };
    c.png = name("-picture.png").string(), c.pngWide = name("-picture.png").u16string();
    c.jpeg = name("-picture.jpg").string(), c.jpegWide = name("-picture.jpg").u16string();
    c.outPng = name("-out.png").string(), c.outPngWide = name("-out.png").u16string();
    c.outJpeg = name("-out.jpg").string(), c.outJpegWide = name("-out.jpg").u16string();
    c.webp = name("-picture.webp").string(), c.webpWide = name("-picture.webp").u16string();
    c.outWebp = name("-out.webp").string(), c.outWebpWide = name("-out.webp").u16string();
    c.directPng = name("-direct.png").string(), c.directJpeg = name("-direct.jpg").string();
    c.directWebp = name("-direct.webp").string();
    c.tiff = name("-picture.tif").string(), c.tiffWide = name("-picture.tif").u16string();
    c.outTiff = name("-out.tif").string(), c.outTiffWide = name("-out.tif").u16string();
    c.directTiff = name("-direct.tif").string();
    c.gif = name("-picture.gif").string(), c.gifWide = name("-picture.gif").u16string();
    utility->SaveImageFile(W(c.pngWide), c.image32, IU_FILE_FORMAT_PNG, IU_QUALITY_MEDIUM);
    utility->SaveImageFile(W(c.tiffWide), c.image32, IU_FILE_FORMAT_TIFF, IU_QUALITY_MEDIUM);
    // Made by giflib from the 32-bit image and written through WriteReplacing, so this file does
    // not depend on the component.
    c.gifBytes = EncodeGif(c.image32);
    WriteReplacing(c.gif, c.gifBytes.data(), c.gifBytes.size());
    // JPEG stores no alpha, hence the 24-bit image.
    utility->SaveImageFile(W(c.jpegWide), c.image24, IU_FILE_FORMAT_JPEG, IU_QUALITY_MEDIUM);
    utility->SaveImageFile(W(c.webpWide), c.image32, IU_FILE_FORMAT_WEBP, IU_QUALITY_MEDIUM);
    // Read back from the disk, so the memory form decodes exactly the bytes of the file form.
    c.pngBytes = ReadFile(c.png);
    c.webpBytes = ReadFile(c.webp);
    c.jpegBytes = ReadFile(c.jpeg);
    c.tiffBytes = ReadFile(c.tiff);
    return c;
  }
};

// Built at the first call and destroyed after main returns, which is when the folder is deleted.
// The first call encodes pictures and writes files, so it must not fall into a timed loop.
Setup& S() {
  static Setup setup;
  return setup;
}

// --- direct library calls ---

struct PngSource {
  // Borrowed from the caller of DecodePngDirect; `position` never passes `size`, which PngRead
  // relies on.
  const unsigned char* data;
  std::size_t size, position;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  // Compares with what is left, a difference that cannot wrap. png_error does not return: it jumps
  // to the setjmp in DecodePngDirect, so the copy below is not reached on truncated data.
  if (count > s->size - s->position) png_error(png, "truncated");
  std::memcpy(out, s->data + s->position, count);
  s->position += count;
}

// libpng's reader into a new bottom-up BGRA buffer; false on a libpng error.
bool DecodePngDirect(const unsigned char* data, std::size_t size) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngSource source{data, size, 0};
  unsigned char* pixels = nullptr;
  png_bytep* rows = nullptr;
  // libpng reports errors by jumping back here with a nonzero value, so the jump point must be set
  // before the first read.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    return false;
  }
  png_set_read_fn(png, &source, PngRead);
  png_read_info(png, info);
  // Turns palettes, low grey depths and transparency chunks into full 8-bit channels, and the next
  // call cuts 16-bit samples to 8. No filler alpha is added, so the four bytes per pixel below
  // rest on the file having alpha, as the 32-bit pictures do.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  // Must follow the transformations and precede the reading of rows, since it fixes the row layout
  // that they produce.
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const std::size_t stride = std::size_t{width} * 4;
  pixels = static_cast<unsigned char*>(std::malloc(stride * height));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  // Points each PNG row, counted from the top, at its place in a bottom-up buffer: with a height
  // of 3, row 0 goes to the third row in memory.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + (height - 1 - y) * stride;
  png_read_image(png, rows);
  // Reads on to the end of the file, so that the remaining chunks are checked as part of the load.
  png_read_end(png, nullptr);
  // Without a use of the pixels the compiler could treat the decoded buffer as dead before it is
  // freed.
  benchmark::DoNotOptimize(pixels[0]);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(pixels);
  std::free(rows);
  return true;
}

// Appends to the vector that png_set_write_fn was given as its I/O pointer.
void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + size);
}
// Memory needs no flush, but libpng must be given a function: for null it would install its own,
// which takes the I/O pointer for a FILE.
void PngFlush(png_structp) {}

// libpng's writer from a bottom-up BGRA image; false on a libpng error.
bool EncodePngDirect(const DibImage* image, std::vector<unsigned char>* out) {
  const int width = image->info.bmiHeader.biWidth, height = image->info.bmiHeader.biHeight;
  const auto* base = static_cast<const unsigned char*>(image->bits);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kZlibLevel);
  png_write_info(png, info);
  // The header declares RGBA while the rows arrive as BGRA; this makes libpng swap red and blue in
  // its own row buffer, so the image stays unchanged.
  png_set_bgr(png);
  // The top row is the last in memory and PNG wants it first, so y runs downwards.
  for (int y = height - 1; y >= 0; --y) png_write_row(png, base + static_cast<std::size_t>(y) * image->stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// tjDecompress2 into a new bottom-up buffer of the pixel format.
bool DecodeJpegDirect(tjhandle handle, const unsigned char* data, std::size_t size, int pixelFormat) {
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // The header gives the dimensions that the buffer needs before the decoding can start.
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0) return false;
  // 24-bit rows are padded to a multiple of 4 as in a DIB: a width of 5 gives 15 bytes and a pitch
  // of 16. The two benchmark widths need no padding.
  const int pitch = pixelFormat == TJPF_BGRA ? width * 4 : (width * 3 + 3) & ~3;
  auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(pitch) * height));
  const bool ok = tjDecompress2(handle, data, size, pixels, width, pitch, height, pixelFormat, TJFLAG_BOTTOMUP) == 0;
  benchmark::DoNotOptimize(pixels[0]);
  std::free(pixels);
  return ok;
}

// WebPDecode into a new bottom-up BGRA buffer.
bool DecodeWebpDirect(const unsigned char* data, std::size_t size) {
  WebPDecoderConfig config;
  // WebPGetFeatures fills config.input, from which the buffer is sized.
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return false;
  const std::size_t stride = std::size_t(config.input.width) * 4, bytes = stride * config.input.height;
  auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
  config.output.colorspace = MODE_BGRA;
  // libwebp decodes straight into our buffer and does not own it, so WebPFreeDecBuffer leaves it
  // alone and it is freed separately.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = bytes;
  // Puts the top row of the picture last in memory.
  config.options.flip = 1;
  const bool ok = WebPDecode(data, size, &config) == VP8_STATUS_OK;
  benchmark::DoNotOptimize(pixels[0]);
  WebPFreeDecBuffer(&config.output);
  std::free(pixels);
  return ok;
}

// WebPEncode, lossy, from a bottom-up BGRA image.
bool EncodeWebpDirect(const DibImage* image, WebPMemoryWriter* writer) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return false;
  config.quality = kJpegQuality;
  picture.width = image->info.bmiHeader.biWidth;
  picture.height = image->info.bmiHeader.biHeight;
  // Starts at the top row, the last in memory, and the import below walks back with a negative
  // stride: three rows of 40 bytes are read at offsets 80, 40 and 0.
  const auto* top = static_cast<const std::uint8_t*>(image->bits) + std::size_t(image->stride) * (picture.height - 1);
  picture.writer = WebPMemoryWrite;
  // WebPMemoryWrite expects its WebPMemoryWriter here. The output stays with the caller, who has
  // to clear it.
  picture.custom_ptr = writer;
  const bool ok =
      WebPPictureImportBGRA(&picture, top, -static_cast<int>(image->stride)) && WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  return ok;
}

// libtiff's client procedures over a MemoryFile: reads from `data`, or writes
// growing `bytes` (gaps past the end zero-filled), as a memory file must.
tmsize_t TiffRead(thandle_t h, void* out, tmsize_t count) {
  auto* f = static_cast<MemoryFile*>(h);
  // At or past the end nothing is read. This test also keeps the subtraction below from wrapping
  // after a seek beyond the end.
  if (count <= 0 || f->position >= f->Size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), f->Size() - f->position);
  std::memcpy(out, f->Bytes() + f->position, n);
  f->position += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t h, void* data, tmsize_t count) {
  auto* f = static_cast<MemoryFile*>(h);
  const std::size_t end = static_cast<std::size_t>(f->position) + static_cast<std::size_t>(count);
  // Grows only when the write passes the end. libtiff also goes back to patch offsets it wrote
  // earlier, and those writes must overwrite in place.
  if (end > f->bytes.size()) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->position, data, static_cast<std::size_t>(count));
  f->position = end;
  return count;
}
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  // The offset is unsigned, so a negative one arrives as a huge number, and the wrapping addition
  // still gives the right place: 100 plus the 64-bit form of -4 is 96.
  f->position = (whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->Size() : 0) + offset;
  return f->position;
}
// Nothing to close: the MemoryFile belongs to the caller, who still needs its bytes.
int TiffClose(thandle_t) {
  return 0;
}
toff_t TiffSize(thandle_t h) {
  return static_cast<MemoryFile*>(h)->Size();
}
// Zero means that the file cannot be mapped, and libtiff then reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) {
  return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

// `f` must outlive the handle, because TIFFClose can still write through it. The name serves for
// libtiff's messages.
TIFF* OpenTiff(MemoryFile* f, const char* mode) {
  return TIFFClientOpen("memory", mode, f, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
}

// libtiff's scanline reader into a new bottom-up BGRA buffer (8-bit RGBA files).
bool DecodeTiffDirect(const unsigned char* data, std::size_t size) {
  MemoryFile file;
  // Setting `data` is what turns the MemoryFile into a file for reading.
  file.data = data, file.size = size;
  TIFF* tif = OpenTiff(&file, "r");
  if (!tif) return false;
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  // The defaulted getter gives 1 when the tag is absent, so such a file fails the test for four
  // samples instead of leaving the value unset.
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  bool ok = samples == 4;
  const std::size_t stride = std::size_t{width} * 4;
  auto* pixels = static_cast<unsigned char*>(std::malloc(stride * height));
  for (std::uint32_t y = 0; y < height && ok; ++y) {
    unsigned char* row = pixels + (height - 1 - y) * stride;
    // The rows are asked for in order, as a compressed strip can be decoded only from its start
    // forwards.
    ok = TIFFReadScanline(tif, row, y, 0) == 1;
    // Turns RGBA into BGRA in place; green and alpha are already where they belong.
    for (std::uint32_t x = 0; x < width; ++x) std::swap(row[x * 4], row[x * 4 + 2]);
  }
  benchmark::DoNotOptimize(pixels[0]);
  std::free(pixels);
  TIFFClose(tif);
  return ok;
}

// libtiff's LZW scanline writer from a bottom-up BGRA image, with the tags
// and strips SaveImageFile writes.
bool EncodeTiffDirect(const DibImage* image, std::vector<unsigned char>* out) {
  const int width = image->info.bmiHeader.biWidth, height = image->info.bmiHeader.biHeight;
  MemoryFile file;
  TIFF* tif = OpenTiff(&file, "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The default strip size derives from the length of a row, so the width, depth and sample count
  // have to be set before this call.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  // Declares the fourth sample as alpha that is not multiplied into the colours.
  const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  // Rows are rearranged in a buffer of their own, so the image stays intact for the next run.
  std::vector<unsigned char> line(std::size_t(width) * 4);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(image->bits) + std::size_t(height - 1 - y) * image->stride;
    for (int x = 0; x < width; ++x) {
      line[x * 4] = row[x * 4 + 2], line[x * 4 + 1] = row[x * 4 + 1];
      line[x * 4 + 2] = row[x * 4], line[x * 4 + 3] = row[x * 4 + 3];
    }
    ok = TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  // Closing writes the last strip and the directory, so the bytes are complete only after it and
  // must not be taken earlier.
  TIFFClose(tif);
  *out = std::move(file.bytes);
  return ok;
}

int GifRead(GifFileType* gif, GifByteType* out, int count) {
  auto* f = static_cast<MemoryFile*>(gif->UserData);
  // A read past the end is cut short, and giflib takes a count smaller than it asked for as an
  // error. Without a seek `position` cannot pass `size`, so the difference does not wrap.
  const std::size_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(count, 0)), f->size - f->position);
  std::memcpy(out, f->data + f->position, n);
  f->position += n;
  return static_cast<int>(n);
}

// giflib's line reader through the colour map into a new bottom-up BGRA
// buffer (one frame covering the screen, no transparency, not interlaced).
bool DecodeGifDirect(const unsigned char* data, std::size_t size) {
  MemoryFile file;
  file.data = data, file.size = size;
  int error = 0;
  GifFileType* gif = DGifOpen(&file, GifRead, &error);
  if (!gif) return false;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  bool ok = true;
  // Skips the extension records before the first image. The loop ends at a record of another type
  // or at an error, and `ok` tells the two apart.
  while (ok && (ok = DGifGetRecordType(gif, &type) == GIF_OK) && type == EXTENSION_RECORD_TYPE) {
    int code = 0;
    GifByteType* block = nullptr;
    // An extension is a chain of blocks that ends with a null one; it has to be read out, or the
    // next record type would be taken from the middle of it.
    ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
    while (ok && block) ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
  }
  ok = ok && type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) == GIF_OK;
  if (ok) {
    const int width = gif->Image.Width, height = gif->Image.Height;
    // A map of the image's own takes precedence over the global one, which is what EncodeGif
    // writes.
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    const std::size_t stride = std::size_t(width) * 4;
    auto* pixels = static_cast<unsigned char*>(std::malloc(stride * height));
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    for (int y = 0; y < height && ok; ++y) {
      ok = DGifGetLine(gif, line.data(), width) == GIF_OK;
      unsigned char* row = pixels + std::size_t(height - 1 - y) * stride;
      for (int x = 0; x < width; ++x) {
        // An index beyond the map falls back to entry 0, so the lookup stays inside the array.
        const GifColorType& c = map->Colors[line[x] < map->ColorCount ? line[x] : 0];
        row[x * 4] = c.Blue, row[x * 4 + 1] = c.Green, row[x * 4 + 2] = c.Red, row[x * 4 + 3] = 255;
      }
    }
    benchmark::DoNotOptimize(pixels[0]);
    std::free(pixels);
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// --- the runs: `form` is kFile or kMemory ---

enum Form { kFile, kMemory };

// The first field carries the structure's size and the second the wanted bit depth; the other four
// are zero.
ImageLoadOptions LoadOptions(LONG bits) {
  return ImageLoadOptions{sizeof(ImageLoadOptions), bits, 0, 0, 0, 0};
}

ImageSaveOptions SaveOptions(LONG format) {
  // Zeroes the fields that are not set below.
  ImageSaveOptions o{};
  o.cbSize = sizeof(o);
  o.format = format;
  o.quality = kJpegQuality;  // JPEG: 4:2:0 by default
  o.compression = kZlibLevel;
  return o;
}

// The values index the tables in PathOf, BytesOf and SaveComponent, so the orders must agree. The
// save tables stop at TIFF, so kGif must not be passed there.
enum Kind { kPng, kJpeg, kWebp, kTiff, kGif };

const std::u16string& PathOf(const Case& c, Kind kind) {
  const std::u16string* paths[] = {&c.pngWide, &c.jpegWide, &c.webpWide, &c.tiffWide, &c.gifWide};
  return *paths[kind];
}
const std::vector<unsigned char>& BytesOf(const Case& c, Kind kind) {
  const std::vector<unsigned char>* bytes[] = {&c.pngBytes, &c.jpegBytes, &c.webpBytes, &c.tiffBytes, &c.gifBytes};
  return *bytes[kind];
}

void LoadComponent(benchmark::State& state, const Case& c, Kind kind, LONG bits, Form form) {
  Setup& s = S();
  const std::u16string& path = PathOf(c, kind);
  const std::vector<unsigned char>& bytes = BytesOf(c, kind);
  // Options and lookups are prepared ahead of the loop, which leaves the component's calls to be
  // timed.
  const ImageLoadOptions options = LoadOptions(bits);
  for (auto _ : state) {
    // Reset in each run, so that a failed load cannot leave the previous image behind.
    DibImage* image = nullptr;
    if (form == kFile)
      image = s.utility->LoadImageFile(W(path), bits);
    else
      s.files->LoadMemoryImage(bytes.data(), static_cast<ULONG>(bytes.size()), &options, &image, nullptr);
    if (!image) state.SkipWithError("load failed");
    // Destroying the image is timed, just as the direct decoders free their pixels within the
    // loop.
    s.utility->DestroyImage(image);
  }
}

// A direct decoder of whole files in memory, given the file's bytes (read
// from the disk each run for the file form).
template <class Decode>
void LoadDirect(benchmark::State& state, const Case& c, Kind kind, Form form, Decode decode) {
  // Converted once, outside the loop; the direct side opens files by narrow path.
  const std::string path = fs::path(PathOf(c, kind)).string();
  for (auto _ : state) {
    if (form == kFile) {
      const std::vector<unsigned char> file = ReadFile(path);
      if (!decode(file.data(), file.size())) state.SkipWithError("direct decode");
    } else if (!decode(BytesOf(c, kind).data(), BytesOf(c, kind).size())) {
      state.SkipWithError("direct decode");
    }
  }
}

void LoadPngDirect(benchmark::State& state, const Case& c, Form form) {
  for (auto _ : state) {
    if (form == kFile) {
      const std::vector<unsigned char> file = ReadFile(c.png);
      if (!DecodePngDirect(file.data(), file.size())) state.SkipWithError("libpng");
    } else if (!DecodePngDirect(c.pngBytes.data(), c.pngBytes.size())) {
      state.SkipWithError("libpng");
    }
  }
}

void LoadJpegDirect(benchmark::State& state, const Case& c, int pixelFormat, Form form) {
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    if (form == kFile) {
      const std::vector<unsigned char> file = ReadFile(c.jpeg);
      if (!DecodeJpegDirect(handle, file.data(), file.size(), pixelFormat)) state.SkipWithError("tjDecompress2");
    } else if (!DecodeJpegDirect(handle, c.jpegBytes.data(), c.jpegBytes.size(), pixelFormat)) {
      state.SkipWithError("tjDecompress2");
    }
  }
  tjDestroy(handle);
}

void SaveComponent(benchmark::State& state, const Case& c, Kind kind, Form form) {
  Setup& s = S();
  // The same choice as in the direct twins: 24-bit for JPEG, 32-bit for the others.
  DibImage* image = kind == kJpeg ? c.image24 : c.image32;
  // SaveImageFile and the save options use separate sets of format constants, hence two tables,
  // both in the order of Kind.
  static constexpr LONG kFileFormats[] = {IU_FILE_FORMAT_PNG, IU_FILE_FORMAT_JPEG, IU_FILE_FORMAT_WEBP,
                                          IU_FILE_FORMAT_TIFF};
  static constexpr LONG kImageFormats[] = {IU_IMAGE_FORMAT_PNG, IU_IMAGE_FORMAT_JPEG, IU_IMAGE_FORMAT_WEBP,
                                           IU_IMAGE_FORMAT_TIFF};
  const LONG format = kFileFormats[kind];
  const ImageSaveOptions options = SaveOptions(kImageFormats[kind]);
  const std::u16string* outs[] = {&c.outPngWide, &c.outJpegWide, &c.outWebpWide, &c.outTiffWide};
  const std::u16string& out = *outs[kind];
  for (auto _ : state) {
    if (form == kFile) {
      if (s.utility->SaveImageFile(W(out), image, format, IU_QUALITY_MEDIUM) != S_OK)
        state.SkipWithError("save failed");
    } else {
      void* data = nullptr;
      ULONG size = 0;
      if (s.files->SaveMemoryImage(image, &options, &data, &size) != S_OK) state.SkipWithError("save failed");
      // The component allocated the buffer and has to free it; the direct saves likewise release
      // theirs in each run.
      s.files->FreeMemory(data);
    }
  }
}

void SavePngDirect(benchmark::State& state, const Case& c, Form form) {
  for (auto _ : state) {
    // A new vector per run, so its growth is timed as part of the encoding.
    std::vector<unsigned char> bytes;
    if (!EncodePngDirect(c.image32, &bytes)) state.SkipWithError("libpng");
    // The memory form stops at the first condition and touches no file.
    if (form == kFile && !WriteReplacing(c.directPng, bytes.data(), bytes.size())) state.SkipWithError("write");
    benchmark::DoNotOptimize(bytes.data());
  }
}

void LoadWebpDirect(benchmark::State& state, const Case& c, Form form) {
  for (auto _ : state) {
    if (form == kFile) {
      const std::vector<unsigned char> file = ReadFile(c.webp);
      if (!DecodeWebpDirect(file.data(), file.size())) state.SkipWithError("WebPDecode");
    } else if (!DecodeWebpDirect(c.webpBytes.data(), c.webpBytes.size())) {
      state.SkipWithError("WebPDecode");
    }
  }
}

void SaveTiffDirect(benchmark::State& state, const Case& c, Form form) {
  for (auto _ : state) {
    std::vector<unsigned char> bytes;
    if (!EncodeTiffDirect(c.image32, &bytes)) state.SkipWithError("libtiff");
    if (form == kFile && !WriteReplacing(c.directTiff, bytes.data(), bytes.size())) state.SkipWithError("write");
    benchmark::DoNotOptimize(bytes.data());
  }
}

void SaveWebpDirect(benchmark::State& state, const Case& c, Form form) {
  for (auto _ : state) {
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // The encoder's output is collected in `writer`, which is set up and cleared in each run.
    if (!EncodeWebpDirect(c.image32, &writer)) state.SkipWithError("WebPEncode");
    if (form == kFile && !WriteReplacing(c.directWebp, writer.mem, writer.size)) state.SkipWithError("write");
    WebPMemoryWriterClear(&writer);
  }
}

void SaveJpegDirect(benchmark::State& state, const Case& c, Form form) {
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    // With a null pointer TurboJPEG allocates the output itself, so it must be released with
    // tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, static_cast<const unsigned char*>(c.image24->bits), c.size.width,
                    static_cast<int>(c.image24->stride), c.size.height, TJPF_BGR, &jpeg, &size, TJSAMP_420,
                    kJpegQuality, TJFLAG_BOTTOMUP) != 0)
      state.SkipWithError("tjCompress2");
    if (form == kFile && !WriteReplacing(c.directJpeg, jpeg, size)) state.SkipWithError("write");
    benchmark::DoNotOptimize(jpeg);
    tjFree(jpeg);
  }
  tjDestroy(handle);
}

// --- registration and the table ---

struct Row {
  // `what` is the label in the table; the other two must equal the registered benchmark names, by
  // which the results are looked up.
  std::string what, component, direct;
};
std::vector<Row> g_rows;

// Registers an operation at both sizes and in both forms, eight benchmarks in all, and adds four
// table rows. A name looks like BM_LoadPng32_Component_File_1920x1080.
template <class Ours, class Theirs>
void Pair(const std::string& what, const std::string& name, Ours ours, Theirs theirs) {
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    for (const Form form : {kFile, kMemory}) {
      const std::string suffix = std::string(form == kFile ? "_File_" : "_Memory_") + std::to_string(kSizes[i].width) +
                                 "x" + std::to_string(kSizes[i].height);
      const std::string component = "BM_" + name + "_Component" + suffix, direct = "BM_" + name + "_Direct" + suffix;
      // The lambda copies what it needs because it runs after Pair has returned. S() is called
      // inside it, so registering alone builds no pictures.
      benchmark::RegisterBenchmark(component.c_str(), [=](benchmark::State& st) {
        ours(st, S().cases[i], form);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(direct.c_str(), [=](benchmark::State& st) {
        theirs(st, S().cases[i], form);
      })->Unit(benchmark::kMillisecond);
      // rfind keeps the size part of the suffix: "_File_1920x1080" leaves "_1920x1080", and the
      // label reads "load PNG 32 at 32, file_1920x1080".
      g_rows.push_back(
          {what + (form == kFile ? ", file" : ", memory") + suffix.substr(suffix.rfind('_')), component, direct});
    }
  }
}

// The second argument of each Pair must be unique, as it keys the results.
void Register() {
  Pair(
      "load PNG 32 at 32", "LoadPng32",
      [](benchmark::State& st, const Case& c, Form f) { LoadComponent(st, c, kPng, 32, f); },
      [](benchmark::State& st, const Case& c, Form f) { LoadPngDirect(st, c, f); });
  // The bit depth on our side and the pixel format on the other must describe the same output: 32
  // goes with BGRA here, 24 with BGR in the next pair.
  Pair(
      "load JPEG at 32", "LoadJpeg32",
      [](benchmark::State& st, const Case& c, Form f) { LoadComponent(st, c, kJpeg, 32, f); },
      [](benchmark::State& st, const Case& c, Form f) { LoadJpegDirect(st, c, TJPF_BGRA, f); });
  Pair(
      "load JPEG at 24", "LoadJpeg24",
      [](benchmark::State& st, const Case& c, Form f) { LoadComponent(st, c, kJpeg, 24, f); },
      [](benchmark::State& st, const Case& c, Form f) { LoadJpegDirect(st, c, TJPF_BGR, f); });
  Pair(
      "save PNG 32, level 4", "SavePng32",
      [](benchmark::State& st, const Case& c, Form f) { SaveComponent(st, c, kPng, f); },
      [](benchmark::State& st, const Case& c, Form f) { SavePngDirect(st, c, f); });
  Pair(
      "save JPEG q51 4:2:0", "SaveJpeg24",
      [](benchmark::State& st, const Case& c, Form f) { SaveComponent(st, c, kJpeg, f); },
      [](benchmark::State& st, const Case& c, Form f) { SaveJpegDirect(st, c, f); });
  Pair(
      "load WebP 32 at 32", "LoadWebp32",
      [](benchmark::State& st, const Case& c, Form f) { LoadComponent(st, c, kWebp, 32, f); },
      [](benchmark::State& st, const Case& c, Form f) { LoadWebpDirect(st, c, f); });
  Pair(
      "save WebP 32 q51", "SaveWebp32",
      [](benchmark::State& st, const Case& c, Form f) { SaveComponent(st, c, kWebp, f); },
      [](benchmark::State& st, const Case& c, Form f) { SaveWebpDirect(st, c, f); });
  Pair(
      "load TIFF 32 LZW at 32", "LoadTiff32",
      [](benchmark::State& st, const Case& c, Form f) { LoadComponent(st, c, kTiff, 32, f); },
      [](benchmark::State& st, const Case& c, Form f) { LoadDirect(st, c, kTiff, f, DecodeTiffDirect); });
  Pair(
      "save TIFF 32 LZW", "SaveTiff32",
      [](benchmark::State& st, const Case& c, Form f) { SaveComponent(st, c, kTiff, f); },
      [](benchmark::State& st, const Case& c, Form f) { SaveTiffDirect(st, c, f); });
  Pair(
      "load GIF at 32", "LoadGif32",
      [](benchmark::State& st, const Case& c, Form f) { LoadComponent(st, c, kGif, 32, f); },
      [](benchmark::State& st, const Case& c, Form f) { LoadDirect(st, c, kGif, f, DecodeGifDirect); });
}

// The medians, and each benchmark's coefficient of variation over its
// repetitions (the spread), in percent.
class SpreadReporter : public iu::bench::MedianReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class gathers the medians that PrintTable reads, so it has to see the runs too.
    MedianReporter::ReportRuns(runs);
    // For the "cv" aggregate the time field holds a ratio, not a time: 0.034 is stored as 3.4
    // percent. Without repetitions there is no such aggregate and `spreads` stays empty.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv")
        spreads[run.run_name.function_name] = run.real_accumulated_time * 100;
  }
  std::map<std::string, double> spreads;
};

void PrintTable(const SpreadReporter& reporter) {
  // A missing spread prints as 0.0.
  const auto spread = [&](const std::string& name) {
    const auto s = reporter.spreads.find(name);
    return s == reporter.spreads.end() ? 0.0 : s->second;
  };
  std::printf("\nmedians in milliseconds; ratio = component / direct library call; cv = spread of the repetitions\n");
  std::printf("%-40s %11s %11s %8s %7s %7s\n", "operation", "component", "direct", "ratio", "cv ours", "cv lib");
  for (const Row& row : g_rows) {
    const auto c = reporter.medians.find(row.component), d = reporter.medians.find(row.direct);
    // A row needs both medians, so a filter that leaves out one side drops the row; the last test
    // keeps the ratio from dividing by zero.
    if (c != reporter.medians.end() && d != reporter.medians.end() && d->second > 0)
      std::printf("%-40s %11.3f %11.3f %8.3f %6.1f%% %6.1f%%\n", row.what.c_str(), c->second, d->second,
                  c->second / d->second, spread(row.component), spread(row.direct));
  }
}

// The direct encoders stand for ours only when they write the same bytes.
void CheckSameOutput() {
  Setup& s = S();
  // PNG and TIFF are compared, JPEG and WebP are not. A difference gives a warning and the
  // benchmarks still run.
  for (const Case& c : s.cases) {
    std::vector<unsigned char> png, tiff;
    if (!EncodePngDirect(c.image32, &png) || png != ReadFile(c.png))
      std::fprintf(stderr, "warning: libpng's %s file differs from ours\n", c.tag.c_str());
    if (!EncodeTiffDirect(c.image32, &tiff) || tiff != c.tiffBytes)
      std::fprintf(stderr, "warning: libtiff's %s file differs from ours\n", c.tag.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so a mistyped one ends the program here, before any
  // picture is made.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Silences libtiff's warnings for the whole process, ahead of its first use by the check below.
  TIFFSetWarningHandler(nullptr);
  CheckSameOutput();
  SpreadReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to come after the runs, which fill the reporter's maps.
  PrintTable(reporter);
  benchmark::Shutdown();
  return 0;
}
