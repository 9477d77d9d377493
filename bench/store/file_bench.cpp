// LoadImageFile and SaveImageFile on a 1920 x 1080 PNG and JPEG, side by side
// with the codec libraries called directly on the same file: libpng's
// simplified reader, TurboJPEG's tjDecompress2 and tjCompress2, and for PNG
// saving libpng's writer at the zlib level and filters the component uses
// (the simplified writer has no level setting; it is listed for reference).
// Every direct run reads or writes the file too, as the component does. After
// the runs a table gives each component median as a ratio to its direct twin.
//
//   file_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#include "support/median_reporter.h"

extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kJpegQuality = 51, kZlibLevel = 4;

IImageUtility* MakeUtility() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return nullptr;
  IImageUtility* utility = nullptr;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
  factory->Release();
  return utility;
}

std::u16string Wide(const fs::path& p) {
  return p.u16string();
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
  }
  return bytes;
}

// Writes a file; `synced` also flushes it to the disk, as the component's
// saves do before they rename their temporary file over the target.
void WriteFile(const std::string& path, const void* data, std::size_t size, bool synced = false) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    if (synced) {
      std::fflush(f);
      ::fsync(::fileno(f));
    }
    std::fclose(f);
  }
}

// A photograph-like picture: smooth shading, some texture and a little
// noise, so that both codecs work as they would on camera pictures. The
// 32-bit version has a smooth alpha ramp.
struct Setup {
  IImageUtility* utility = MakeUtility();
  fs::path folder = fs::temp_directory_path() / ("iu-file-bench-" + std::to_string(std::random_device()()));
  DibImage* image32 = nullptr;
  DibImage* image24 = nullptr;
  std::string png, jpeg;
  std::u16string pngWide, jpegWide, outPng, outJpeg;

  Setup() {
    fs::create_directories(folder);
    image32 = utility->CreateImage(kWidth, kHeight, 32);
    image24 = utility->CreateImage(kWidth, kHeight, 24);
    std::mt19937 rng(7);
    for (int y = 0; y < kHeight; ++y) {
      auto* row32 = static_cast<std::uint8_t*>(image32->bits) + static_cast<std::size_t>(y) * image32->stride;
      auto* row24 = static_cast<std::uint8_t*>(image24->bits) + static_cast<std::size_t>(y) * image24->stride;
      for (int x = 0; x < kWidth; ++x) {
        const double t = std::sin(x * 0.013) * std::cos(y * 0.021) * 40;
        const int noise = static_cast<int>(rng() % 7) - 3;
        const int b = std::clamp(static_cast<int>(60 + x * 0.08 + t) + noise, 0, 255);
        const int g = std::clamp(static_cast<int>(90 + y * 0.12 - t) + noise, 0, 255);
        const int r = std::clamp(static_cast<int>(140 + (x + y) * 0.03 + t * 0.5) + noise, 0, 255);
        const int a = 255 - (x * 200) / kWidth;
        const std::uint8_t px[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                    static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(a)};
        std::memcpy(row32 + x * 4, px, 4);
        std::memcpy(row24 + x * 3, px, 3);
      }
    }
    png = (folder / "picture.png").string();
    jpeg = (folder / "picture.jpg").string();
    pngWide = Wide(folder / "picture.png");
    jpegWide = Wide(folder / "picture.jpg");
    outPng = Wide(folder / "out.png");
    outJpeg = Wide(folder / "out.jpg");
    utility->SaveImageFile(W(pngWide), image32, IU_FILE_FORMAT_PNG, IU_QUALITY_MEDIUM);
    utility->SaveImageFile(W(jpegWide), image24, IU_FILE_FORMAT_JPEG, IU_QUALITY_MEDIUM);
  }
  ~Setup() {
    utility->DestroyImage(image32);
    utility->DestroyImage(image24);
    utility->Release();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Setup& S() {
  static Setup setup;
  return setup;
}

// --- loading ---

void BM_LoadPng32_Component(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    DibImage* image = s.utility->LoadImageFile(W(s.pngWide), 32);
    if (!image) state.SkipWithError("load failed");
    s.utility->DestroyImage(image);
  }
}

void BM_LoadPng32_Libpng(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    std::vector<unsigned char> file = ReadFile(s.png);
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) state.SkipWithError("libpng");
    image.format = PNG_FORMAT_BGRA;
    auto* pixels = static_cast<png_bytep>(std::malloc(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) state.SkipWithError("libpng");
    benchmark::DoNotOptimize(pixels[0]);
    std::free(pixels);
  }
}

void LoadJpegComponent(benchmark::State& state, LONG bits) {
  Setup& s = S();
  for (auto _ : state) {
    DibImage* image = s.utility->LoadImageFile(W(s.jpegWide), bits);
    if (!image) state.SkipWithError("load failed");
    s.utility->DestroyImage(image);
  }
}

void LoadJpegTurbo(benchmark::State& state, int pixelFormat) {
  Setup& s = S();
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    std::vector<unsigned char> file = ReadFile(s.jpeg);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, file.data(), file.size(), &width, &height, &subsampling, &colorspace) != 0)
      state.SkipWithError("tjDecompressHeader3");
    const int pitch = pixelFormat == TJPF_BGRA ? width * 4 : (width * 3 + 3) & ~3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(pitch) * height));
    if (tjDecompress2(handle, file.data(), file.size(), pixels, width, pitch, height, pixelFormat, TJFLAG_BOTTOMUP) !=
        0)
      state.SkipWithError("tjDecompress2");
    benchmark::DoNotOptimize(pixels[0]);
    std::free(pixels);
  }
  tjDestroy(handle);
}

void BM_LoadJpeg32_Component(benchmark::State& state) {
  LoadJpegComponent(state, 32);
}
void BM_LoadJpeg32_TurboJPEG(benchmark::State& state) {
  LoadJpegTurbo(state, TJPF_BGRA);
}
void BM_LoadJpeg24_Component(benchmark::State& state) {
  LoadJpegComponent(state, 24);
}
void BM_LoadJpeg24_TurboJPEG(benchmark::State& state) {
  LoadJpegTurbo(state, TJPF_BGR);
}

// --- saving ---

void BM_SavePng32_Component(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state)
    if (s.utility->SaveImageFile(W(s.outPng), s.image32, IU_FILE_FORMAT_PNG, IU_QUALITY_MEDIUM) != S_OK)
      state.SkipWithError("save failed");
}

struct Memory {
  std::vector<unsigned char> bytes;
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* m = static_cast<Memory*>(png_get_io_ptr(png));
  m->bytes.insert(m->bytes.end(), data, data + size);
}
void PngFlush(png_structp) {}

void BM_SavePng32_Libpng(benchmark::State& state) {
  Setup& s = S();
  const std::string out = (s.folder / "direct.png").string();
  const auto* base = static_cast<const unsigned char*>(s.image32->bits);
  for (auto _ : state) {
    Memory memory;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng");
      break;
    }
    png_set_write_fn(png, &memory, PngWrite, PngFlush);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kZlibLevel);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = kHeight - 1; y >= 0; --y) png_write_row(png, base + static_cast<std::size_t>(y) * kWidth * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    WriteFile(out, memory.bytes.data(), memory.bytes.size());
  }
}

void BM_SavePng32_PngImageDefault(benchmark::State& state) {
  Setup& s = S();
  const std::string out = (s.folder / "simplified.png").string();
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_BGRA;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(kWidth) * kHeight * 5);
  for (auto _ : state) {
    png_alloc_size_t size = buffer.size();
    if (!png_image_write_to_memory(&image, buffer.data(), &size, 0, s.image32->bits, -kWidth * 4, nullptr))
      state.SkipWithError("png_image_write_to_memory");
    WriteFile(out, buffer.data(), size);
  }
}

void BM_SaveJpeg24_Component(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state)
    if (s.utility->SaveImageFile(W(s.outJpeg), s.image24, IU_FILE_FORMAT_JPEG, IU_QUALITY_MEDIUM) != S_OK)
      state.SkipWithError("save failed");
}

void SaveJpegTurbo(benchmark::State& state, bool synced) {
  Setup& s = S();
  const std::string out = (s.folder / "direct.jpg").string();
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, static_cast<const unsigned char*>(s.image24->bits), kWidth,
                    static_cast<int>(s.image24->stride), kHeight, TJPF_BGR, &jpeg, &size, TJSAMP_420, kJpegQuality,
                    TJFLAG_BOTTOMUP) != 0)
      state.SkipWithError("tjCompress2");
    WriteFile(out, jpeg, size, synced);
    tjFree(jpeg);
  }
  tjDestroy(handle);
}

// The information pass that LoadImageFile makes before decoding (the file
// read whole into fresh virtual memory, then its header described), alone.
void InfoPass(benchmark::State& state, const std::u16string& path) {
  Setup& s = S();
  for (auto _ : state) {
    BITMAPINFO info;
    if (s.utility->GetImageFileInfo(W(path), &info) != S_OK) state.SkipWithError("info failed");
  }
}
void BM_InfoPng_Component(benchmark::State& state) {
  InfoPass(state, S().pngWide);
}
void BM_InfoJpeg_Component(benchmark::State& state) {
  InfoPass(state, S().jpegWide);
}

// The SetAlpha pass that LoadImageFile makes on a file of 24 bits or less
// loaded at 32 bits, alone.
void BM_SetAlpha(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) s.utility->SetAlpha(s.image32, 0, 0, kWidth, kHeight, 255);
}

void BM_SaveJpeg24_TurboJPEG(benchmark::State& state) {
  SaveJpegTurbo(state, false);
}
void BM_SaveJpeg24_TurboJPEGSynced(benchmark::State& state) {
  SaveJpegTurbo(state, true);
}

BENCHMARK(BM_LoadPng32_Component)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng32_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg32_Component)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg32_TurboJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg24_Component)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoPng_Component)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoJpeg_Component)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg24_TurboJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng32_Component)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng32_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng32_PngImageDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg24_Component)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg24_TurboJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg24_TurboJPEGSynced)->Unit(benchmark::kMillisecond);

void PrintTable(const std::map<std::string, double>& medians) {
  const auto find = [&](const std::string& name) {
    const auto it = medians.find(name);
    return it == medians.end() ? 0.0 : it->second;
  };
  const struct {
    const char* what;
    const char* component;
    const char* direct;
  } pairs[] = {
      {"load PNG, 32-bit file at 32 bits", "BM_LoadPng32_Component", "BM_LoadPng32_Libpng"},
      {"load JPEG at 32 bits", "BM_LoadJpeg32_Component", "BM_LoadJpeg32_TurboJPEG"},
      {"load JPEG at 24 bits", "BM_LoadJpeg24_Component", "BM_LoadJpeg24_TurboJPEG"},
      {"save PNG, 32 bits, zlib level 4", "BM_SavePng32_Component", "BM_SavePng32_Libpng"},
      {"save JPEG, quality 51, 4:2:0", "BM_SaveJpeg24_Component", "BM_SaveJpeg24_TurboJPEG"},
      {"  the same, direct file flushed", "BM_SaveJpeg24_Component", "BM_SaveJpeg24_TurboJPEGSynced"},
  };
  std::printf("\nmedians in milliseconds, one 1920 x 1080 picture\n");
  std::printf("%-34s %11s %11s %8s\n", "operation", "component", "direct", "ratio");
  for (const auto& p : pairs) {
    const double c = find(p.component), d = find(p.direct);
    if (c > 0 && d > 0) std::printf("%-34s %11.2f %11.2f %8.3f\n", p.what, c, d, c / d);
  }
  for (const auto& [name, what] : {std::pair{"BM_InfoPng_Component", "PNG"}, {"BM_InfoJpeg_Component", "JPEG"}})
    if (const double info = find(name); info > 0)
      std::printf("(of which the information pass, %s: %.2f ms)\n", what, info);
  if (const double alpha = find("BM_SetAlpha"); alpha > 0)
    std::printf("(of which SetAlpha on a JPEG loaded at 32 bits: %.2f ms)\n", alpha);
  if (const double simplified = find("BM_SavePng32_PngImageDefault"); simplified > 0)
    std::printf("(libpng simplified writer, its default level: %.2f ms)\n", simplified);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  iu::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
