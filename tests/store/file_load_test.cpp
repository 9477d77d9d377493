// GetImageFileInfo and LoadImageFile on files made by an independent tool
// (ImageMagick, see tests/data/make_files.sh), compared with that tool's own
// decoding; argument, empty-file and truncated-file refusals; wide names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "component.h"
#include "file_support.h"
#include "platform/file_image.h"

namespace iu::test {
namespace {

struct FileCase {
  const char* name;
  LONG width, height;
  int bits;       // bits per pixel as the file stores them
  LONG dpi;       // both axes
  int tolerance;  // largest channel difference from the independent decoding
  bool optional;  // a format the Windows imaging component may lack (WebP)
};

// Files that state no resolution report 96.
constexpr FileCase kFiles[] = {
    {"mono_33x2.png", 33, 2, 1, 96, 0, false},  {"palette8.png", 7, 5, 8, 96, 0, false},
    {"palette4.png", 7, 5, 4, 96, 0, false},    {"rgb24.png", 7, 5, 24, 96, 0, false},
    {"rgba32.png", 7, 5, 32, 96, 0, false},     {"rgb48.png", 7, 5, 48, 96, 1, false},
    {"interlaced.png", 7, 5, 24, 96, 0, false}, {"dpi300.png", 7, 5, 24, 300, 0, false},
    {"dpi300.jpg", 7, 5, 24, 300, 3, false},    {"dpi_cm.tif", 7, 5, 24, 300, 0, false},
    {"grey.jpg", 16, 16, 8, 96, 3, false},      {"progressive.jpg", 7, 5, 24, 96, 3, false},
    {"grey16.tif", 16, 16, 16, 96, 1, false},   {"rgba_lzw.tif", 7, 5, 32, 96, 0, false},
    {"rgb.gif", 7, 5, 8, 96, 0, false},         {"rgba.webp", 7, 5, 32, 96, 0, true},
    {"rgb24_v3.bmp", 7, 5, 24, 96, 0, false},   {"rgba_v5.bmp", 7, 5, 32, 96, 0, false},
    {"rle8.bmp", 7, 5, 8, 96, 0, false},        {"os2.bmp", 7, 5, 24, 96, 0, false},
};

class FileLoad : public ComponentTest {};

// A format that the Windows imaging component may lack must then be refused
// by both methods alike.
bool Unsupported(IImageUtility* utility, const FileCase& c) {
  if (!kWindows || !c.optional) return false;
  BITMAPINFO info{};
  if (utility->GetImageFileInfo(P(DataPath(std::string("files/") + c.name)), &info) == S_OK) return false;
  EXPECT_EQ(utility->LoadImageFile(P(DataPath(std::string("files/") + c.name)), 32), nullptr) << c.name;
  return true;
}

TEST_F(FileLoad, InformationOfIndependentFiles) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    if (Unsupported(utility, c)) continue;
    BITMAPINFO info;
    std::memset(&info, 0xCC, sizeof(info));
    ASSERT_EQ(utility->GetImageFileInfo(P(DataPath(std::string("files/") + c.name)), &info), S_OK);
    const BITMAPINFOHEADER& h = info.bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, static_cast<DWORD>((c.width * c.bits + 31) / 32 * 4 * c.height));
    EXPECT_EQ(h.biXPelsPerMeter, c.dpi);
    EXPECT_EQ(h.biYPelsPerMeter, c.dpi);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    const RGBQUAD zero{};
    EXPECT_EQ(std::memcmp(&info.bmiColors[0], &zero, sizeof(zero)), 0);
  }
}

TEST_F(FileLoad, OneBitFile33PixelsWideHas8ByteRows) {
  BITMAPINFO info{};
  ASSERT_EQ(utility->GetImageFileInfo(P(DataPath("files/mono_33x2.png")), &info), S_OK);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 16u);
}

// Every file at 24 and 32 bits against ImageMagick's decoding. Files of 24
// bits or less come out opaque at 32 bits; 32-bit files keep their alpha.
TEST_F(FileLoad, PixelsMatchIndependentDecoding) {
  for (const FileCase& c : kFiles) {
    if (Unsupported(utility, c)) continue;
    Bytes reference;
    ASSERT_TRUE(ReadAll(DataPath(std::string("files/") + c.name + ".rgba"), &reference)) << c.name;
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(c.width) * c.height * 4) << c.name;
    for (const int bits : {24, 32}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bits));
      DibImage* image = utility->LoadImageFile(P(DataPath(std::string("files/") + c.name)), bits);
      ASSERT_NE(image, nullptr);
      const BITMAPINFOHEADER& h = image->info.bmiHeader;
      EXPECT_EQ(h.biSize, 40u);
      EXPECT_EQ(h.biWidth, c.width);
      EXPECT_EQ(h.biHeight, c.height);
      EXPECT_EQ(h.biBitCount, bits);
      EXPECT_EQ(h.biCompression, 0u);
      const DWORD stride = bits == 32 ? c.width * 4 : (c.width * 3 + 3) & ~3;
      EXPECT_EQ(image->stride, stride);
      EXPECT_EQ(h.biSizeImage, stride * c.height);
      EXPECT_NE(image->bitmap, nullptr);
      int worst = 0;
      bool alphaOk = true;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const std::uint8_t* rgba = &reference[(static_cast<std::size_t>(y) * c.width + x) * 4];
          const std::uint32_t got = PicturePixel(image, x, y);
          const int expected[3] = {rgba[2], rgba[1], rgba[0]};  // B, G, R
          for (int i = 0; i < 3; ++i)
            worst = std::max(worst, std::abs(static_cast<int>((got >> (8 * i)) & 255) - expected[i]));
          const int alpha = static_cast<int>(got >> 24);
          const int expectedAlpha = bits == 24 || c.bits <= 24 ? 255 : rgba[3];
          if (std::abs(alpha - expectedAlpha) > c.tolerance) alphaOk = false;
        }
      }
      EXPECT_LE(worst, c.tolerance);
      EXPECT_TRUE(alphaOk);
      EXPECT_EQ(utility->DestroyImage(image), S_OK);
    }
  }
}

TEST_F(FileLoad, RefusesOtherBitsPerPixelRequests) {
  for (const LONG bits : {0, 1, 8, 16, 31, 33, 48, -24}) {
    EXPECT_EQ(utility->LoadImageFile(P(DataPath("files/rgb24.png")), bits), nullptr) << bits;
  }
}

TEST_F(FileLoad, NullBlockMissingFileAndNullPath) {
  TestFolder folder("missing");
  const WidePath missing = folder.Path("no such file.png");
  EXPECT_EQ(utility->GetImageFileInfo(P(missing), nullptr), E_INVALIDARG);
  EXPECT_EQ(utility->GetImageFileInfo(P(DataPath("files/rgb24.png")), nullptr), E_INVALIDARG);
  BITMAPINFO info;
  std::memset(&info, 0x5A, sizeof(info));
  EXPECT_EQ(utility->GetImageFileInfo(P(missing), &info), E_FAIL);
  for (std::size_t i = 0; i < sizeof(info); ++i) ASSERT_EQ(reinterpret_cast<std::uint8_t*>(&info)[i], 0x5A);
  EXPECT_EQ(utility->GetImageFileInfo(nullptr, &info), E_INVALIDARG);
  EXPECT_EQ(utility->LoadImageFile(P(missing), 32), nullptr);
  EXPECT_EQ(utility->LoadImageFile(nullptr, 32), nullptr);
  // A folder is not an image file.
  EXPECT_EQ(utility->GetImageFileInfo(P(DataPath("files")), &info), E_FAIL);
}

// Empty files, files cut inside their header and files cut inside their
// pixel data: the decoders see only the bytes read and refuse.
TEST_F(FileLoad, EmptyAndTruncatedFilesFail) {
  TestFolder folder("truncated");
  const char* names[] = {"rgb24.png", "interlaced.png", "dpi300.jpg",   "progressive.jpg", "rgba_lzw.tif", "dpi_cm.tif",
                         "rgb.gif",   "rgba.webp",      "rgb24_v3.bmp", "rle8.bmp",        "os2.bmp"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Bytes whole;
    ASSERT_TRUE(ReadAll(DataPath(std::string("files/") + name), &whole));
    const WidePath cut = folder.Path(std::string("cut-") + name);
    for (const std::size_t keep : {std::size_t{0}, std::size_t{10}, whole.size() / 2}) {
      SCOPED_TRACE(keep);
      ASSERT_TRUE(WriteAll(cut, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep))));
      BITMAPINFO info{};
      if (keep <= 10) {
        EXPECT_EQ(utility->GetImageFileInfo(P(cut), &info), E_FAIL);
      }
      EXPECT_EQ(utility->LoadImageFile(P(cut), 32), nullptr);
      EXPECT_EQ(utility->LoadImageFile(P(cut), 24), nullptr);
    }
  }
}

// Names with characters outside every ANSI code page (Greek, Cyrillic, CJK
// and one beyond the basic plane) open on both platforms.
TEST_F(FileLoad, WideNamesOpen) {
  TestFolder folder("wide");
  const WidePath path = folder.Path(std::u16string(u"\u03A9-\u0444\u0430\u0439\u043B-\u56FE\u50CF-\U0001F600.png"));
  Bytes png;
  ASSERT_TRUE(ReadAll(DataPath("files/rgba32.png"), &png));
  ASSERT_TRUE(WriteAll(path, png));
  BITMAPINFO info{};
  ASSERT_EQ(utility->GetImageFileInfo(P(path), &info), S_OK);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  DibImage* image = utility->LoadImageFile(P(path), 32);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(utility->SaveImageFile(P(path), image, IU_FILE_FORMAT_PNG, IU_QUALITY_BEST), S_OK);
  EXPECT_EQ(utility->DestroyImage(image), S_OK);
  EXPECT_EQ(folder.Names().size(), 1u);
}

// The read fallback, used where a file cannot be mapped, loads the same picture.
TEST_F(FileLoad, LoadsThroughTheReadFallback) {
  DibImage* mapped = utility->LoadImageFile(P(DataPath("files/rgba32.png")), 32);
  platform::SetFileMappingFailureForTesting(true);
  DibImage* read = utility->LoadImageFile(P(DataPath("files/rgba32.png")), 32);
  BITMAPINFO info{};
  const HRESULT described = utility->GetImageFileInfo(P(DataPath("files/rgba32.png")), &info);
  platform::SetFileMappingFailureForTesting(false);
  ASSERT_NE(mapped, nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(described, S_OK);
  EXPECT_EQ(info.bmiHeader.biWidth, 7);
  EXPECT_EQ(RecordPixels(read), RecordPixels(mapped));
  utility->DestroyImage(mapped);
  utility->DestroyImage(read);
}

// A 7 x 5 PNG followed by a hole that makes the file 3 GiB (sparse: a few
// kilobytes on disk). Describing and loading it cost what the decoder reads,
// not the file's size. A 32-bit process cannot map it and may refuse it. The
// same file grown to 5 GiB is beyond the largest file opened: refused alike.
TEST_F(FileLoad, HugeFileCostsWhatTheDecoderReads) {
  TestFolder folder("sparse");
  const WidePath path = folder.Path("padded.png");
  Bytes png;
  ASSERT_TRUE(ReadAll(DataPath("files/rgb24.png"), &png));
  ASSERT_TRUE(WriteAll(path, png));
  for (const std::uint64_t gib : {3, 5}) {
    SCOPED_TRACE(std::to_string(gib) + " GiB");
    std::error_code ec;
    std::filesystem::resize_file(std::filesystem::path(path), gib << 30, ec);
    if (ec) GTEST_SKIP() << "no sparse file: " << ec.message();
    const std::uint64_t before = PeakMemory(true);
    const auto start = std::chrono::steady_clock::now();
    BITMAPINFO info{};
    const HRESULT described = utility->GetImageFileInfo(P(path), &info);
    DibImage* image = utility->LoadImageFile(P(path), 32);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t after = PeakMemory(false);
    if (gib == 5) {
      EXPECT_EQ(described, E_FAIL);
      EXPECT_EQ(image, nullptr);
    } else if (sizeof(void*) == 8) {
      EXPECT_EQ(described, S_OK);
      EXPECT_NE(image, nullptr);
      if (image) {
        EXPECT_EQ(image->info.bmiHeader.biWidth, 7);
        EXPECT_EQ(PicturePixel(image, 0, 0) >> 24, 255u);
      }
    }
    if (image) utility->DestroyImage(image);
    if (before && after) {
      EXPECT_LT(after - std::min(before, after), std::uint64_t{64} << 20) << before << " -> " << after;
    }
    EXPECT_LT(seconds, 5.0);
  }
}

#if !defined(_WIN32)
// Runs `call` on a thread; if it has not returned within five seconds the
// test fails and `release` unblocks it, so a regression fails instead of
// hanging the suite.
template <class Call, class Release>
void WithWatchdog(Call call, Release release) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the call blocked";
    release();
  }
  thread.join();
}

// A FIFO, a character device and a folder are not image files: both methods
// refuse them at once rather than wait for a writer or read a stream.
TEST_F(FileLoad, NonRegularFilesAreRefusedWithoutBlocking) {
  TestFolder folder("fifo");
  const WidePath fifo = folder.Path("pipe.png");
  const std::string fifoName = std::filesystem::path(fifo).string();
  ASSERT_EQ(::mkfifo(fifoName.c_str(), 0600), 0);
  const WidePath others[] = {fifo, std::filesystem::path("/dev/zero").u16string(), DataPath("files")};
  for (const WidePath& path : others) {
    SCOPED_TRACE(std::filesystem::path(path).string());
    HRESULT described = S_OK;
    DibImage* image = reinterpret_cast<DibImage*>(1);
    WithWatchdog(
        [&] {
          BITMAPINFO info{};
          described = utility->GetImageFileInfo(P(path), &info);
          image = utility->LoadImageFile(P(path), 32);
        },
        [&] {
          // A writer lets a blocked open of the FIFO return.
          for (int i = 0; i < 2; ++i) {
            const int fd = ::open(fifoName.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        });
    EXPECT_EQ(described, E_FAIL);
    EXPECT_EQ(image, nullptr);
  }
}
#endif

}  // namespace
}  // namespace iu::test
